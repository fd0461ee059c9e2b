// SPDX-License-Identifier: GPL-3.0-or-later
// How long an edit in the configuration window takes to reach the preview, not
// counting the window's 100 ms wait for typing to pause: from handing the texts
// to the renderer until the still of the moment the sender is looking at has
// arrived. An edit of a moment's text changes its still and every later one (the
// show's timing depends on all texts before), so a render is asked for the
// moments from the edited one on, as the window asks. The slowest case is an edit
// of the confession while looking at the closing words. Measured with a cold
// renderer (a process started for the edit) and with the spare the window keeps
// (started ahead, waiting for the texts). Wall time: the work is in the child.
//
// BM_WindowEditToPicture measures the whole path in the preview window: from a
// keystroke at the end of the confession box until the window's picture shows
// the new still, the window's wait for typing to pause included.
#include "preview.h"
#include "previewwindow.h"
#include "qtclock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace amor;

namespace {

// The texts a new sender starts from, a little different every round.
PreviewRequest Request(PreviewMoment edited, int round)
{
    PreviewRequest r;
    r.texts = DefaultTexts();
    r.texts.confession += QString::number(round);
    r.program = QStringLiteral(AMOR_BIN_DIR "/amorbox");
    r.date = QDate(2026, 1, 5);
    r.wanted = kAllPreviewMoments & ~(MomentBit(edited) - 1);
    return r;
}

// Renders and returns the seconds until the still of `viewed` came (-1: failed).
double TimeToStill(PreviewRenderer &renderer, const PreviewRequest &request, PreviewMoment viewed)
{
    QEventLoop loop;
    QElapsedTimer timer;
    double seconds = -1;
    auto still = QObject::connect(&renderer, &PreviewRenderer::still, [&](PreviewMoment m, const QImage &) {
        if (m == viewed) {
            seconds = double(timer.nsecsElapsed()) / 1e9;
            loop.quit();
        }
    });
    auto done = QObject::connect(&renderer, &PreviewRenderer::finished, &loop, &QEventLoop::quit);
    timer.start();
    renderer.start(request);
    loop.exec();
    QObject::disconnect(still);
    QObject::disconnect(done);
    renderer.cancel();
    return seconds;
}

void BM_EditToStill(benchmark::State &state)
{
    const auto edited = PreviewMoment(state.range(0));
    const auto viewed = PreviewMoment(state.range(1));
    const bool spare = state.range(2) != 0;
    PreviewRenderer renderer;
    renderer.setKeepSpare(spare);
    int round = 0;
    if (spare)
        TimeToStill(renderer, Request(edited, round++), viewed); // the first spare starts here
    for (auto _ : state) {
        // The sender types at human speed: the spare has had time to get ready.
        QEventLoop idle;
        QTimer::singleShot(400, &idle, &QEventLoop::quit);
        idle.exec();
        const double s = TimeToStill(renderer, Request(edited, round++), viewed);
        if (s < 0) {
            state.SkipWithError("the renderer failed");
            break;
        }
        state.SetIterationTime(s);
    }
    state.SetLabel("edit " + MomentName(edited).toStdString() + ", see " + MomentName(viewed).toStdString()
                   + (spare ? ", spare" : ", cold"));
}
BENCHMARK(BM_EditToStill)
    ->ArgsProduct({{0}, {0, 3}, {0, 1}})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({2, 2, 0})
    ->Args({2, 2, 1})
    ->Args({3, 3, 0})
    ->Args({3, 3, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_WindowEditToPicture(benchmark::State &state)
{
    QWidget editor;
    // The texts a new sender starts from (the confession has 38 lines).
    auto *box = new QPlainTextEdit(DefaultTexts().confession, &editor);
    PreviewWindow *w = OpenPreviewWindow(&editor, [box] {
        ShowTexts t = DefaultTexts();
        t.confession = box->toPlainText();
        return t;
    });
    w->setRequestHook([](PreviewRequest &r) {
        r.program = QStringLiteral(AMOR_BIN_DIR "/amorbox");
        r.date = QDate(2026, 1, 5);
    });
    auto *picture = w->findChild<PreviewPicture *>(QStringLiteral("预览_画面"));
    const auto waitForChange = [&](qint64 before, int limitMs) {
        QElapsedTimer timer;
        timer.start();
        while (picture->picture().cacheKey() == before && timer.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return picture->picture().cacheKey() != before;
    };
    w->textsEdited();
    waitForChange(0, 20000); // the first stills, with a cold renderer
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 before = picture->picture().cacheKey();
        QElapsedTimer timer;
        timer.start();
        box->moveCursor(QTextCursor::End);
        box->insertPlainText(QString(QChar(u'爱' + round++ % 8)));
        if (!waitForChange(before, 5000)) {
            state.SkipWithError("the picture did not change");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    w->close();
}
BENCHMARK(BM_WindowEditToPicture)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    amor::UseQtClockByDefault();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
