// SPDX-License-Identifier: GPL-3.0-or-later
#include "messagebox.h"

#include "look.h"
#include "windowseams.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace amor {

namespace {

const QColor kBoxFill(0x23, 0x23, 0x23);
const QColor kBoxBorder(0x9b, 0x9b, 0x9b);
const QColor kGrey(0xc0, 0xc0, 0xc0);
const QColor kGlyph(0x5f, 0x5f, 0x5f);

// Runs a modal window of ours; the test seam sees it once its loop runs.
void RunModal(GeneratorContext &context, QDialog &window)
{
    // When a modalWindow hook is set, a zero-delay single-shot timer queues the call so it runs
    // only after exec() has started the dialog's own event loop. The QPointer, together with the
    // window acting as the timer's context, keeps the hook from seeing a dialog that was destroyed
    // first. Without a hook the window simply runs modally.
    if (const auto &hook = WindowSeamsOf(context).modalWindow) {
        QPointer<QDialog> guard(&window);
        QTimer::singleShot(0, &window, [guard, hook] {
            if (guard)
                hook(guard);
        });
    }
    // exec() blocks until accept() or reject(). Both callers keep the window as a local on the
    // stack, so it must not delete itself on close.
    window.exec();
}

// Builds a text-button face for the given state from two resource paths, the button's own first
// and a shared button face second, both passed to LoadPicture at the 80x26 button size.
QPixmap DarkFace(const QString &name, const QString &state)
{
    const QStringList names{QStringLiteral(":/generator/msgbox/%1/%2").arg(name, state),
                            QStringLiteral(":/generator/msgbox/button/%1").arg(state)};
    return QPixmap::fromImage(LoadPicture(names, QSize(80, 26)));
}

// Picks one of two notice pictures, loaded at 48x48; NoticeWindow centres it on its icon button.
QImage NoticeIcon(bool error)
{
    const QString name = error ? QStringLiteral(":/generator/icons/notice2")
                               : QStringLiteral(":/generator/icons/notice1");
    return LoadPicture({name}, QSize(48, 48));
}

// Frameless modal message window. One is built for each ShowMessageBox call, laid out by
// created(), and read back through outcome() after RunModal returns.
class MessageWindow : public QDialog {
public:
    explicit MessageWindow(GeneratorContext &context)
        : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint), context_(context)
    {
        setObjectName(QStringLiteral("消息框"));
        // Kept off because ShowMessageBox owns the window as a local, and deletion on close would
        // destroy it a second time.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFixedSize(376, 192);
        setWindowTitle(QString());

        // Every other widget is a child of box_, so the whole face, glyphs and buttons included,
        // is drawn over this shape box.
        box_ = new ShapeBox(QStringLiteral("外形框1"), QRect(0, 0, 376, 192), this, kBoxFill, kBoxBorder);
        title_ = MakeLabel(QStringLiteral("透明标签2"), QRect(8, 8, 304, 24), box_, SansFont(12), kGrey,
                           false);
        title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        minimise_ = MakePictureButton(QStringLiteral("msgbox"), QStringLiteral("图形按钮2"),
                                      QRect(317, 2, 26, 26), box_);
        close_ = MakePictureButton(QStringLiteral("msgbox"), QStringLiteral("图形按钮3"),
                                   QRect(343, 2, 26, 26), box_);
        new ShapeBox(QStringLiteral("外形框6"), QRect(1, 30, 374, 1), box_, QColor(0x3d, 0x3d, 0x3d));
        text_ = MakeLabel(QStringLiteral("透明标签1"), QRect(72, 40, 296, 104), box_, SansFont(12), kGrey,
                          true);
        text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

        // info_, warning_ and picture_ share the same 40x40 spot left of the text, and created()
        // shows at most one of them.
        info_ = new QWidget(box_);
        info_->setObjectName(QStringLiteral("信息"));
        info_->setGeometry(24, 72, 40, 40);
        new ShapeBox(QStringLiteral("外形框4"), QRect(16, 5, 6, 6), info_, kGlyph);
        new ShapeBox(QStringLiteral("外形框3"), QRect(16, 17, 6, 21), info_, kGlyph);
        warning_ = new QWidget(box_);
        warning_->setObjectName(QStringLiteral("警告"));
        warning_->setGeometry(24, 72, 40, 40);
        new ShapeBox(QStringLiteral("外形框5"), QRect(16, 1, 6, 21), warning_, kGlyph);
        new ShapeBox(QStringLiteral("外形框2"), QRect(16, 29, 6, 6), warning_, kGlyph);
        picture_ = new QLabel(box_);
        picture_->setObjectName(QStringLiteral("图片框1"));
        picture_->setGeometry(24, 72, 40, 40);
        picture_->setAlignment(Qt::AlignCenter);
        picture_->setAutoFillBackground(true);
        QPalette pal = picture_->palette();
        pal.setColor(QPalette::Window, kBoxFill);
        picture_->setPalette(pal);

        first_ = new TextButton(QStringLiteral("超级按钮1"), QRect(288, 157, 80, 26), box_);
        second_ = new TextButton(QStringLiteral("超级按钮2"), QRect(200, 157, 80, 26), box_);
        // Both text buttons take their normal and hover faces from DarkFace, keyed by their object
        // names.
        for (TextButton *b : {first_, second_}) {
            b->setFaces(DarkFace(b->objectName(), QStringLiteral("normal")),
                        DarkFace(b->objectName(), QStringLiteral("hover")));
            b->setTextColour(kGrey);
            b->setFont(SansFont(12));
        }

        // The outcome is taken when the button goes down, and the window closes
        // at once; a keyboard click does the same.
        connect(first_, &QAbstractButton::pressed, this, [this] { finish(MessageOutcome::First); });
        connect(second_, &QAbstractButton::pressed, this, [this] { finish(MessageOutcome::Second); });
        // A click after the press reaches finish() again, but by then accept() has hidden the
        // window and finish() returns at once, so the outcome from the press stands.
        connect(first_, &QAbstractButton::clicked, this, [this] { finish(MessageOutcome::First); });
        connect(second_, &QAbstractButton::clicked, this, [this] { finish(MessageOutcome::Second); });
        // Sets Closed explicitly rather than relying on the default, then rejects. Esc, which
        // QDialog also turns into reject(), leaves the default Closed.
        connect(close_, &QAbstractButton::clicked, this, [this] {
            outcome_ = MessageOutcome::Closed;
            reject();
        });
        connect(minimise_, &QAbstractButton::clicked, this, [this] { showMinimized(); });
        new WindowDragger(this, {box_, title_});
    }

