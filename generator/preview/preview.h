// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview of the show while the texts are written: stills of the composed
// screen at four moments of the show, and the whole show played in real time,
// silent. Both are drawn by the show's own engine in a child process of the
// generator (a hidden command), which runs the show in a private temporary folder
// and streams raw pictures back; the caller's event loop stays free and a render
// that became stale is ended at once.
#include "generation.h"
#include "showtexts.h"

#include <QDate>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace amor {

// The moments of the show a still shows, in the order the show reaches them.
enum class PreviewMoment {
    Confession,   // the confession scrolling, with all its lines in
    AfterFlowers, // the first words after the flowers, fully shown
    Heart,        // the heart with the first line of its words
    Closing,      // the closing words, all lines in
};
inline constexpr int kPreviewMoments = 4;

// The text a moment shows (its caption is that text's name).
constexpr TextId MomentText(PreviewMoment moment)
{
    constexpr TextId kTexts[kPreviewMoments] = {TextId::Confession, TextId::AfterFlowers, TextId::HeartWords,
                                                TextId::Closing};
    return kTexts[int(moment)];
}

// "confession", "afterFlowers", "heart", "closing".
QString MomentName(PreviewMoment moment);
std::optional<PreviewMoment> MomentFromName(const QString &name);

// A set of moments: bit i stands for PreviewMoment(i).
using PreviewMoments = unsigned;
inline constexpr PreviewMoments kAllPreviewMoments = (1u << kPreviewMoments) - 1;
constexpr PreviewMoments MomentBit(PreviewMoment moment) { return 1u << int(moment); }

// The hidden command the renderer runs as.
inline constexpr char kPreviewRenderCommand[] = "__render-preview";

struct PreviewRequest {
    ShowTexts texts;
    QSize size{1920, 1080};        // the recipient's screen
    QDate date;                    // the show's "today"; today when null
    quint32 seed = 1;              // the falling petals' random numbers
    PreviewMoments wanted = kAllPreviewMoments; // the stills needed (not empty)
    QString program;               // the generator program to run; this one when empty
    QString picture;               // the sender's own backdrop (a checked JPEG or PNG); none when empty
};

// Checks a screen size: what is wrong, or empty.
QString CheckPreviewSize(QSize size);

// One still render at a time: start() ends any render still running (its stills
// are stale) and starts a new one; still() arrives for every wanted moment, in
// the show's order, then finished().
//
// With a spare kept, a renderer process is started ahead after each render and
// waits, its libraries loaded, its screen set up and its caches warm, for the
// texts of the next render: an edit then costs only the show's run up to the
// moments it changed.
class PreviewRenderer : public QObject {
    Q_OBJECT
public:
    explicit PreviewRenderer(QObject *parent = nullptr);
    ~PreviewRenderer() override;

    void start(const PreviewRequest &request);
    // Ends the render; no signal follows. With a spare kept, one is made ready.
    void cancel();
    bool running() const { return process_ != nullptr; }
    // Keeps a spare renderer for requests like the last one (off by default);
    // switching it off ends the spare.
    void setKeepSpare(bool keep);
    bool hasSpare() const { return spare_ != nullptr; }

signals:
    void still(amor::PreviewMoment moment, const QImage &image);
    // ok false: the render failed (message says why, in plain words).
    void finished(bool ok, const QString &message);

private:
    void readOutput();
    void ended();

    void startSpare(const PreviewRequest &request);
    void endSpare();

    QPointer<QProcess> process_;
    std::unique_ptr<ScratchFolder> runDir_;
    QByteArray buffer_;
    QByteArray errors_;
    PreviewMoments wanted_ = 0;
    PreviewMoments received_ = 0;
    bool keepSpare_ = false;
    QPointer<QProcess> spare_;
    std::unique_ptr<ScratchFolder> spareDir_;
    QString spareFor_; // what the spare was started for (program, screen, date, seed)
    PreviewRequest last_; // the latest request, which the next spare is made for
};

// The whole show in real time, silent: frames of the composed screen scaled to
// fit `fit`, about 25 a second, until the show ends or stop() is called.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    explicit PreviewPlayer(QObject *parent = nullptr);
    ~PreviewPlayer() override;

    void start(const PreviewRequest &request, QSize fit);
    void stop();
    bool running() const { return process_ != nullptr; }

signals:
    void frame(const QImage &image);
    void finished();

private:
    void readOutput();

    QPointer<QProcess> process_;
    std::unique_ptr<ScratchFolder> runDir_;
    QByteArray buffer_;
};

// The hidden render command, in a process of its own (it needs a GUI application
// of its own kind). argv[1] is kPreviewRenderCommand.
int RunPreviewRenderCommand(int argc, char **argv);

// `amorbox preview ...` on the command line. Returns the exit code.
int RunPreviewCommand(const QStringList &args);

} // namespace amor
