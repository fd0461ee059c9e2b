// SPDX-License-Identifier: GPL-3.0-or-later
// The show's drawing and its virtual-time run.
//  - ComposeBusiestFrame: one 1920 x 1080 screen as the recipient sees it at the
//    show's busiest: backdrop, 60 petals, the 174 dots of both heart outlines and
//    the rose bouquet at full size.
//  - WholeRunVirtualTime: a default-text show from start to end at 1024 x 768.
#include "renderhost.h"

#include "contentblock.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "qtpainter.h"
#include "scheduler.h"
#include "segments.h"
#include "showrun.h"
#include "showtexts.h"
#include "spritebox.h"
#include "showscene.h"

#include "fonts.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

using namespace amor;
using namespace amor::show;

namespace {

void ComposeBusiestFrame(benchmark::State &state)
{
    // The scene is built once, outside the timed loop, so each iteration measures composition
    // alone.
    const Size screen{1920, 1080};
    auto clock = MakeVirtualScheduler();
    const QtMetrics &metrics = DefaultMetrics();
    ShowLayers layers;
    layers.screen = screen;
    layers.backdrop = media::kBackdrop;
    layers.backdropVisible = true;

    Random random;
    PetalLayer petals(*clock, metrics, nullptr, random, screen);
    petals.setRollsForTest([] { return std::pair{0, 1}; }); // no petals of its own
    const char *kinds[] = {"动画物体_花瓣1", "动画物体_花瓣2", "动画物体_花瓣3", "动画物体_花瓣4"};
    // The four petal kinds take turns, and the positions are spread by multiplying and wrapping at
    // the screen size: for example i = 5 lands at (1985 % 1920, 1055 % 1080) = (65, 1055).
    for (int i = 0; i < 60; ++i)
        petals.box().create(kinds[i % 4], (i * 397) % 1920, (i * 211) % 1080);
    layers.petals = &petals.box();

    SpriteBox box("show", ShowWindowTemplates(), *clock, metrics, nullptr);
    box.setSize(screen);
    bench::FillHeartAndBouquet(box, *clock, screen);
    layers.show = &box;
    // The counter reports the sprites in both boxes together, so timings can be read against the
    // number of objects drawn.
    state.counters["objects"] = petals.box().objectCount() + box.objectCount();

    // One image serves every iteration, so allocating it is not timed; each pass paints the whole
    // screen rectangle over the previous frame.
    QImage frame(ToQt(screen), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&frame);
        QtPainter painter(p);
        ComposeScreen(painter, layers, Rect{0, 0, screen.w, screen.h});
        // Ending the painter before touching the bits makes sure the painting is finished in the
        // image before DoNotOptimize reads it.
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(ComposeBusiestFrame)->Unit(benchmark::kMillisecond);

void WholeRunVirtualTime(benchmark::State &state)
{
    // The texts go through a built and parsed content block, so the run gets its fields in line
    // encoding, the form FieldsByName hands to a show run.
    const BlockTexts texts = FieldsByName(ParseContentBlock(BuildContentBlock(DefaultTexts())));
    const std::string music = EmbeddedMusic();
    std::int64_t duration = 0;
    for (auto _ : state) {
        // Every iteration gets its own folder, scheduler and host, and a fixed date and seed, so
        // no run inherits state from the one before.
        QTemporaryDir dir;
        auto clock = MakeVirtualScheduler();
        clock->setPumpEvents(false);
        RenderHost host(dir.path(), QSize(1024, 768));
        ShowConfig config;
        config.texts = texts;
        config.today = Date{2026, 12, 12};
        config.seed = 1;
        config.embeddedMusic = music;
        ShowRun run(config, host, *clock, nullptr);
        benchmark::DoNotOptimize(run.run());
        // Only the last iteration's clock reading is kept, which is the show's length in virtual
        // milliseconds, reported once as the counter.
        duration = clock->nowMs();
    }
    state.counters["virtual_ms"] = double(duration);
}
// A whole show is long, so the count is fixed at three runs instead of letting the library choose.
BENCHMARK(WholeRunVirtualTime)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The platform must be chosen before the application object is constructed, so no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Fonts are registered before any benchmark runs, so text is measured with the embedded fonts.
    RegisterEmbeddedFonts();
    // The library parses the arguments after Qt has taken its own from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
