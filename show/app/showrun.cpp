#include "showrun.h"

#include "lunar.h"
#include "scheduler.h"
#include "segments.h"
#include "spritebox.h"
#include "trace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace amor::show {

QImage EmbeddedBackdrop()
{
    QImageReader reader(QStringLiteral(":/show/backdrop"));
    QImage img = reader.read();
    if (!img.isNull())
        return img;
    // Stand-in of the shipped picture's size: a pink evening sky.
    img = QImage(2362, 1181, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, QColor(255, 182, 206));
    g.setColorAt(1, QColor(190, 60, 120));
    p.fillRect(img.rect(), g);
    return img;
}

void ComposeScreen(QPainter &p, const ShowLayers &layers, const QRect &area, bool withPicture)
{
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    const QImage &under = layers.backdropVisible ? layers.backdrop : layers.desktop;
    if (!under.isNull())
        p.drawImage(area.topLeft(), under, area);
    else
        p.fillRect(area, QColor(58, 110, 165));
    if (layers.petals)
        layers.petals->paint(p, area);
    if (layers.show)
        layers.show->paint(p, area);
    if (withPicture && layers.picture && layers.picture->alpha() > 0) {
        const QRect r(layers.pictureAt, QSize(kInterludeWidth, kInterludeHeight));
        if (r.intersects(area)) {
            p.setOpacity(layers.picture->alpha() / 255.0);
            p.translate(layers.pictureAt);
            layers.picture->paintFace(p);
        }
    }
    p.restore();
}

ShowRun::ShowRun(ShowConfig config, ShowHost &host, Scheduler &scheduler, Trace *trace,
                 MusicPlayer &player)
    : config_(std::move(config)), host_(host), scheduler_(scheduler), trace_(trace), player_(player)
{
}

ShowRun::~ShowRun()
{
    if (trimTimer_)
        scheduler_.stopTimer(trimTimer_);
}

void ShowRun::window(const char *win, const char *action)
{
    if (trace_)
        trace_->event("window", {{"win", win}, {"action", action}});
}

int ShowRun::run()
{
    if (startUp())
        timeline();
    if (trace_)
        trace_->event("exit", {{"code", 0}});
    return 0;
}

bool ShowRun::startUp()
{
    // The start window loads first, hidden; its 500 ms timer trims the working set
    // for the whole run.
    window("start", "load");
    trimTimer_ = scheduler_.startTimer(500, true, [this] { host_.trimWorkingSet(); });
    host_.startWindowLoaded(layers_);

    // 1. The content fields are already parsed (config_.fields).
    // 2. Seed the random numbers from the tick count (or the given seed).
    random_.seed(config_.seed ? *config_.seed
                              : quint32(QDateTime::currentMSecsSinceEpoch() ^ scheduler_.nowMs()));

    // 3. The backdrop, scaled once to fill the screen.
    const QSize screen = host_.screenSize();
    layers_.screen = screen;
    {
        QImage backdrop = config_.backdrop.isNull() ? EmbeddedBackdrop() : config_.backdrop;
        config_.backdrop = QImage();
        layers_.backdrop = backdrop.scaled(screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB32);
    }

    // 4. Too narrow a screen: the message, then the end. Nothing shown or written.
    if (screen.width() < kMinScreenWidth) {
        if (trace_)
            trace_->event("message", {{"title", kNarrowScreenTitle}, {"text", kNarrowScreenText}});
        host_.message(kNarrowScreenTitle, kNarrowScreenText);
        return false;
    }

    // 5.-6. The petal window over the still hidden start window: the first petals
    // fall over the user's desktop.
    window("petal", "load");
    if (!config_.seed)
        random_.seed(quint32(QDateTime::currentMSecsSinceEpoch() ^ scheduler_.nowMs()));
    petals_ = std::make_unique<PetalLayer>(scheduler_, trace_, random_, screen);
    layers_.petals = &petals_->box();
    host_.petalWindowLoaded(layers_);
    window("petal", "show");

    // 7. Ten seconds of petals.
    scheduler_.wait(10000);

    // 8. The opening picture window, modal: back here once it is gone.
    interlude("opening", config_.openingGif, kOpeningHoldMs);

    // 9. The backdrop covers the screen beneath the petals.
    layers_.backdropVisible = true;
    host_.backdropShown(layers_);
    // The picture of the desktop is never drawn again: give it back (a screen's
    // worth of memory for the rest of the run).
    layers_.desktop = QImage();
    window("start", "show");

    // 10. Music.
    music_ = ChooseMusic(config_.runDir, config_.embeddedMusic, trace_);
    if (!music_.playPath.isEmpty()) {
        if (trace_) {
            const QFileInfo info(music_.playPath);
            const bool inRunDir = QDir(config_.runDir).absolutePath() == info.absolutePath();
            trace_->event("music", {{"action", "play"},
                                    {"file", inRunDir ? info.fileName() : music_.playPath}});
        }
        player_.play(music_.playPath);
    }

    // 11. The show window: full screen, its box in screen coordinates, colour-keyed.
    window("show", "load");
    showBox_ = std::make_unique<SpriteBox>(QStringLiteral("show"), ShowWindowTemplates(),
                                           scheduler_, trace_);
    showBox_->setSize(screen);
    layers_.show = showBox_.get();
    host_.showWindowLoaded(layers_);
    window("show", "show");
    return true;
}

