/*
 * Hosts a show run on a Linux desktop: it creates, stacks and tears down the top-level windows for
 * the backdrop, the falling petals, the show sprites and the picture interlude as the run reports
 * each stage. With a compositing manager the petal and show layers are separate colour-keyed
 * windows and the picture window's alpha is handed to the window system. Without one, the petal
 * view paints a grabbed desktop or the backdrop beneath the petals and the show box above them,
 * and the picture window blends itself over that stage. startWindowLoaded must come before
 * petalWindowLoaded and backdropShown, which use start_. RunShowProgram wires fonts, clock,
 * config, host and player into a ShowRun.
 */
#include "desktop.h"

#include "contentblock.h"
#include "scheduler.h"
#include "spritebox.h"
#include "spriteboxview.h"
#include "trace.h"
#include "windowkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "fonts.h"

#include <malloc.h>

namespace amor::show {

namespace {

// The start window: the backdrop, scaled to fill; the only window with a taskbar
// button.
class StartWindow : public FixedWindow {
public:
    explicit StartWindow(ShowLayers &layers) : FixedWindow(false), layers_(layers)
    {
        setObjectName(QStringLiteral("startWindow"));
        setWindowTitle(QStringLiteral("I Amor You"));
        // The paint handler covers the whole exposed rect, so Qt need not clear the background
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        // Copies the exposed region of the backdrop 1:1 at the same coordinates.
        p.drawImage(e->rect().topLeft(), layers_.backdrop, e->rect());
    }

private:
    ShowLayers &layers_;
};

// A picture window. Composited: it paints its face and the compositor applies the
// window's alpha. Otherwise it blends its face over the stage's picture of the
// screen beneath it by itself.
class PictureWindow : public FixedWindow {
public:
    PictureWindow(ShowLayers &layers, bool composited)
        : FixedWindow(true), layers_(layers), composited_(composited)
    {
        setObjectName(layers.picture->name() + QStringLiteral("Window"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(kInterludeWidth, kInterludeHeight);
        // Placed at pictureAt in screen coordinates with the fixed interlude size.
        move(layers.pictureAt);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!layers_.picture)
            return;
        if (composited_) {
            layers_.picture->paintFace(p);
            return;
        }
        p.save();
        // Shifts screen coordinates into the window so the stage under it lines up: with pictureAt
        // at (200,100), screen point (200,100) lands at the window's origin.
        p.translate(-layers_.pictureAt);
        ComposeScreen(p, layers_, QRect(layers_.pictureAt, size()), false);
        p.restore();
        // Alpha 0 to 255 becomes opacity, so 128 draws the face at about half strength over the
        // stage.
        p.setOpacity(layers_.picture->alpha() / 255.0);
        layers_.picture->paintFace(p);
    }
    void mousePressEvent(QMouseEvent *) override {} // clicking the picture does nothing

private:
    ShowLayers &layers_;
    bool composited_;
};

// A top-level window and a SpriteBoxView child, both covering the screen from its origin; viewOut,
// when given, receives the view.
FixedWindow *FullScreenLayer(const char *name, SpriteBox *box, QSize screen,
                             QPointer<SpriteBoxView> *viewOut = nullptr)
{
    auto *w = new FixedWindow(true);
    w->setObjectName(QString::fromLatin1(name));
    auto *view = new SpriteBoxView(box, w);
    view->setObjectName(QString::fromLatin1(name) + QStringLiteral("Box"));
    w->setGeometry(0, 0, screen.width(), screen.height());
    view->setGeometry(0, 0, screen.width(), screen.height());
    if (viewOut)
        *viewOut = view;
    return w;
}

// closeForGood runs before delete; the QPointer is null afterwards, so later calls do nothing.
void Dispose(QPointer<FixedWindow> &w)
{
    if (w) {
        w->closeForGood();
        delete w.data();
    }
}

} // namespace

// An explicit value overrides detection of a running compositing manager.
DesktopHost::DesktopHost(std::optional<bool> composited)
    : composited_(composited ? *composited : CompositingManagerRunning())
{
}

DesktopHost::~DesktopHost()
{
    // Windows go topmost first, the start window last.
    Dispose(picture_);
    Dispose(show_);
    Dispose(petal_);
    Dispose(start_);
}

QSize DesktopHost::screenSize() const
{
    QScreen *s = QGuiApplication::primaryScreen();
    // Falls back to 1024x768 when there is no primary screen.
    return s ? s->size() : QSize(1024, 768);
}

void DesktopHost::message(const QString &title, const QString &text)
{
    // A set messageHook_ replaces the modal box entirely.
    if (messageHook_) {
        messageHook_(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void DesktopHost::startWindowLoaded(ShowLayers &layers)
{
    layers_ = &layers;
    start_ = new StartWindow(layers);
}

void DesktopHost::petalWindowLoaded(ShowLayers &layers)
{
    // Dereferences start_ without a check, so startWindowLoaded must already have run.
    start_->setGeometry(0, 0, layers.screen.width(), layers.screen.height());
    petal_ = FullScreenLayer("petalWindow", layers.petals, layers.screen, &petalView_);
    if (composited_) {
        ApplyColourKey(petal_, kColourKey);
    } else {
        // The stage: what the desktop showed before the show began, then the
        // backdrop; the show box is composed over the petals once it exists.
        if (QScreen *s = QGuiApplication::primaryScreen())
            layers.desktop = s->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        ShowLayers *l = &layers;
        // Both lambdas keep a raw pointer to layers, which therefore has to outlive petalView_.
        // The underlay is black while the chosen image is null.
        petalView_->setUnderlay([l](QPainter &p, const QRect &area) {
            const QImage &under = l->backdropVisible ? l->backdrop : l->desktop;
            if (under.isNull())
                p.fillRect(area, Qt::black);
            else
                p.drawImage(area.topLeft(), under, area);
        });
        petalView_->setOverlay([l](QPainter &p, const QRect &area) {
            if (l->show)
                l->show->paint(p, area);
        });
    }
    petal_->show();
    petal_->raise();
}

void DesktopHost::pictureWindowShown(ShowLayers &layers)
{
    auto *w = new PictureWindow(layers, composited_);
    picture_ = w;
    // In composited mode the window starts fully transparent and each alphaChanged sets its alpha;
    // otherwise it repaints and blends again.
    if (composited_)
        SetWindowAlpha(w, 0);
    // Using w as the context ends these connections when the window is deleted.
    connect(layers.picture, &PictureInterlude::alphaChanged, w, [this, w](int alpha) {
        if (composited_)
            SetWindowAlpha(w, alpha);
        else
            w->update();
    });
    connect(layers.picture, &PictureInterlude::frameChanged, w, qOverload<>(&QWidget::update));
    if (!composited_) {
        // Petals fall beneath the window: keep its blended picture of them fresh.
        connect(layers.petals, &SpriteBox::changed, w, qOverload<>(&QWidget::update));
    }
    w->show();
    w->raise();
}

void DesktopHost::pictureWindowGone(ShowLayers &)
{
    Dispose(picture_);
}

void DesktopHost::backdropShown(ShowLayers &layers)
{
    start_->setGeometry(0, 0, layers.screen.width(), layers.screen.height());
    // The start window becomes visible here, not when it is created.
    start_->show();
    // Without a window manager a newly mapped window lands on top: put the
    // topmost layers back above the backdrop.
    if (petal_)
        petal_->raise();
    if (show_)
        show_->raise();
    if (picture_)
        picture_->raise();
    if (petalView_)
        petalView_->update();
}

void DesktopHost::showWindowLoaded(ShowLayers &layers)
{
    if (composited_) {
        show_ = FullScreenLayer("showWindow", layers.show, layers.screen);
        ApplyColourKey(show_, kColourKey);
        show_->show();
        show_->raise();
    } else if (petalView_) {
        SpriteBox *box = layers.show;
        SpriteBoxView *view = petalView_;
        connect(box, &SpriteBox::changed, view, [box, view] {
            // takeDirty hands over the region gathered since the last call, so only that part
            // repaints and an empty region repaints nothing.
            const QRegion dirty = box->takeDirty();
            if (!dirty.isEmpty())
                view->update(dirty);
        });
        // One full repaint draws the show box for the first time.
        view->update();
    }
}

void DesktopHost::colourKeyAgain(ShowLayers &)
{
    // Does nothing before the show window exists.
    if (show_)
        ApplyColourKey(show_, kColourKey);
}

void DesktopHost::trimWorkingSet()
{
    // Asks glibc to hand freed heap memory back to the system.
    malloc_trim(0);
}

QWidget *DesktopHost::startWindow() const { return start_; }
QWidget *DesktopHost::petalWindow() const { return petal_; }
QWidget *DesktopHost::showWindow() const { return show_; }
QWidget *DesktopHost::pictureWindow() const { return picture_; }

int RunShowProgram(QApplication &app, const QByteArray &block, const QString &folder)
{
    Q_UNUSED(app);
    // Fonts are registered before anything draws text.
    amor::RegisterEmbeddedFonts();
    std::unique_ptr<Scheduler> clock = MakeRealScheduler();
    // The clock is current for the run and is cleared before clock is destroyed on return.
    SetCurrentScheduler(clock.get());

    ShowConfig config;
    config.fields = ParseContentBlock(block);
    config.runDir = folder;
    config.today = QDate::currentDate();
    config.embeddedMusic = EmbeddedMusic();

    // Declared before player and run, so run is destroyed first and never outlives the host or
    // player it refers to.
    DesktopHost host;
    std::unique_ptr<MusicPlayer> player = MakeMediaPlayer();
    ShowRun run(std::move(config), host, *clock, nullptr, *player);
    const int code = run.run();
    SetCurrentScheduler(nullptr);
    return code;
}

} // namespace amor::show
