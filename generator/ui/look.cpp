// SPDX-License-Identifier: GPL-3.0-or-later
#include "look.h"

#include "windowseams.h"

#include <QApplication>
#include <QAudioOutput>
#include <QBitmap>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <vector>

#include "fonts.h"

namespace amor {

// The ending flag is set before anything else, so work that is still running (a generation pumping
// events, for one) sees it before any window is hidden or the loop is left.
void EndProgram(GeneratorContext &context, int code)
{
    // Nothing more is shown from here on, not even what a running generation
    // would still report.
    context.setEnding(true);
    // Every top-level window is hidden, message windows included, so nothing stays on screen while
    // the remaining queued events are handled.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    // A programEnd seam, when set, receives the code in place of leaving the event loop.
    // QCoreApplication::exit only makes exec return once control is back in the loop, so the
    // caller keeps running after this call.
    if (const auto &end = WindowSeamsOf(context).programEnd)
        end(code);
    else
        QCoreApplication::exit(code);
}

// --- Fonts -------------------------------------------------------------------

static QFont MakeFont(const char *family, int pixelSize, bool bold)
{
    QFont f(QString::fromLatin1(family));
    f.setFamilies({QString::fromLatin1(family)});
    // A pixel size, not a point size, so a caption takes the same number of pixels on any screen
    // density; TightLabel depends on pixelSize being set this way.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The two faces differ only in the family passed; bold defaults to false in the declaration.
QFont SansFont(int pixelSize, bool bold) { return MakeFont(kSansFamily, pixelSize, bold); }
QFont SerifFont(int pixelSize, bool bold) { return MakeFont(kSerifFamily, pixelSize, bold); }

void SetUpFonts()
{
    // Registration comes first, so that the sans family named by the default font can be matched
    // to the embedded faces.
    RegisterEmbeddedFonts();
    QApplication::setFont(SansFont(12));
}

// --- Pictures ----------------------------------------------------------------

QImage LoadPicture(const QStringList &names, QSize size)
{
    // Names are tried in order, and the first that decodes wins. A name that does not exist or
    // does not decode gives a null image, and the next name is tried.
    for (const QString &name : names) {
        QImageReader reader(name);
        QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    // Only the first name is reported; on an empty list, value(0) gives an empty string instead of
    // failing.
    qWarning("amorbox: picture %s is missing from the build", qPrintable(names.value(0)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// --- Sounds ------------------------------------------------------------------

void PlaySound(GeneratorContext &context, const QString &name)
{
    // When a sound seam is set, it gets the name and nothing is played here.
    if (const auto &hook = WindowSeamsOf(context).sound) {
        hook(name);
        return;
    }
    const QString resource = QStringLiteral(":/generator/sounds/") + name;
    // Without an application object there is nowhere to keep the player, since players are stored
    // as properties of qApp.
    if (!QFile::exists(resource) || !qApp)
        return;
    // One player per sound for the whole run, noted on the application object
    // under the sound's name. The players are never destroyed: tearing down a
    // media pipeline can block, and nothing waits for a sound.
    const QByteArray key = "amorSound:" + name.toUtf8();
    // On the first call for a name, the property is unset and the cast gives null, so a player is
    // made. Later calls find the same player.
    auto *player = qobject_cast<QMediaPlayer *>(qApp->property(key.constData()).value<QObject *>());
    if (!player) {
        // The player has no parent; its audio output is parented to it, so the two live together
        // for the whole run.
        player = new QMediaPlayer;
        qApp->setProperty(key.constData(), QVariant::fromValue<QObject *>(player));
        player->setAudioOutput(new QAudioOutput(player));
        // Any error is final: the player is left alone (stopping a failed
        // pipeline blocks) and this sound stays silent for the rest of the run.
        QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                         [player](QMediaPlayer::Error, const QString &) { player->setProperty("broken", true); });
        // For the name "notice", this gives "qrc:/generator/sounds/notice".
        player->setSource(QUrl(QStringLiteral("qrc") + resource));
    }
    // The flag set by the error handler is checked on every call, so a failed sound returns here
    // before touching its player.
    if (player->property("broken").toBool())
        return;
    // The player is rewound first, so a sound played again while it is still going starts over
    // from its beginning.
    player->setPosition(0);
    player->play();
}

// --- Picture buttons ---------------------------------------------------------

PictureButton::PictureButton(const QString &name, QRect geometry, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(name);
    setGeometry(geometry);
    // Unlike TextButton, a picture button cannot be reached with Tab.
    setFocusPolicy(Qt::NoFocus);
    // WA_Hover makes the widget get the enter and leave events that trigger a repaint in the
    // hovered picture.
    setAttribute(Qt::WA_Hover);
}

void PictureButton::setPicture(State state, const QPixmap &picture)
{
    // The state indexes the four-entry array directly. The enum order Normal, Hover, Pressed,
    // Disabled matches kStates in MakePictureButton.
    pictures_[state] = picture;
    update();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    // Disabled wins over pressed, and pressed over hover. For example, a button held down under
    // the pointer shows Pressed.
    State state = Normal;
    if (!isEnabled())
        state = Disabled;
    else if (isDown())
        state = Pressed;
    else if (underMouse())
        state = Hover;
    // A state with no picture borrows Normal; if Normal is null too, nothing is drawn.
    const QPixmap &pm = pictures_[state].isNull() ? pictures_[Normal] : pictures_[state];
    QPainter p(this);
    // The picture is drawn unscaled at the top left, so it is expected to be the button's own
    // size.
    p.drawPixmap(0, 0, pm);
}

void PictureButton::enterEvent(QEnterEvent *e)
{
    // A repaint is needed because paintEvent picks its picture from underMouse, which changes
    // here.
    update();
    QAbstractButton::enterEvent(e);
}

void PictureButton::leaveEvent(QEvent *e)
{
    update();
    QAbstractButton::leaveEvent(e);
}

PictureButton *MakePictureButton(const QString &window, const QString &name, QRect geometry,
                                 QWidget *parent)
{
    auto *button = new PictureButton(name, geometry, parent);
    static const char *const kStates[] = {"normal", "hover", "pressed", "disabled"};
    for (int s = 0; s < 4; ++s) {
        const QString state = QString::fromLatin1(kStates[s]);
        // For window "main" and state "hover", ":/generator/main/<name>/hover" is tried first,
        // then the shared ":/generator/<name>/hover".
        const QStringList names{QStringLiteral(":/generator/%1/%2/%3").arg(window, name, state),
                                QStringLiteral(":/generator/%1/%2").arg(name, state)};
        // The cast relies on kStates following the State enum order. LoadPicture returns a
        // transparent image of the button's size when no name loads, so each of the four states
        // gets a picture here.
        button->setPicture(PictureButton::State(s), QPixmap::fromImage(LoadPicture(names, geometry.size())));
    }
    return button;
}

// --- Text buttons ------------------------------------------------------------

TextButton::TextButton(const QString &name, QRect geometry, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(name);
    setGeometry(geometry);
    // TabFocus lets the keyboard reach the button but not a click; the dotted focus outline in
    // paintEvent shows where focus is.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void TextButton::setColours(QColor normal, QColor hover, QColor pressed)
{
    normal_ = normal;
    hover_ = hover;
    pressed_ = pressed;
    update();
}

void TextButton::setFaces(const QPixmap &normal, const QPixmap &hover)
{
    faceNormal_ = normal;
    faceHover_ = hover;
    update();
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool down = isDown();
    const bool hover = underMouse() && !down;
    // Face pictures take over from the colours when present. There is no pressed face: while the
    // button is held, the normal face shows and only the caption moves.
    if (!faceNormal_.isNull()) {
        p.drawPixmap(0, 0, hover && !faceHover_.isNull() ? faceHover_ : faceNormal_);
    } else {
        // Hover already excludes down, so the pressed colour wins while the button is held under
        // the pointer.
        p.fillRect(rect(), down ? pressed_ : hover ? hover_ : normal_);
    }
    p.setPen(textColour_);
    p.setFont(font());
    // While pressed, the caption shifts one pixel right and down.
    p.drawText(rect().translated(down ? 1 : 0, down ? 1 : 0), Qt::AlignCenter | Qt::TextSingleLine,
               text());
    // The focus outline is drawn only on colour-drawn buttons. On a 64×24 button, adjusted gives a
    // 59×19 rectangle from (2,2); drawRect adds a pixel on the right and bottom, so the outline
    // spans 2..61 by 2..21, two pixels in from every edge.
    if (hasFocus() && faceNormal_.isNull()) {
        p.setPen(QPen(QColor(0, 0, 0, 90), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void TextButton::enterEvent(QEnterEvent *e)
{
    update();
    QAbstractButton::enterEvent(e);
}

void TextButton::leaveEvent(QEvent *e)
{
    update();
    QAbstractButton::leaveEvent(e);
}

// --- Shapes and labels -------------------------------------------------------

ShapeBox::ShapeBox(const QString &name, QRect geometry, QWidget *parent, QColor fill, QColor border)
    : QWidget(parent), fill_(fill), border_(border)
{
    setObjectName(name);
    setGeometry(geometry);
}

void ShapeBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), fill_);
    // The default border is an invalid QColor, which means no outline.
    if (border_.isValid()) {
        p.setPen(border_);
        p.setBrush(Qt::NoBrush);
        // drawRect covers width+1 pixels, so shrinking by one keeps the one-pixel border inside
        // the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

namespace {
class TightLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // For a 29-pixel font, lines are 34.8 pixels apart. The font must carry a pixel size, as
        // fonts from MakeFont do.
        const double lineHeight = font().pixelSize() * 1.2;
        const QFontMetricsF fm(font());
        // Lay every paragraph out (wrapping at the label's width when asked),
        // then place the lines at the tight spacing.
        const QStringList paragraphs = text().split(QLatin1Char('\n'));
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        double total = 0;
        for (const QString &para : paragraphs) {
            auto layout = std::make_unique<QTextLayout>(para, font());
            QTextOption opt;
            // Breaking anywhere as a fallback lets CJK text, which has no spaces, wrap at all.
            opt.setWrapMode(wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
            layout->setTextOption(opt);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                // With NoWrap, one line takes the whole paragraph whatever width is set. Each line
                // adds one fixed line height to the total.
                line.setLineWidth(width());
                total += lineHeight;
            }
            layout->endLayout();
            // The layouts are kept for a second pass: the vertical start depends on the total
            // height, which is only known once every paragraph is laid out.
            layouts.push_back(std::move(layout));
        }
        // For the "七\n夕\n专\n版" caption: four lines make 139.2 pixels in a 144-pixel box. AlignTop
        // starts at 0; AlignVCenter would start at 2.4.
        double y = 0;
        if (alignment() & Qt::AlignVCenter)
            y = (height() - total) / 2;
        else if (alignment() & Qt::AlignBottom)
            y = height() - total;
        // This centres the font's own height within the tighter line height. It is negative when
        // the CJK face's height exceeds 1.2 times its pixel size, which pulls the glyphs up.
        const double ascentShift = (lineHeight - fm.height()) / 2;
        for (const auto &layout : layouts) {
            for (int i = 0; i < layout->lineCount(); ++i) {
                QTextLine line = layout->lineAt(i);
                double x = 0;
                if (alignment() & Qt::AlignHCenter)
                    x = (width() - line.naturalTextWidth()) / 2;
                else if (alignment() & Qt::AlignRight)
                    x = width() - line.naturalTextWidth();
                // Subtracting line.y() cancels whatever position the layout gave the line, so y
                // alone decides where it lands.
                line.draw(&p, QPointF(x, y + ascentShift - line.y()));
                y += lineHeight;
            }
        }
    }
};
} // namespace

QLabel *MakeLabel(const QString &name, QRect geometry, QWidget *parent, const QFont &font,
                  QColor colour, bool wordWrap, bool tight)
{
    auto *label = tight ? new TightLabel(parent) : new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    // Text is shown literally and never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wordWrap);
    // The parent's painting shows through around the text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

// --- Dragging ----------------------------------------------------------------

WindowDragger::WindowDragger(QWidget *window, const QList<QWidget *> &handles)
    : QObject(window), window_(window), handles_(handles)
{
    // The dragger is a child of the window, so the filters go away together with it.
    for (QWidget *w : handles_)
        w->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Other buttons fall through to return false and reach the handle as usual.
        if (me->button() != Qt::LeftButton)
            break;
        // The window manager moves the window when it supports it; otherwise
        // (no window manager at all) the window follows the mouse itself.
        QWindow *handle = window_->windowHandle();
        // startSystemMove returns false where the platform cannot move the window itself; the
        // press is then handled by following the mouse.
        if (handle && handle->startSystemMove())
            return true;
        following_ = true;
        // For a press at global (500,300) on a window whose frame starts at (400,250), the offset
        // is (100,50). A move to (520,310) then places the frame at (420,260).
        grabOffset_ = me->globalPosition().toPoint() - window_->frameGeometry().topLeft();
        // The press is swallowed, so the handle itself never sees it.
        return true;
    }
    case QEvent::MouseMove:
        if (following_) {
            auto *me = static_cast<QMouseEvent *>(event);
            window_->move(me->globalPosition().toPoint() - grabOffset_);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        // After a system move, following_ stays false, so the release passes on untouched.
        if (following_) {
            following_ = false;
            return true;
        }
        break;
    default:
        break;
    }
    Q_UNUSED(watched);
    return false;
}

// --- Outline and placement ---------------------------------------------------

void CutOutlineFromPicture(QWidget *window, const QImage &picture)
{
    // Drawing onto white flattens transparency: fully transparent pixels become white, and
    // half-transparent ones blend toward white.
    QImage rgb = picture.convertToFormat(QImage::Format_ARGB32);
    // Transparent pixels of a picture count as white: both are holes.
    QImage flat(rgb.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, rgb);
    }
    const QImage holes = flat.createMaskFromColor(QColor(Qt::white).rgb(), Qt::MaskInColor);
    window->setMask(QBitmap::fromImage(holes));
}

void CentreOnScreen(QWidget *window)
{
    // A window not yet shown may have no screen; the primary screen stands in. With no screen at
    // all, the window stays where it is.
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // This uses the full screen geometry, not the available area. A 598×497 window on 1920×1080
    // goes to (661,291), with integer division dropping the half pixel.
    window->move(area.x() + (area.width() - window->width()) / 2,
                 area.y() + (area.height() - window->height()) / 2);
}

} // namespace amor