void ShowRun::interlude(const char *win, const QString &gif, int holdMs)
{
    window(win, "load");
    PictureInterlude picture(QString::fromLatin1(win), gif, scheduler_, trace_);
    layers_.picture = &picture;
    layers_.pictureAt = QPoint(int((layers_.screen.width() - kInterludeWidth) / 2.0),
                               int((layers_.screen.height() - kInterludeHeight) / 2.0));
    host_.pictureWindowShown(layers_);
    window(win, "show");
    picture.run(holdMs);
    window(win, "destroy");
    host_.pictureWindowGone(layers_);
    layers_.picture = nullptr;
}

void ShowRun::timeline()
{
    ShowContext ctx;
    ctx.scheduler = &scheduler_;
    ctx.box = showBox_.get();
    ctx.screenSize = [this] { return host_.screenSize(); };
    ctx.fields = config_.fields;
    ctx.today = config_.today;

    // 1.-3. Pause, the heart's points, the grid step from the screen size.
    scheduler_.wait(3000);
    LoadHeartPoints(ctx);
    const QSize screen = host_.screenSize();
    cell_ = QSize(int((screen.width() - 98) / 43.0), int((screen.height() - 86) / 34.0));

    // 4. The festival gate, evaluated once.
    festival_ = FestivalGateOpen(ctx.today);
    if (trace_) {
        const auto lunar = GregorianToLunar(ctx.today.year(), ctx.today.month(), ctx.today.day());
        trace_->event("festival", {{"date", ctx.today.toString(Qt::ISODate)},
                                   {"month", lunar ? lunar->month : 0},
                                   {"day", lunar ? lunar->day : 0},
                                   {"leap", lunar ? lunar->leap : false},
                                   {"open", festival_}});
    }

    // 5. The show window's colour key once more.
    host_.colourKeyAgain(layers_);

    if (festival_)
        FestivalOpening(ctx);
    ConfessionScroller(ctx);
    scheduler_.wait(3000);

    CornerMorningGlory(ctx);
    CornerFlower(ctx);
    RoseBouquet(ctx);
    WordsAfterFlowers(ctx);
    HeartOfRoses(ctx);
    scheduler_.wait(5000);
    showBox_->destroy(ctx.flowers.heartOfRoses);
    showBox_->destroy(ctx.flowers.morningGlory);
    showBox_->destroy(ctx.flowers.flower);

    if (festival_)
        FestivalFinale(ctx);
    DrawOuterHeart(ctx, cell_.width(), cell_.height());
    DrawInnerHeart(ctx, cell_.width(), cell_.height());
    scheduler_.wait(6000);

    ClosingWords(ctx);
    interlude("closing", config_.closingGif, kClosingHoldMs);
    scheduler_.wait(6000);

    // The end: music off, the show's own music file gone.
    player_.stop();
    if (trace_)
        trace_->event("music", {{"action", "stop"}});
    ReleaseMusic(music_, config_.embeddedMusic, trace_);
}

} // namespace amor::show
