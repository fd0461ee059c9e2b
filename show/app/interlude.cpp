#include "interlude.h"

#include "scheduler.h"
#include "trace.h"
#include "windowkit.h"

#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace amor::show {

namespace {

// Drawn when the program carries no picture for the window: a heart that beats
// over 40 frames.
QImage StandInFrame(int index)
{
    QImage img(kInterludeWidth, kInterludeHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(255, 228, 236));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = 1.0 + 0.12 * std::sin(index * 2 * M_PI / 40);
    p.translate(200, 196);
    p.scale(s * 6, s * 6);
    QPainterPath heart;
    heart.moveTo(0, 12);
    heart.cubicTo(-22, -2, -12, -20, 0, -9);
    heart.cubicTo(12, -20, 22, -2, 0, 12);
    p.fillPath(heart, QColor(230, 40, 90));
    return img;
}

} // namespace

PictureInterlude::PictureInterlude(QString win, QString gif, Scheduler &scheduler, Trace *trace)
    : win_(std::move(win)), gif_(std::move(gif)), scheduler_(scheduler), trace_(trace)
{
    reader_ = std::make_unique<QImageReader>(gif_);
    if (!reader_->canRead()) {
        standIn_ = true;
        reader_.reset();
    }
    nextFrame(); // the first frame stands still until the window is opaque
    frameIndex_ = 0;
}

PictureInterlude::~PictureInterlude()
{
    if (timer_)
        scheduler_.stopTimer(timer_);
}

void PictureInterlude::nextFrame()
{
    if (standIn_) {
        frame_ = StandInFrame(frameIndex_ % 40);
        delayMs_ = 100;
        ++frameIndex_;
        return;
    }
    QImage img;
    if (!reader_->read(&img)) {
        // End of the animation: start over from its first frame.
        reader_ = std::make_unique<QImageReader>(gif_);
        if (!reader_->read(&img))
            return;
    }
    delayMs_ = reader_->nextImageDelay() > 0 ? reader_->nextImageDelay() : 100;
    frame_ = std::move(img);
    ++frameIndex_;
}

void PictureInterlude::startAnimation()
{
    if (trace_)
        trace_->event("gif", {{"win", win_}, {"action", "play"}});
    timer_ = scheduler_.startTimer(delayMs_, false, [this] { advance(); });
}

void PictureInterlude::advance()
{
    // Each frame arms the next with its own delay.
    timer_ = 0;
    nextFrame();
    emit frameChanged();
    timer_ = scheduler_.startTimer(delayMs_, false, [this] { advance(); });
}

void PictureInterlude::run(int holdMs)
{
    for (int a = 1; a <= 255; ++a) {
        alpha_ = a;
        if (trace_)
            trace_->event("alpha", {{"win", win_}, {"value", a}});
        emit alphaChanged(a);
        scheduler_.wait(10);
    }
    startAnimation();
    scheduler_.wait(holdMs);
    if (timer_) {
        scheduler_.stopTimer(timer_);
        timer_ = 0;
    }
}

void PictureInterlude::paintFace(QPainter &p) const
{
    const QRect r(0, 0, kInterludeWidth, kInterludeHeight);
    p.fillRect(r, Qt::white);
    p.fillRect(r, Qt::black); // the picture box covers the whole window
    if (!frame_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, frame_);
    }
}

} // namespace amor::show
