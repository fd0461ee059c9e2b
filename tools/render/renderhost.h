#pragma once
// The show's windows without a screen: every layer is composed into one picture
// of the screen, saved as PNG frames at a fixed rate of virtual time.
#include "showrun.h"

#include <QRegion>
#include <QString>

#include <functional>

namespace amor {
class Scheduler;
class Trace;
}

namespace amor::show {

class RenderHost : public ShowHost {
public:
    explicit RenderHost(QSize screen) : screen_(screen) {}
    QSize screenSize() const override { return screen_; }
    // Message boxes are answered at once; the trace records them.
    void message(const QString &title, const QString &text) override;

private:
    QSize screen_;
};

// Saves a frame of the composed screen every 1000 / fps ms of virtual time into
// dir as t<ms, 7 digits>.png.
class FrameRecorder {
public:
    FrameRecorder(Scheduler &scheduler, const ShowLayers &layers, QString dir, int fps);
    ~FrameRecorder();
    int frames() const { return frames_; }

private:
    void capture();
    Scheduler &scheduler_;
    const ShowLayers &layers_;
    QString dir_;
    int timer_ = 0;
    int frames_ = 0;
};

// The composed screen as it is now.
QImage ComposeFrame(const ShowLayers &layers);

// Keeps one picture of the composed screen up to date, repainting only what
// changed since the previous update: the boxes' dirty areas, the picture window
// when its alpha, frame or place changed, and everything when a layer came or went.
class FrameComposer {
public:
    explicit FrameComposer(const ShowLayers &layers) : layers_(layers) {}
    // Brings the picture up to date; returns the area repainted (empty: unchanged).
    QRegion update();
    const QImage &frame() const { return frame_; }

private:
    struct Seen {
        const void *petals = nullptr;
        const void *show = nullptr;
        const void *picture = nullptr;
        int pictureAlpha = 0;
        qint64 pictureFrame = 0;
        QPoint pictureAt;
        bool backdropVisible = false;
        qint64 backdrop = 0;
        qint64 desktop = 0;
        bool operator==(const Seen &) const = default;
    };
    Seen look() const;
    const ShowLayers &layers_;
    QImage frame_;
    Seen seen_;
};

// The composed screen as planar YUV 4:2:0 (BT.601, limited range: what video
// players assume for untagged or "smpte170m" video), converted only where the
// RGB picture changed. Width and height must be even.
class Yuv420Frame {
public:
    // Converts `area` of rgb (RGB32, the size given at the first call).
    void update(const QImage &rgb, const QRegion &area);
    // Y plane, then U, then V, each tightly packed.
    const QByteArray &bytes() const { return bytes_; }

private:
    void convert(const QImage &rgb, const QRect &r);
    QSize size_;
    QByteArray bytes_;
};

// Drives video frames in virtual time: frame n is taken at floor(n * 1000 / fps) ms
// and handed to the sink, which returns false to stop taking frames.
class VideoFrameClock {
public:
    using Sink = std::function<bool(int index, qint64 ms)>;
    VideoFrameClock(Scheduler &scheduler, int fps, Sink sink);
    ~VideoFrameClock();
    int frames() const { return next_; }

private:
    void arm();
    Scheduler &scheduler_;
    int fps_;
    Sink sink_;
    int timer_ = 0;
    int next_ = 0;
};

} // namespace amor::show