    // Lays the window out for the message.
    void created(const Message &m)
    {
        // Resets every part a message can change (fill, glyphs, picture, the second button) before
        // applying this one, so nothing carries over from an earlier layout.
        box_->setFill(kBoxFill);
        info_->hide();
        warning_->hide();
        first_->show();
        second_->show();
        picture_->hide();

        // Windows line breaks are collapsed to a single \n before the text is set.
        text_->setText(QString(m.text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        title_->setText(m.title);
        minimise_->setVisible(m.minimiseButton);

        // Plain widens the text leftwards into the icon area, from x 72 and width 296 to x 17 and
        // width 352. y and height stay as the constructor set them.
        if (m.kind == MessageKind::Plain) {
            text_->setGeometry(17, text_->y(), 352, text_->height());
        } else {
            text_->setGeometry(72, text_->y(), 296, text_->height());
            switch (m.kind) {
            case MessageKind::Info:
                info_->show();
                PlaySound(context_, QStringLiteral("notice"));
                break;
            case MessageKind::Warning:
                warning_->show();
                PlaySound(context_, QStringLiteral("warning"));
                break;
            // An error shows no glyph; only the box fill changes, and the next created() call
            // resets it to kBoxFill.
            case MessageKind::Error:
                box_->setFill(QColor(0x75, 0x00, 0x00));
                PlaySound(context_, QStringLiteral("error"));
                break;
            case MessageKind::Picture: {
                QPixmap pm;
                // A picture that fails to load leaves pm null, so the label shows nothing. Larger
                // pictures shrink to fit 40x40 and keep their shape, e.g. 80x20 becomes 40x10.
                // Smaller ones keep their size and are centred by the label.
                if (pm.loadFromData(m.picture) && (pm.width() > 40 || pm.height() > 40))
                    pm = pm.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                picture_->setPixmap(pm);
                picture_->show();
                break;
            }
            // Listed so the switch covers every kind; Bare leaves the icon area empty and plays no
            // sound.
            case MessageKind::Plain:
            case MessageKind::Bare:
                break;
            }
        }
        // An empty first label falls back to a default caption. The second button, shown at the
        // top of created(), is hidden again when it has no label.
        first_->setText(m.firstButton.isEmpty() ? QStringLiteral("确认") : m.firstButton);
        if (m.secondButton.isEmpty())
            second_->hide();
        else
            second_->setText(m.secondButton);
    }

    MessageOutcome outcome() const { return outcome_; }

private:
    // Records the outcome only while the window is still visible, so the first of the
    // pressed/clicked pair decides and later signals are ignored.
    void finish(MessageOutcome outcome)
    {
        if (!isVisible())
            return;
        outcome_ = outcome;
        accept();
    }

    GeneratorContext &context_;
    // Stays Closed unless a text button finishes the dialog, and that is what ShowMessageBox
    // returns for Esc or the close button.
    MessageOutcome outcome_ = MessageOutcome::Closed;
    ShapeBox *box_;
    QLabel *title_, *text_, *picture_;
    PictureButton *minimise_, *close_;
    QWidget *info_, *warning_;
    TextButton *first_, *second_;
};

// Light notice window, a tool window kept above others. It reports nothing back beyond having been
// closed.
class NoticeWindow : public QDialog {
public:
    NoticeWindow()
        : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QStringLiteral("提示框"));
        setFixedSize(368, 160);

        auto *back = new ShapeBox(QStringLiteral("外形框1"), QRect(0, 0, 368, 160), this,
                                  QColor(0xf6, 0xf6, 0xf6));
        // The title strip; created() gives it and behind_ the same background and text colours.
        strip_ = new QLabel(this);
        strip_->setObjectName(QStringLiteral("标签1"));
        strip_->setGeometry(0, 0, 372, 30);
        strip_->setTextFormat(Qt::PlainText);
        strip_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        strip_->setAutoFillBackground(true);
        behind_ = new QLabel(this);
        behind_->setObjectName(QStringLiteral("标签2"));
        behind_->setGeometry(284, 0, 56, 30);
        behind_->setAutoFillBackground(true);

        // The close face shows both marks; the minimise button lies over its left half.
        close_ = MakePictureButton(QStringLiteral("notice"), QStringLiteral("图形按钮1"),
                                   QRect(311, 0, 60, 30), this);
        minimise_ = MakePictureButton(QStringLiteral("notice"), QStringLiteral("图形按钮2"),
                                      QRect(310, 0, 32, 30), this);
        // A PictureButton used only as a picture: it has no click handler, and created() sets its
        // face for every state.
        icon_ = new PictureButton(QStringLiteral("图形按钮3"), QRect(32, 49, 64, 56), this);
        text_ = MakeLabel(QStringLiteral("透明标签1"), QRect(88, 56, 256, 48), this, SansFont(12),
                          Qt::black, true);
        text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        ok_ = MakePictureButton(QStringLiteral("notice"), QStringLiteral("图形按钮4"),
                                QRect(272, 120, 85, 30), this);

        // OK accepts and the close button rejects; ShowNotice does not look at which.
        connect(ok_, &QAbstractButton::clicked, this, &QDialog::accept);
        connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
        connect(minimise_, &QAbstractButton::clicked, this, [this] { showMinimized(); });
        new WindowDragger(this, {this, back, strip_, behind_, text_, icon_});
    }

