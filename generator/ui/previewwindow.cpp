// SPDX-License-Identifier: GPL-3.0-or-later
#include "previewwindow.h"


#include "look.h"
#include "scheduler.h"
#include "textcheck.h"
#include "common/textsjson.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace amor {

namespace {

// Quiet period after the last edit before the stills are rendered again; each edit restarts it.
constexpr int kDebounceMs = 100;

} // namespace

// Draws one image scaled to fit, letterboxed on black. The 320x180 minimum keeps the picture from
// collapsing in the layout.
PreviewPicture::PreviewPicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("预览_画面"));
    setMinimumSize(320, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Drops the cached scaled pixmap so the next paint rescales from the new image.
void PreviewPicture::setPicture(const QImage &image)
{
    image_ = image;
    scaled_ = QPixmap();
    update();
}

// A resize only invalidates the cache; the rescale happens lazily in the next paint.
void PreviewPicture::resizeEvent(QResizeEvent *)
{
    scaled_ = QPixmap();
}

void PreviewPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (image_.isNull())
        return;
    // The largest size with the image's aspect ratio that fits the widget. A 1920x1080 image in a
    // 400x300 widget gives 400x225, drawn (300-225)/2 = 37 pixels down.
    const QSize fit = image_.size().scaled(size(), Qt::KeepAspectRatio);
    // Rescales only when the cached pixmap's size differs from fit; a null cache always differs
    // from a non-empty fit.
    if (scaled_.size() != fit)
        scaled_ = QPixmap::fromImage(image_.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.drawPixmap((width() - fit.width()) / 2, (height() - fit.height()) / 2, scaled_);
}

// texts_ supplies the current show texts on demand. The renderer produces a still per moment, and
// the player runs the whole show in the picture area.
PreviewWindow::PreviewWindow(std::function<ShowTexts()> texts, QWidget *parent)
    : QWidget(parent, Qt::Window), texts_(std::move(texts)), renderer_(new PreviewRenderer(this)),
      player_(new PreviewPlayer(this))
{
    // Turned off again in closeEvent().
    renderer_->setKeepSpare(true);
    setObjectName(QStringLiteral("预览窗口"));
    setWindowTitle(QStringLiteral("预览 - 对方屏幕上的样子"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(SansFont(13));

    moments_ = new QButtonGroup(this);
    moments_->setExclusive(true);
    // One checkable button per moment, in an exclusive group so only one stays down. A button's id
    // is its moment's index, and moment 0 starts selected.
    for (int i = 0; i < kPreviewMoments; ++i) {
        auto *b = new QPushButton(KeyOf(MomentText(PreviewMoment(i))), this);
        b->setObjectName(QStringLiteral("预览_") + MomentName(PreviewMoment(i)));
        b->setCheckable(true);
        b->setChecked(i == 0);
        moments_->addButton(b, i);
    }
    size_ = new QComboBox(this);
    size_->setObjectName(QStringLiteral("预览_屏幕大小"));
    // Each entry carries its QSize as item data, which request() reads back and setScreenSize()
    // matches.
    for (const QSize s : {QSize(1920, 1080), QSize(1366, 768), QSize(1600, 900), QSize(2560, 1440),
                          QSize(1280, 1024), QSize(1024, 768)})
        size_->addItem(QStringLiteral("%1×%2").arg(s.width()).arg(s.height()), s);
    play_ = new QPushButton(QStringLiteral("播放"), this);
    play_->setObjectName(QStringLiteral("预览_播放"));

    picture_ = new PreviewPicture(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("预览_状态"));
    // One line that never widens the window (it is placed to cover nothing).
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *layout = new QVBoxLayout(this);
    // top_ holds the moment buttons, the size box and the play button; setCompact() arranges them
    // in one row or several.
    top_ = new QGridLayout;
    layout->addLayout(top_);
    layout->addWidget(picture_, 1);
    layout->addWidget(status_);
    setCompact(false);
    resize(760, 500);

    connect(moments_, &QButtonGroup::idClicked, this, [this](int id) { setMoment(PreviewMoment(id)); });
    // A new screen size changes every key, so this asks for new stills at once, without the
    // debounce.
    connect(size_, &QComboBox::currentIndexChanged, this, [this] { updateStills(); });
    // The play button toggles: it starts playback, or stops it while the player runs.
    connect(play_, &QPushButton::clicked, this, [this] { player_->running() ? stopPlaying() : play(); });
    connect(renderer_, &PreviewRenderer::still, this, &PreviewWindow::received);
    // Clearing pending_ records that no render is outstanding, so updateStills() will start a new
    // one even for the same keys.
    connect(renderer_, &PreviewRenderer::finished, this, [this](bool ok, const QString &message) {
        pending_ = {};
        if (!ok)
            status_->setText(QStringLiteral("预览没有画出来: %1").arg(message));
        else
            refresh();
    });
    connect(player_, &PreviewPlayer::frame, picture_, &PreviewPicture::setPicture);
    // When playback ends the button label is restored, and refresh() puts the current moment's
    // still back in place of the last frame.
    connect(player_, &PreviewPlayer::finished, this, [this] {
        play_->setText(QStringLiteral("播放"));
        refresh();
    });
    // Starts the debounce timer, so the first render begins kDebounceMs after construction.
    textsEdited(); // the first render, once the window is set up
}

PreviewWindow::~PreviewWindow()
{
    // The timer's callback captures this, so it must not fire after the window is gone.
    if (debounce_)
        CurrentScheduler().stopTimer(debounce_);
}

PreviewRequest PreviewWindow::request() const
{
    // Gathers everything a render depends on. A request hook, if set, sees the request last and
    // may change it.
    PreviewRequest r;
    r.texts = texts_ ? texts_() : ShowTexts{};
    r.size = size_->currentData().toSize();
    // Both the supplier and its path are optional; an empty path, or one that is not a regular
    // file, leaves the picture unset.
    if (ownPicture_) {
        // Checked when it was chosen; a file gone since is left out.
        const QString picture = ownPicture_();
        if (!picture.isEmpty() && QFileInfo(picture).isFile())
            r.picture = picture;
    }
    if (requestHook_)
        requestHook_(r);
    return r;
}

QString PreviewWindow::key(PreviewMoment moment, const PreviewRequest &r) const
{
    // A moment depends on its own text and on the texts shown before it (their
    // lines set when it comes, and so where the petals are).
    QString k = QStringLiteral("%1x%2|%3|%4|%5").arg(r.size.width()).arg(r.size.height())
                    .arg(r.date.toString(Qt::ISODate)).arg(r.seed).arg(r.picture);
    // The key starts, for example, "1920x1080|" followed by date, seed and picture, then the texts
    // of moments 0 through moment, each after a NUL. Editing moment 0's text changes every key,
    // while editing the last changes only its own. The NUL keeps "ab"+"c" distinct from "a"+"bc".
    for (int i = 0; i <= int(moment); ++i)
        k += QChar(0) + r.texts[MomentText(PreviewMoment(i))];
    return k;
}

QImage PreviewWindow::still(PreviewMoment moment) const
{
    // Returns a still only if it was rendered for exactly the current request; otherwise a null
    // image.
    return keys_[int(moment)] == key(moment, request()) ? stills_[int(moment)] : QImage();
}

void PreviewWindow::textsEdited()
{
    // Each edit restarts the timer, so a burst of typing leads to one updateStills() call after
    // the last keystroke. debounce_ of 0 means no timer is running.
    if (debounce_)
        CurrentScheduler().stopTimer(debounce_);
    debounce_ = CurrentScheduler().startTimer(kDebounceMs, false, [this] {
        debounce_ = 0;
        updateStills();
    });
}

void PreviewWindow::updateStills()
{
    const PreviewRequest base = request();
    // Texts that fail CheckTexts are not rendered. Any render in flight is cancelled, and the
    // problem replaces the status line.
    if (const auto fault = CheckTexts(base.texts)) {
        // What the show could not carry is not drawn; the old stills stay.
        renderer_->cancel();
        pending_ = {};
        problem_ = QStringLiteral("没法预览: %1").arg(ChineseMessage(*fault));
        refresh();
        return;
    }
    problem_.clear();
    // Gets one bit for each moment whose stored key differs from the key the current request
    // needs.
    PreviewMoments changed = 0;
    std::array<QString, kPreviewMoments> wanted;
    for (int i = 0; i < kPreviewMoments; ++i) {
        wanted[i] = key(PreviewMoment(i), base);
        if (keys_[i] != wanted[i])
            changed |= MomentBit(PreviewMoment(i));
    }
    // A render already under way for exactly these keys is left to finish rather than restarted,
    // so repeated calls with unchanged texts start nothing.
    if (changed && wanted != pending_) {
        // Only the stills that changed, and only as far into the show as the last.
        PreviewRequest r = base;
        r.wanted = changed;
        pending_ = wanted;
        renderer_->start(r);
    } else if (!changed && renderer_->running()) {
        renderer_->cancel(); // back to texts whose stills are all here
        pending_ = {};
    }
    refresh();
}

void PreviewWindow::received(PreviewMoment moment, const QImage &image)
{
    // Each still is stored with the key its render was started for, taken from pending_ rather
    // than recomputed. If the texts moved on in the meantime, still() and refresh() treat it as
    // out of date.
    const int i = int(moment);
    stills_[i] = image;
    keys_[i] = pending_[i];
    // Only the displayed moment needs a repaint; the others are shown when selected.
    if (moment == moment_)
        refresh();
}

void PreviewWindow::refresh()
{
    // While playing, the player owns the picture and the status line.
    if (player_->running())
        return;
    const int i = int(moment_);
    // Comparing cache keys avoids handing over the same image again, which would throw away the
    // widget's scaled cache.
    if (!stills_[i].isNull() && picture_->picture().cacheKey() != stills_[i].cacheKey())
        picture_->setPicture(stills_[i]); // an older still stays until the new one is here
    // request() calls the texts supplier again, so the status reflects the texts as they are now,
    // not as they were when the render started.
    const bool current = keys_[i] == key(moment_, request());
    const QSize s = request().size;
    if (!problem_.isEmpty())
        status_->setText(problem_);
    else
        status_->setText(current ? QStringLiteral("对方 %1×%2 的屏幕上就是这样 (按\"播放\"看整场表演)")
                                   .arg(s.width()).arg(s.height())
                             : QStringLiteral("正在更新..."));
}

void PreviewWindow::setMoment(PreviewMoment moment)
{
    moment_ = moment;
    // Keeps the buttons in step when the moment is set from code rather than by a click.
    if (QAbstractButton *b = moments_->button(int(moment)))
        b->setChecked(true);
    refresh();
}

void PreviewWindow::setScreenSize(QSize size)
{
    // A size not among the items is appended and selected. Selecting a different index fires
    // currentIndexChanged, and so updateStills().
    const int i = size_->findData(size);
    if (i >= 0) {
        size_->setCurrentIndex(i);
    } else {
        size_->addItem(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()), size);
        size_->setCurrentIndex(size_->count() - 1);
    }
}

void PreviewWindow::play()
{
    PreviewRequest r = request();
    // Frames are requested at the picture widget's size in device pixels.
    player_->start(r, picture_->size() * devicePixelRatio());
    play_->setText(QStringLiteral("停止"));
    status_->setText(QStringLiteral("正在播放整场表演 (没有声音), 按 Esc 停止"));
}

void PreviewWindow::stopPlaying()
{
    player_->stop();
}

void PreviewWindow::keyPressEvent(QKeyEvent *e)
{
    // Esc stops playback first; only when nothing is playing does it close the window.
    if (e->key() == Qt::Key_Escape) {
        if (player_->running())
            stopPlaying();
        else
            close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PreviewWindow::closeEvent(QCloseEvent *e)
{
    // Background work is stopped before the window closes; with WA_DeleteOnClose set, the window
    // is then deleted.
    renderer_->setKeepSpare(false);
    renderer_->cancel();
    player_->stop();
    QWidget::closeEvent(e);
}

void PreviewWindow::setCompact(bool compact)
{
    compact_ = compact;
    // Every widget is taken out and every column's stretch reset before re-adding, because the
    // grid keeps the columns of the previous arrangement.
    for (QAbstractButton *b : moments_->buttons())
        top_->removeWidget(b);
    top_->removeWidget(size_);
    top_->removeWidget(play_);
    for (int c = 0; c < top_->columnCount(); ++c)
        top_->setColumnStretch(c, 0);
    const QList<QAbstractButton *> buttons = moments_->buttons();
    // In compact form button i goes to row i/2, column i%2, e.g. button 3 to row 1, column 1.
    if (compact) {
        // Two moments a row, then the screen size and play.
        for (int i = 0; i < int(buttons.size()); ++i)
            top_->addWidget(buttons[i], i / 2, i % 2);
        top_->addWidget(size_, 2, 0);
        top_->addWidget(play_, 2, 1);
    } else {
        for (int i = 0; i < int(buttons.size()); ++i)
            top_->addWidget(buttons[i], 0, i);
        // The stretch column after the moment buttons pushes the size box and play button to the
        // right.
        top_->setColumnStretch(int(buttons.size()), 1);
        top_->addWidget(size_, 0, int(buttons.size()) + 1);
        top_->addWidget(play_, 0, int(buttons.size()) + 2);
    }
    // The compact form also lowers the picture's minimum so the window can be smaller.
    picture_->setMinimumSize(compact ? QSize(160, 90) : QSize(320, 180));
    // Activating now makes layout()->minimumSize() reflect the new arrangement at once, which
    // chromeHeight() relies on.
    top_->invalidate();
    layout()->activate();
}

int PreviewWindow::chromeHeight(bool compact)
{
    // Measures the height taken by everything but the picture in either form. It switches to that
    // form, subtracts the picture's minimum height from the layout's minimum height, and switches
    // back.
    const bool was = compact_;
    setCompact(compact);
    const int chrome = layout()->minimumSize().height() - picture_->minimumHeight();
    setCompact(was);
    return chrome;
}

// Returns the window's geometry without its frame, or a null rect when no room around the controls
// fits.
QRect PlacePreviewWindow(const QRect &avail, const QRect &controls, const QMargins &frame, int chromeWide,
                         int chromeCompact, bool *compact)
{
    // A window is at most kMaxWidth wide; the wide form needs kWideWidth and the compact form
    // kMinWidth. kGap separates it from the controls.
    constexpr int kGap = 8, kMaxWidth = 760, kWideWidth = 560, kMinWidth = 220;
    // The four rooms around the controls, each as large as the screen allows.
    const QRect rooms[] = {
        QRect(QPoint(controls.right() + 1 + kGap, avail.top()), avail.bottomRight()),
        QRect(avail.topLeft(), QPoint(controls.left() - 1 - kGap, avail.bottom())),
        QRect(QPoint(avail.left(), controls.bottom() + 1 + kGap), avail.bottomRight()),
        QRect(avail.topLeft(), QPoint(avail.right(), controls.top() - 1 - kGap)),
    };
    QRect best;
    bool bestCompact = false;
    for (int i = 0; i < 4; ++i) {
        // Removing the frame margins keeps the title bar that the window manager adds inside the
        // room as well.
        const QRect room = rooms[i].marginsRemoved(frame);
        if (room.width() < kMinWidth || room.height() <= 0)
            continue;
        // The widest 16:9 picture that fits, with the rows of buttons above it.
        int width = 0;
        bool narrow = false;
        // Tries the wide form first, then compact. For example, a room of 700x600 with a wide
        // chrome of 60 gives min(700, 760, 540*16/9 = 960) = 700. That is at least 560, so the
        // width is 700 in wide form and the height 700*9/16 + 60 = 453.
        for (const bool c : {false, true}) {
            const int chrome = c ? chromeCompact : chromeWide;
            const int w = std::min({room.width(), kMaxWidth, (room.height() - chrome) * 16 / 9});
            if (w >= (c ? kMinWidth : kWideWidth)) {
                width = w;
                narrow = c;
                break;
            }
        }
        // Only a strictly wider window replaces the best, so on a tie the earlier room wins, in
        // the order right, left, below, above.
        if (width <= best.width())
            continue;
        const int height = width * 9 / 16 + (narrow ? chromeCompact : chromeWide);
        // Beside the controls: level with their top; above or below: level with their left.
        const int x = i == 0   ? room.left()
                      : i == 1 ? room.right() + 1 - width
                               : std::clamp(controls.left(), room.left(), room.right() + 1 - width);
        // The clamps keep the window inside its room. The clamp range is never empty, because the
        // width and height found never exceed the room's.
        const int y = i == 2   ? room.top()
                      : i == 3 ? room.bottom() + 1 - height
                               : std::clamp(controls.top(), room.top(), room.bottom() + 1 - height);
        best = QRect(x, y, width, height);
        bestCompact = narrow;
    }
    // compact may be null. When no room fits, bestCompact stays false.
    if (compact)
        *compact = bestCompact;
    return best;
}

PreviewWindow *OpenPreviewWindow(QWidget *editor, std::function<ShowTexts()> texts,
                                 std::function<QString()> ownPicture)
{
    // One preview per editor: an existing one among its direct children is brought forward and
    // returned instead.
    if (auto *open = editor->findChild<PreviewWindow *>(QString(), Qt::FindDirectChildrenOnly)) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto *w = new PreviewWindow(std::move(texts), editor);
    w->setOwnPicture(std::move(ownPicture));
    // Every text box under the editor, at any depth, restarts the render timer when edited.
    for (QPlainTextEdit *box : editor->findChildren<QPlainTextEdit *>())
        QObject::connect(box, &QPlainTextEdit::textChanged, w, &PreviewWindow::textsEdited);
    // Where it covers none of the editor's controls: the largest room beside,
    // below or above them, in two rows of buttons when narrow. Only a screen too
    // small for any room puts it beside the editor, overlapping at the screen's edge.
    const QRect avail = (editor->screen() ? editor->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // The union, in global coordinates, of the editor's direct child widgets. If there are none,
    // the editor's whole frame is used.
    QRect controls;
    for (QWidget *c : editor->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!c->isWindow()) // hidden ones too: the hint shows up while typing
            controls |= QRect(editor->mapToGlobal(c->geometry().topLeft()), c->size());
    // A frame the window manager will add (a title bar); none is known before it is shown.
    const QMargins frame(4, 32, 4, 4);
    bool compact = false;
    // chromeHeight() is measured for both forms before the window is shown, so the placement
    // accounts for the button rows.
    const QRect place = PlacePreviewWindow(avail, controls.isNull() ? editor->frameGeometry() : controls, frame,
                                           w->chromeHeight(false), w->chromeHeight(true), &compact);
    if (!place.isNull()) {
        w->setCompact(compact);
        w->setGeometry(place);
    } else {
        // Fallback width is the larger free side minus 8, kept between 560 and 760, and the height
        // is width*5/8 + 30. A width of 640, for example, gives a height of 430.
        const QRect e = editor->frameGeometry();
        const int right = avail.right() - e.right() - 8, left = e.left() - avail.left() - 8;
        const int width = qBound(560, qMax(left, right), 760);
        w->resize(width, width * 5 / 8 + 30);
        // The window goes on the side with more room and is pushed back onto the screen, where it
        // may overlap the editor.
        const int x = right >= left ? qMin(e.right() + 8, avail.right() - width)
                                    : qMax(e.left() - 8 - width, avail.left());
        // Level with the editor's top, moved up if its bottom would leave the screen, but never
        // above the screen's top.
        const int y = qBound(avail.top(), e.top(), qMax(avail.top(), avail.bottom() - w->height()));
        w->move(x, y);
    }
    w->show();
    return w;
}

} // namespace amor
