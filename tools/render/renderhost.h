#pragma once
// The show's windows without a screen: every layer is composed into one picture
// of the screen, saved as PNG frames at a fixed rate of virtual time.
#include "showplatform.h"
#include "showrun.h"

#include <QSize>
#include <QString>

namespace amor {
class Scheduler;
}

namespace amor::show {

// The platform of a headless run: a screen of a fixed size, no windows, silent
// music, message boxes answered at once (the trace records them).
class RenderHost : public QtShowPlatform {
public:
    RenderHost(QString runDir, QSize screen) : QtShowPlatform(std::move(runDir), screen) {}
};

// Saves a frame of the composed screen every 1000 / fps ms of virtual time into
// dir as t<ms, 7 digits>.png.
class FrameRecorder {
public:
    FrameRecorder(Scheduler &scheduler, const ShowRun &run, QString dir, int fps);
    ~FrameRecorder();
    int frames() const { return frames_; }

private:
    void capture();
    Scheduler &scheduler_;
    const ShowRun &run_;
    QString dir_;
    int timer_ = 0;
    int frames_ = 0;
};

// The composed screen of a run as it is now.
QImage ComposeFrame(const ShowRun &run);

} // namespace amor::show