    void created(const Notice &notice)
    {
        // Colours are applied here rather than in the constructor, each time a notice is laid out.
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0xfa, 0xfa, 0xfa));
        setPalette(pal);
        for (QLabel *l : {behind_, strip_}) {
            QPalette lp = l->palette();
            lp.setColor(QPalette::Window, QColor(0x55, 0xb7, 0x46));
            lp.setColor(QPalette::WindowText, Qt::black);
            l->setPalette(lp);
        }
        // Three spaces indent the title inside the strip; an empty title uses a default caption.
        strip_->setText(QStringLiteral("   ") + (notice.title.isEmpty() ? QStringLiteral("提示") : notice.title));
        text_->setText(QString(notice.text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
        // Full-size picture centred on the icon button; white is transparent.
        QImage icon = NoticeIcon(notice.kind == NoticeKind::Error).convertToFormat(QImage::Format_ARGB32);
        // Converting to ARGB32 lets each scan line be read as QRgb. A pixel whose RGB bits are all
        // set, whatever its alpha, is replaced by 0, which is fully transparent.
        for (int y = 0; y < icon.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(icon.scanLine(y));
            for (int x = 0; x < icon.width(); ++x)
                if ((line[x] & 0xffffff) == 0xffffff)
                    line[x] = 0;
        }
        // The face has the icon button's size and starts transparent. For the 64x56 button as
        // built, a 48x48 icon is drawn at offset (8, 4).
        QPixmap face(icon_->size());
        face.fill(Qt::transparent);
        {
            // The painter lives in its own block so it has finished before the pixmap is handed to
            // the button.
            QPainter p(&face);
            p.drawImage((face.width() - icon.width()) / 2, (face.height() - icon.height()) / 2, icon);
        }
        // The same face is set for states 0 to 3, so the icon does not change with the button's
        // state.
        for (int s = 0; s < 4; ++s)
            icon_->setPicture(PictureButton::State(s), face);
    }

private:

    QLabel *strip_, *behind_, *text_;
    PictureButton *close_, *minimise_, *icon_, *ok_;
};

} // namespace

MessageOutcome ShowMessageBox(GeneratorContext &context, const Message &message)
{
    // While the program is ending no window is shown, and the outcome is Closed.
    if (context.ending())
        return MessageOutcome::Closed;
    MessageWindow window(context);
    // Layout comes first, so the window is complete before it is centred and run.
    window.created(message);
    CentreOnScreen(&window);
    RunModal(context, window);
    return window.outcome();
}

void ShowNotice(GeneratorContext &context, const Notice &notice)
{
    if (context.ending())
        return;
    // A fresh window for each call, laid out, centred and run modally as in ShowMessageBox.
    NoticeWindow window;
    window.created(notice);
    CentreOnScreen(&window);
    RunModal(context, window);
}

void ShowStandardMessage(GeneratorContext &context, bool error, const QString &title, const QString &text)
{
    // The test seam receives the dialog's kind, title and text, and no box is shown. This check
    // comes before the ending check, so the hook is called even while the program ends.
    if (const auto &hook = WindowSeamsOf(context).standardDialog) {
        hook(StandardDialog{error ? StandardDialog::Error : StandardDialog::Note, title, text});
        return;
    }
    if (context.ending())
        return;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                    QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")), QMessageBox::Ok);
    // Plain text, so markup characters in the message are shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace amor
