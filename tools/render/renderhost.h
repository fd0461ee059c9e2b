#pragma once
// The show's windows without a screen: every layer is composed into one picture
// of the screen, saved as PNG frames at a fixed rate of virtual time.
#include "showrun.h"

#include <QString>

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

} // namespace amor::show
