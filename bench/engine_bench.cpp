// The show's drawing and its virtual-time run.
//  - ComposeBusiestFrame: one 1920 x 1080 screen as the recipient sees it at the
//    show's busiest: backdrop, 60 petals, the 174 dots of both heart outlines and
//    the rose bouquet at full size.
//  - WholeRunVirtualTime: a default-text show from start to end at 1024 x 768.
#include "renderhost.h"

#include "contentblock.h"
#include "scheduler.h"
#include "segments.h"
#include "showrun.h"
#include "spritebox.h"

#include "settingsstore.h"
#include "fonts.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

using namespace amor;
using namespace amor::show;

namespace {

QList<QByteArray> DefaultFields()
{
    return ParseContentBlock(BuildContentBlock(DefaultTexts()));
}

void ComposeBusiestFrame(benchmark::State &state)
{
    const QSize screen(1920, 1080);
    auto clock = MakeVirtualScheduler();
    ShowLayers layers;
    layers.screen = screen;
    layers.backdrop = EmbeddedBackdrop().scaled(screen).convertToFormat(QImage::Format_RGB32);
    layers.backdropVisible = true;

    Random random;
    PetalLayer petals(*clock, nullptr, random, screen);
    petals.setRollsForTest([] { return std::pair{0, 1}; }); // no petals of its own
    const QStringList kinds = {"动画物体_花瓣1", "动画物体_花瓣2", "动画物体_花瓣3", "动画物体_花瓣4"};
    for (int i = 0; i < 60; ++i)
        petals.box().create(kinds[i % 4], (i * 397) % 1920, (i * 211) % 1080);
    layers.petals = &petals.box();

    SpriteBox box(QStringLiteral("show"), ShowWindowTemplates(), *clock, nullptr);
    box.setSize(screen);
    ShowContext ctx;
    ctx.scheduler = clock.get();
    ctx.box = &box;
    ctx.screenSize = [screen] { return screen; };
    LoadHeartPoints(ctx);
    const int cw = int((1920 - 98) / 43.0), ch = int((1080 - 86) / 34.0);
    for (int i = 0; i < ctx.heart.outerX.size(); ++i)
        box.create(QStringLiteral("动画物体1"), int(ctx.heart.outerX[i] * cw - 59.0), ctx.heart.outerY[i] * ch);
    for (int i = 0; i < ctx.heart.innerX.size(); ++i)
        box.create(QStringLiteral("动画物体1"), int(ctx.heart.innerX[i] * cw - 59.0), ctx.heart.innerY[i] * ch);
    const int bouquet = box.create(QStringLiteral("动画物体_玫瑰花束"), 0, 0);
    box.move(bouquet, int(960 - box.width(bouquet) / 2.0), int(540 - box.height(bouquet) / 2.0));
    layers.show = &box;
    state.counters["objects"] = petals.box().objectCount() + box.objectCount();

    QImage frame(screen, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&frame);
        ComposeScreen(p, layers, frame.rect());
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(ComposeBusiestFrame)->Unit(benchmark::kMillisecond);

void WholeRunVirtualTime(benchmark::State &state)
{
    const QList<QByteArray> fields = DefaultFields();
    const QByteArray music = EmbeddedMusic();
    qint64 duration = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        auto clock = MakeVirtualScheduler();
        clock->setProcessQtEvents(false);
        RenderHost host(QSize(1024, 768));
        auto player = MakeSilentPlayer();
        ShowConfig config;
        config.fields = fields;
        config.runDir = dir.path();
        config.today = QDate(2026, 12, 12);
        config.seed = 1;
        config.embeddedMusic = music;
        ShowRun run(config, host, *clock, nullptr, *player);
        benchmark::DoNotOptimize(run.run());
        duration = clock->nowMs();
    }
    state.counters["virtual_ms"] = double(duration);
}
BENCHMARK(WholeRunVirtualTime)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RegisterEmbeddedFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
