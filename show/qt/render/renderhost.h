// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's windows without a screen: every layer is composed into one picture
// of the screen, saved as PNG frames at a fixed rate of virtual time, or kept up
// to date for video frames.
#include "media.h"
#include "showplatform.h"
#include "showrun.h"

#include <QByteArray>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

#include <functional>
#include <map>

namespace amor {
class Scheduler;
}

namespace amor::show {

// The platform of a headless run: a screen of a fixed size, no windows, silent
// music, message boxes answered at once (the trace records them). It remembers
// where the screen changed since it was last asked (takeChanged).
class RenderHost : public QtShowPlatform {
public:
    RenderHost(QString runDir, QSize screen) : QtShowPlatform(std::move(runDir), screen) {}

    // Shows the backdrop where the recipient's desktop would be (no desktop of
    // theirs to show: in the first seconds the petals fall over the backdrop).
    // id: the backdrop the show will use (the built-in one unless the sender's own).
    void showBackdropAsDesktop(const std::string &id = media::kBackdrop);

    // Screen area changed since the last call; everything at the first call.
    QRegion takeChanged();

    void createWindow(WindowId id, const WindowSpec &spec) override;
    void showWindow(WindowId id) override;
    void destroyWindow(WindowId id) override;
    void setWindowAlpha(WindowId id, int alpha) override;
    void invalidate(WindowId id, const Rect &area) override;

private:
    // Many small changes (a heart drawn dot by dot) are kept as their bounding
    // box once they pass a few dozen rectangles: adding to a region of thousands
    // of rectangles costs more than repainting the box.
    void changed(const QRect &r)
    {
        if (all_)
            return;
        changed_ += r;
        if (changed_.rectCount() > 32)
            changed_ = changed_.boundingRect();
    }
    void changedAll() { all_ = true; }
    std::map<WindowId, QRect> geometry_;
    QRegion changed_;
    bool all_ = true;
};

// Saves a frame of the composed screen every 1000 / fps ms of virtual time into
// dir as t<ms, 7 digits>.png.
class FrameRecorder {
public:
    FrameRecorder(Scheduler &scheduler, const ShowRun &run, const QtShowPlatform &host, QString dir, int fps);
    ~FrameRecorder();
    int frames() const { return frames_; }

private:
    void capture();
    Scheduler &scheduler_;
    const ShowRun &run_;
    const QtShowPlatform &host_;
    QString dir_;
    int timer_ = 0;
    int frames_ = 0;
};

// The composed screen of a run as it is now.
QImage ComposeFrame(const ShowRun &run, const QtShowPlatform &host);

// Keeps one picture of the composed screen up to date, repainting only what
// changed since the previous update (what the host was told changed).
class FrameComposer {
public:
    FrameComposer(const ShowRun &run, RenderHost &host) : run_(run), host_(host) {}
    // Brings the picture up to date; returns the area repainted (empty: unchanged).
    QRegion update();
    const QImage &frame() const { return frame_; }

private:
    const ShowRun &run_;
    RenderHost &host_;
    QImage frame_;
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
