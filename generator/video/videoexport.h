// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exporting the show as an MP4 video. The show is rendered in virtual time by a
// child process of the generator itself (a hidden command that writes raw YUV
// frames to its standard output), piped straight into an ffmpeg process that
// encodes H.264 and adds the music. Both run in parallel while the caller's event
// loop stays free; the video is written to a temporary file beside the target and
// renamed into place only when everything succeeded.
#include "generation.h"
#include "showtexts.h"

#include <QDate>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QString>

#include <memory>

namespace amor {

// The hidden command the export runs the renderer with.
inline constexpr char kVideoRenderCommand[] = "__render-video";

struct VideoOptions {
    ShowTexts texts;
    QString out;                 // the .mp4 to write
    QSize size{1920, 1080};
    int fps = 30;
    QDate date;                  // the show's "today"; today when null
    std::optional<quint32> seed; // random when absent
    QString music;               // the sender's own song; the show's music when empty
    QString picture;             // the sender's own backdrop (JPEG or PNG); the show's when empty
    qint64 stopAtMs = -1;        // ends the video early (tests)
    QString program;             // the generator program to run; this one when empty
};

// Checks the size and rate before any work: returns what is wrong, or empty.
QString CheckVideoOptions(const VideoOptions &options);
// Parses "WxH", "1080p" or "720p".
bool ParseVideoSize(const QString &text, QSize *size);
// The H.264 level for a size and rate (the smallest of the levels phones accept).
QString H264Level(QSize size, int fps);

class VideoExport : public QObject {
    Q_OBJECT
public:
    explicit VideoExport(QObject *parent = nullptr);
    ~VideoExport() override;

    // Starts the export; finished() follows in every case (at once for bad input).
    void start(const VideoOptions &options);
    // Stops the export: the processes end, nothing is left behind, an existing
    // video stays. finished(false, ...) follows with cancelled() true.
    void cancel();
    bool running() const { return running_; }
    bool cancelled() const { return cancelled_; }
    // The show's length and the frames it makes (known once rendering started).
    qint64 durationMs() const { return durationMs_; }
    int totalFrames() const { return totalFrames_; }

signals:
    // Rendering and encoding: frames done of all, estimated seconds left (-1 unknown).
    void progress(int done, int total, int secondsLeft);
    // ok: the video is at `path`; otherwise `message` says why (in plain words).
    void finished(bool ok, const QString &path, const QString &message);

private:
    void measured();
    void startRender();
    void processEnded();
    void readRenderOutput();
    void fail(const QString &message);
    void finish(bool ok, const QString &message);
    void killAll();

    VideoOptions options_;
    std::unique_ptr<ScratchFolder> scratch_;
    QString musicPath_;
    QString tempOut_;
    std::unique_ptr<InUseLock> tempOutLock_;
    QString ffmpeg_;
    QPointer<QProcess> measure_, render_, encoder_;
    QByteArray renderErr_, encoderErr_;
    QElapsedTimer clock_;
    qint64 durationMs_ = 0;
    qint64 musicAtMs_ = 0;
    int totalFrames_ = 0;
    int done_ = 0;
    bool running_ = false;
    bool cancelled_ = false;
};

// The hidden render command: runs in its own process (it needs a GUI application
// of its own). argv[1] is kVideoRenderCommand.
int RunVideoRenderCommand(int argc, char **argv);

// `amorbox video ...` on the command line. Returns the exit code.
int RunVideoCommand(const QStringList &args);

} // namespace amor
