// SPDX-License-Identifier: GPL-3.0-or-later
// The video renderer's per-frame work at 1920x1080: converting a whole frame to
// YUV 4:2:0 (what a frame costs when everything changed) and a small area (a
// falling petal's), and composing the whole screen.
#include "qtpainter.h"
#include "renderhost.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>

using namespace amor::show;

namespace {

// A diagonal gradient gives colours that vary across the whole frame rather than a flat fill.
QImage TestFrame()
{
    QImage img(1920, 1080, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 1920, 1080);
    g.setColorAt(0, QColor(255, 182, 206));
    g.setColorAt(1, QColor(60, 20, 120));
    p.fillRect(img.rect(), g);
    return img;
}

void BM_YuvWholeFrame(benchmark::State &state)
{
    const QImage img = TestFrame();
    Yuv420Frame yuv;
    // An update with an empty region comes first, outside the timed loop, so the loop times only
    // region updates.
    yuv.update(img, QRegion());
    for (auto _ : state) {
        yuv.update(img, QRegion(img.rect()));
        benchmark::DoNotOptimize(yuv.bytes().constData());
    }
    // Items are pixels, 1920 × 1080 = 2,073,600 per iteration, so the report gives converted
    // pixels per second.
    state.SetItemsProcessed(state.iterations() * img.width() * img.height());
}
BENCHMARK(BM_YuvWholeFrame)->Unit(benchmark::kMillisecond);

void BM_YuvPetalArea(benchmark::State &state)
{
    const QImage img = TestFrame();
    Yuv420Frame yuv;
    yuv.update(img, QRegion());
    for (auto _ : state) {
        // A 40 × 45 area is 1,800 pixels, under 0.1% of the frame.
        yuv.update(img, QRegion(701, 333, 40, 45));
        benchmark::DoNotOptimize(yuv.bytes().constData());
    }
}
BENCHMARK(BM_YuvPetalArea)->Unit(benchmark::kMicrosecond);

// Only the backdrop layer is set, and the image is created inside the loop, so each iteration's
// time includes allocating it.
void BM_ComposeWholeScreen(benchmark::State &state)
{
    ShowLayers layers;
    layers.screen = {1920, 1080};
    layers.backdrop = amor::media::kBackdrop;
    layers.backdropVisible = true;
    for (auto _ : state) {
        QImage img(1920, 1080, QImage::Format_RGB32);
        QPainter p(&img);
        amor::QtPainter painter(p);
        ComposeScreen(painter, layers, amor::Rect{0, 0, 1920, 1080});
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_ComposeWholeScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform must be set before the application object is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
