/*
 * Composes a run's layers into one screen picture, and saves it as PNG frames on a scheduler timer
 * that lives exactly as long as the recorder.
 */
#include "renderhost.h"

#include "qtbridge.h"
#include "scheduler.h"

#include <QDir>

namespace amor::show {

QImage ComposeFrame(const ShowRun &run)
{
    return ComposeFrame(run, ToQt(run.layers().screen));
}

FrameRecorder::FrameRecorder(Scheduler &scheduler, const ShowRun &run, QString dir, int fps)
    : scheduler_(scheduler), run_(run), dir_(std::move(dir))
{
    QDir().mkpath(dir_);
    // fps 2 gives 500 ms; fps below 1 counts as 1, and above 1000 the period stays 1 ms.
    timer_ = scheduler_.startTimer(qMax(1, 1000 / qMax(fps, 1)), true, [this] { capture(); });
}

FrameRecorder::~FrameRecorder()
{
    // Stopping the timer keeps its callback from reaching a destroyed recorder.
    scheduler_.stopTimer(timer_);
}

void FrameRecorder::capture()
{
    if (run_.layers().screen.isEmpty())
        return;
    // At 1500 ms virtual time this gives t0001500.png, so names sort by time.
    const QString name = QStringLiteral("t%1.png").arg(scheduler_.nowMs(), 7, 10, QLatin1Char('0'));
    ComposeFrame(run_).save(QDir(dir_).filePath(name), "PNG", 60);
    ++frames_;
}

} // namespace amor::show
