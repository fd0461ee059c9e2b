#include "renderhost.h"

#include "scheduler.h"

#include <QDir>
#include <QPainter>

#include <cstdio>

namespace amor::show {

void RenderHost::message(const QString &title, const QString &text)
{
    std::fprintf(stderr, "message box: %s %s\n", qPrintable(title), qPrintable(text));
}

QImage ComposeFrame(const ShowLayers &layers)
{
    QImage img(layers.screen, QImage::Format_RGB32);
    QPainter p(&img);
    ComposeScreen(p, layers, img.rect());
    return img;
}

FrameRecorder::FrameRecorder(Scheduler &scheduler, const ShowLayers &layers, QString dir, int fps)
    : scheduler_(scheduler), layers_(layers), dir_(std::move(dir))
{
    QDir().mkpath(dir_);
    timer_ = scheduler_.startTimer(qMax(1, 1000 / qMax(fps, 1)), true, [this] { capture(); });
}

FrameRecorder::~FrameRecorder()
{
    scheduler_.stopTimer(timer_);
}

void FrameRecorder::capture()
{
    if (layers_.screen.isEmpty())
        return;
    const QString name = QStringLiteral("t%1.png").arg(scheduler_.nowMs(), 7, 10, QLatin1Char('0'));
    ComposeFrame(layers_).save(QDir(dir_).filePath(name), "PNG", 60);
    ++frames_;
}

} // namespace amor::show
