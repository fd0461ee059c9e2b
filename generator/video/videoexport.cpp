// SPDX-License-Identifier: GPL-3.0-or-later
#include "videoexport.h"

#include "sendermedia.h"

#include "showplatform.h"
#include "common/textsjson.h"
#include "core/show/showrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QTimer>

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace amor {

namespace {

// Fade-out of the music at the end of the video.
constexpr qint64 kFadeMs = 3000;

// Milliseconds as seconds with three decimals, as ffmpeg's filters take them: 1500 gives "1.500".
QString Seconds(qint64 ms) { return QString::number(ms / 1000.0, 'f', 3); }

// The last meaningful line a process wrote (its error, in its own words).
QString LastLine(const QByteArray &err)
{
    // Reads from the last line backwards, skipping the renderer's "frame N" progress lines and
    // lines beginning with QStandardPaths; the result is empty when nothing else was written.
    const QList<QByteArray> lines = err.trimmed().split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        if (!line.isEmpty() && !line.startsWith("frame ") && !line.startsWith("QStandardPaths"))
            return QString::fromLocal8Bit(line);
    }
    return QString();
}

// Children of the export end with the generator and do not receive the terminal's
// Ctrl-C themselves (the generator cleans up first, then ends them).
void PrepareChild()
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Keeps only the newest 16384 bytes: 16000 bytes held plus 1000 more drops the oldest 616.
// LastLine reads from the end, so the final error line survives.
void AppendCapped(QByteArray *buffer, const QByteArray &more)
{
    buffer->append(more);
    if (buffer->size() > 16384)
        buffer->remove(0, buffer->size() - 16384);
}

// A written MP4 is whole when its top-level boxes cover the file exactly and the
// index (moov) comes before the media data (mdat). ffmpeg can end "successfully"
// after failed writes (a full disk), leaving a cut file: this catches it.
bool WholeMp4(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = f.size();
    qint64 at = 0;
    bool moov = false, mdat = false;
    // Walks the top-level boxes: each starts with a 4-byte big-endian size and a 4-byte type, and
    // the next box begins size bytes later; for example, ftyp 32, moov 200 and mdat 768 end
    // exactly at a 1000-byte file size.
    while (at < size) {
        if (!f.seek(at))
            return false;
        const QByteArray head = f.read(16);
        if (head.size() < 8)
            return false;
        quint64 box = 0;
        for (int i = 0; i < 4; ++i)
            box = box << 8 | uchar(head[i]);
        // A size of 1 means the real size follows the type as 8 more bytes, as used for very large
        // boxes.
        if (box == 1) {
            if (head.size() < 16)
                return false;
            box = 0;
            for (int i = 8; i < 16; ++i)
                box = box << 8 | uchar(head[i]);
        }
        // A size of 0 (a box running to the end of the file), or a size larger than what remains,
        // counts as a cut file.
        if (box < 8 || box > quint64(size - at))
            return false;
        const QByteArray type = head.mid(4, 4);
        moov = moov || type == "moov";
        // An mdat before any moov fails the check; -movflags +faststart in the encoder arguments
        // puts the index first.
        if (type == "mdat") {
            if (!moov)
                return false;
            mdat = true;
        }
        at += qint64(box);
    }
    // Both boxes must be present, and the last box must end at the file's last byte.
    return moov && mdat && at == size;
}

QString SongProblem(const QString &name)
{
    return QStringLiteral("the song %1 cannot be read: it holds no sound that ffmpeg can play").arg(name);
}

// Stale temporary videos (".NAME.XXXXXX.part") of exports that were killed.
bool IsPartName(const QString &name)
{
    // Matches the names that startRender makes from ".NAME.XXXXXX.part", where QTemporaryFile
    // fills in the six characters in place of the X's.
    static const QRegularExpression part(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.part$"));
    return part.match(name).hasMatch();
}

// Flushes the file's data to the disk before the rename, so the renamed video's bytes are already
// stored; returns false if the file cannot be opened or synced.
bool SyncFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && ::fsync(f.handle()) == 0;
}

} // namespace

bool ParseVideoSize(const QString &text, QSize *size)
{
    // Case and surrounding spaces are ignored, so " 1280X720" is accepted; ranges are left to
    // CheckVideoOptions.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1080p")) {
        *size = QSize(1920, 1080);
        return true;
    }
    if (t == QLatin1String("720p")) {
        *size = QSize(1280, 720);
        return true;
    }
    // Text that does not split into exactly two parts returns false; with two parts, the size is
    // written even if one part is not a number, so "abcx720" stores 0x720 and returns false.
    const QStringList wh = t.split(QLatin1Char('x'));
    bool okW = false, okH = false;
    if (wh.size() == 2)
        *size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
    return okW && okH;
}

QString CheckVideoOptions(const VideoOptions &o)
{
    // The checks run in order, and the first problem found is the one returned.
    if (o.size.width() < show::kMinScreenWidth)
        return QStringLiteral("the video must be at least 1024 pixels wide (the show needs that screen width)");
    if (o.size.width() > 4096 || o.size.height() < 480 || o.size.height() > 2304)
        return QStringLiteral("the video size must be between 1024x480 and 4096x2304");
    // The yuv420p frames halve the colour planes in both directions, which needs even sides.
    if (o.size.width() % 2 || o.size.height() % 2)
        return QStringLiteral("the video width and height must be even numbers");
    if (o.fps < 1 || o.fps > 60)
        return QStringLiteral("the frame rate must be between 1 and 60");
    if (o.out.isEmpty())
        return QStringLiteral("no file to write the video to");
    return QString();
}

QString H264Level(QSize size, int fps)
{
    struct Level {
        const char *name;
        qint64 frameMbs, mbsPerSecond;
    };
    static const Level levels[] = {{"3.1", 3600, 108000}, {"3.2", 5120, 216000},
                                   {"4.0", 8192, 245760}, {"4.2", 8704, 522240},
                                   {"5.0", 22080, 589824}, {"5.1", 36864, 983040},
                                   {"5.2", 36864, 2073600}};
    // Counts 16x16 macroblocks, rounding up: 1920x1080 is 120 by 68, or 8160. At 30 fps that
    // exceeds 3.1 and 3.2 but fits 4.0 (8160 <= 8192 and 244800 <= 245760), the first level whose
    // frame and per-second limits both hold.
    const qint64 mbs = qint64((size.width() + 15) / 16) * ((size.height() + 15) / 16);
    for (const Level &l : levels)
        if (mbs <= l.frameMbs && mbs * fps <= l.mbsPerSecond)
            return QString::fromLatin1(l.name);
    // Sizes beyond every level fall back to the highest one: 4096x2304 at 60 fps makes 2211840
    // macroblocks a second, which is over 5.2's limit.
    return QStringLiteral("5.2");
}

VideoExport::VideoExport(QObject *parent) : QObject(parent)
{
    // The program ending mid-export (its close button) leaves no temporary video.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { cancel(); });
}

// Destroying a running export kills its processes and removes the temporary video without emitting
// finished().
VideoExport::~VideoExport()
{
    if (running_) {
        killAll();
        if (!tempOut_.isEmpty())
            QFile::remove(tempOut_);
    }
}

void VideoExport::start(const VideoOptions &options)
{
    // Resets every per-run field, so one object can export again after finished().
    options_ = options;
    running_ = true;
    cancelled_ = false;
    done_ = 0;
    totalFrames_ = 0;
    durationMs_ = 0;
    tempOut_.clear();
    renderErr_.clear();
    encoderErr_.clear();

    // Every failure below returns through fail(), whose finished() is queued, so the caller's
    // connections still receive it.
    if (const QString problem = CheckVideoOptions(options_); !problem.isEmpty())
        return fail(problem);
    if (!options_.date.isValid())
        options_.date = QDate::currentDate();
    // Only an absent seed is replaced, so a given seed of 0 is kept; the random seed mixes the
    // clock with the process id.
    if (!options_.seed)
        options_.seed = quint32(QDateTime::currentMSecsSinceEpoch() ^ QCoreApplication::applicationPid());
    if (options_.program.isEmpty())
        options_.program = QCoreApplication::applicationFilePath();

    ffmpeg_ = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg_.isEmpty())
        return fail(QStringLiteral("ffmpeg is not installed; install it (on Debian: apt install ffmpeg) "
                                   "and export again"));
    const QFileInfo outInfo(options_.out);
    if (!outInfo.absoluteDir().exists())
        return fail(QStringLiteral("the folder %1 does not exist")
                        .arg(QDir::toNativeSeparators(outInfo.absolutePath())));
    // CheckOutputFile's verdict is checked again just before the rename in processEnded.
    if (const auto allowed = CheckOutputFile(options_.out); !allowed)
        return fail(allowed.error());

    if (!options_.music.isEmpty()) {
        const QFileInfo m(options_.music);
        if (!m.isFile() || !m.isReadable())
            return fail(QStringLiteral("cannot read the music file %1").arg(options_.music));
        // A quick try before the long render: can ffmpeg play its first seconds?
        // (A look at the file's kind is not enough: ffmpeg takes random bytes or
        // zeros named .mp3 for sound it then cannot play.)
        QProcess probe;
        probe.setStandardInputFile(QProcess::nullDevice());
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.start(ffmpeg_, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                              QStringLiteral("-i"), m.absoluteFilePath(), QStringLiteral("-map"),
                              QStringLiteral("0:a:0"), QStringLiteral("-t"), QStringLiteral("2"),
                              QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        // Blocks the calling thread for up to 30 s. A probe that has not ended by then is killed
        // and the song is kept; only a finished run that reports an error refuses the song.
        const bool finished = probe.waitForFinished(30000);
        if (!finished)
            probe.kill();
        if (finished && (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0))
            return fail(SongProblem(m.fileName()));
        musicPath_ = m.absoluteFilePath();
    }

    if (!options_.picture.isEmpty()) {
        if (const auto picture = PrepareOwnPicture(options_.picture); !picture)
            return fail(picture.error().en);
    }

    scratch_ = std::make_unique<ScratchFolder>();
    if (!scratch_->isValid())
        return fail(QStringLiteral("cannot create a temporary folder"));
    // The texts go to a file in the scratch folder, which both the measuring run and the rendering
    // run read through --texts.
    QFile texts(scratch_->filePath(QStringLiteral("texts.json")));
    if (!texts.open(QIODevice::WriteOnly) || texts.write(TextsToJson(options_.texts)) < 0 || !texts.flush())
        return fail(QStringLiteral("cannot write a temporary file"));
    texts.close();
    // Without a song from the sender, the embedded music is written out so that ffmpeg can read it
    // from a path.
    if (options_.music.isEmpty()) {
        QFile music(scratch_->filePath(QStringLiteral("music.mp3")));
        const QByteArray bytes = QByteArray::fromStdString(show::EmbeddedMusic());
        if (!music.open(QIODevice::WriteOnly) || music.write(bytes) != bytes.size() || !music.flush())
            return fail(QStringLiteral("cannot write a temporary file"));
        musicPath_ = music.fileName();
    }

    // First the show's length, from a run without pictures (a few seconds).
    measure_ = new QProcess(this);
    measure_->setChildProcessModifier(PrepareChild);
    connect(measure_, &QProcess::finished, this, &VideoExport::measured);
    // A process that fails to start never emits finished, so this handler is the only way that
    // case ends the export.
    connect(measure_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            fail(QStringLiteral("cannot start %1").arg(options_.program));
    });
    measure_->start(options_.program,
                    {QString::fromLatin1(kVideoRenderCommand), QStringLiteral("--measure"),
                     QStringLiteral("--run-dir"), scratch_->path(),
                     QStringLiteral("--texts"), texts.fileName(), QStringLiteral("--size"),
                     QStringLiteral("%1x%2").arg(options_.size.width()).arg(options_.size.height()),
                     QStringLiteral("--date"), options_.date.toString(Qt::ISODate), QStringLiteral("--seed"),
                     QString::number(*options_.seed)});
    clock_.start();
    // A total of 0 announces the measuring phase, before the frame count is known.
    emit progress(0, 0, -1);
}

void VideoExport::measured()
{
    // Ignores a late call after fail() or finish() has already ended the run.
    if (!measure_ || !running_)
        return;
    const QByteArray out = measure_->readAllStandardOutput();
    const QByteArray err = measure_->readAllStandardError();
    const bool ok = measure_->exitStatus() == QProcess::NormalExit && measure_->exitCode() == 0;
    measure_->deleteLater();
    measure_ = nullptr;
    // Expects, for example, "duration 95000 music 12000" in milliseconds; the music start may be
    // negative, which startRender handles.
    static const QRegularExpression line(QStringLiteral("duration (\\d+) music (-?\\d+)"));
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(out));
    if (!ok || !m.hasMatch())
        return fail(QStringLiteral("the show could not be rendered: %1").arg(LastLine(err)));
    durationMs_ = m.captured(1).toLongLong();
    musicAtMs_ = m.captured(2).toLongLong();
    // A stopAtMs of 0 or less leaves the full length.
    if (options_.stopAtMs > 0)
        durationMs_ = qMin(durationMs_, options_.stopAtMs);
    startRender();
}

void VideoExport::startRender()
{
    // Rounds up to whole frames: 95000 ms at 30 fps gives 2850 frames, and 95001 ms gives 2851.
    totalFrames_ = int((durationMs_ * options_.fps + 999) / 1000);
    const QFileInfo outInfo(options_.out);
    // What an export killed in this folder left behind goes first; a temporary
    // video still being written is locked by its export and stays.
    RemoveAbandoned(outInfo.absolutePath(), IsPartName, false);
    {
        // The temporary file takes its unique name now; ffmpeg fills it.
        QTemporaryFile temp(outInfo.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(outInfo.fileName())));
        // The file is kept after the object ends, so the name stays reserved; the block closes the
        // file before ffmpeg, started with -y, writes it.
        temp.setAutoRemove(false);
        if (!temp.open())
            return fail(QStringLiteral("cannot write in the folder %1: %2")
                            .arg(QDir::toNativeSeparators(outInfo.absolutePath()), temp.errorString()));
        tempOut_ = temp.fileName();
    }
    // Held until the rename or fail(), both of which release it.
    tempOutLock_ = std::make_unique<InUseLock>(tempOut_);
    // A temporary file is private to its owner; the video gets the usual rights.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(tempOut_).constData(), 0666 & ~mask);

    // The music starts where the show starts it and loops to the end, fading out.
    qint64 musicAt = musicAtMs_;
    // Music that would start less than a second before the end, or that has no start (negative),
    // starts with the video instead.
    if (musicAt < 0 || musicAt + 1000 > durationMs_)
        musicAt = 0;
    const qint64 musicLength = durationMs_ - musicAt;
    // The fade lasts 3 s, or half the music when that is shorter: a duration of 95000 with music
    // at 12000 gives 83000 ms of music, fading from 80.000 for 3.000 s.
    const qint64 fade = qMin(kFadeMs, musicLength / 2);
    // The song is converted to 48 kHz stereo, cut to that length with its timestamps restarted,
    // faded, delayed by musicAt milliseconds, and padded with silence to the video's length;
    // -stream_loop -1 below repeats a short song to fill it.
    const QString audio =
        QStringLiteral("[1:a:0]aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo,"
                       "atrim=end=%1,asetpts=N/SR/TB,afade=t=out:st=%2:d=%3,adelay=delays=%4:all=1,"
                       "apad=whole_dur=%5[a]")
            .arg(Seconds(musicLength), Seconds(musicLength - fade), Seconds(fade))
            .arg(musicAt)
            .arg(Seconds(durationMs_));
    const QString size = QStringLiteral("%1x%2").arg(options_.size.width()).arg(options_.size.height());
    const QString level = H264Level(options_.size, options_.fps);
    // Peak rates within what the level allows, so that phones play every part.
    const int maxRate = level < QLatin1String("3.2") ? 14000 : level < QLatin1String("4.2") ? 20000 : 40000;
    // The raw frame format, size and rate given here must match what the renderer writes, which is
    // why both processes take the same size and fps.
    const QStringList encodeArgs = {
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostats"), QStringLiteral("-y"),
        // Few raw frames queued: each is megabytes.
        QStringLiteral("-thread_queue_size"), QStringLiteral("4"),
        QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-video_size"), size, QStringLiteral("-framerate"), QString::number(options_.fps),
        QStringLiteral("-i"), QStringLiteral("pipe:0"),
        QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"), musicPath_,
        QStringLiteral("-filter_complex"), audio,
        QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("[a]"),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
        QStringLiteral("-crf"), QStringLiteral("20"), QStringLiteral("-profile:v"), QStringLiteral("high"),
        // Two frame threads keep both cores busy beside the renderer (sliced threads
        // left a core idle: 0.71x the show's length at 1080p against 0.44x), and a
        // short look-ahead keeps x264 to a few frames in memory (the whole export
        // stays under 400 MB at 1080p).
        QStringLiteral("-x264-params"), QStringLiteral("threads=2:rc-lookahead=5"),
        QStringLiteral("-level:v"), level, QStringLiteral("-maxrate"), QStringLiteral("%1k").arg(maxRate),
        QStringLiteral("-bufsize"), QStringLiteral("%1k").arg(maxRate * 5 / 4),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-color_range"), QStringLiteral("tv"), QStringLiteral("-colorspace"), QStringLiteral("smpte170m"),
        QStringLiteral("-color_primaries"), QStringLiteral("smpte170m"), QStringLiteral("-color_trc"),
        QStringLiteral("smpte170m"),
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("160k"),
        QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-f"), QStringLiteral("mp4"),
        tempOut_};
    // --frames makes the renderer stop after exactly the counted frames, which the progress
    // percentage is measured against.
    QStringList renderArgs = {
        QString::fromLatin1(kVideoRenderCommand), QStringLiteral("--run-dir"), scratch_->path(),
        QStringLiteral("--texts"),
        scratch_->filePath(QStringLiteral("texts.json")), QStringLiteral("--size"), size,
        QStringLiteral("--fps"), QString::number(options_.fps), QStringLiteral("--date"),
        options_.date.toString(Qt::ISODate), QStringLiteral("--seed"), QString::number(*options_.seed),
        QStringLiteral("--frames"), QString::number(totalFrames_)};
    if (!options_.picture.isEmpty())
        renderArgs << QStringLiteral("--picture") << QFileInfo(options_.picture).absoluteFilePath();

    render_ = new QProcess(this);
    encoder_ = new QProcess(this);
    render_->setChildProcessModifier(PrepareChild);
    encoder_->setChildProcessModifier(PrepareChild);
    // The renderer's standard output feeds ffmpeg's standard input directly; ffmpeg writes only
    // the file, so its own standard output is discarded.
    render_->setStandardOutputProcess(encoder_);
    encoder_->setStandardOutputFile(QProcess::nullDevice());
    for (QProcess *p : {render_.data(), encoder_.data()}) {
        // Both processes report here, and processEnded waits until the second one has stopped.
        connect(p, &QProcess::finished, this, &VideoExport::processEnded);
        connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                fail(QStringLiteral("cannot start the video encoder (ffmpeg) or the renderer"));
        });
    }
    connect(render_, &QProcess::readyReadStandardError, this, &VideoExport::readRenderOutput);
    connect(encoder_, &QProcess::readyReadStandardError, this,
            [this] { AppendCapped(&encoderErr_, encoder_->readAllStandardError()); });
    // Restarted so that the time estimate leaves out the measuring run.
    clock_.start();
    render_->start(options_.program, renderArgs);
    encoder_->start(ffmpeg_, encodeArgs);
    emit progress(0, totalFrames_, -1);
}

void VideoExport::readRenderOutput()
{
    if (!render_)
        return;
    const QByteArray more = render_->readAllStandardError();
    AppendCapped(&renderErr_, more);
    // Only the newest count in the chunk matters: "frame 120\nframe 121\n" gives 121, and counts
    // not above done_ are ignored.
    const qsizetype at = more.lastIndexOf("frame ");
    if (at < 0)
        return;
    const qsizetype end = more.indexOf('\n', at);
    const int done = more.mid(at + 6, end < 0 ? -1 : end - at - 6).trimmed().toInt();
    if (done <= done_)
        return;
    done_ = done;
    // The seconds left are the average time per frame so far times the frames left: 600 frames in
    // 40000 ms with 2850 in all gives 150.
    const double perFrame = double(clock_.elapsed()) / done_;
    emit progress(done_, totalFrames_, int(std::lround(perFrame * (totalFrames_ - done_) / 1000.0)));
}

void VideoExport::processEnded()
{
    // Does nothing until both processes have stopped, so the verdict sees both exit states.
    if (!running_ || !render_ || !encoder_ || render_->state() != QProcess::NotRunning
        || encoder_->state() != QProcess::NotRunning)
        return;
    // Drains what each process wrote after the last read.
    readRenderOutput();
    AppendCapped(&encoderErr_, encoder_->readAllStandardError());
    const bool renderOk = render_->exitStatus() == QProcess::NormalExit && render_->exitCode() == 0;
    const bool encodeOk = encoder_->exitStatus() == QProcess::NormalExit && encoder_->exitCode() == 0;
    // An encoder failure is reported ahead of any render failure, and a full disk and the sender's
    // song get their own messages.
    if (!encodeOk) {
        const QString why = LastLine(encoderErr_);
        if (encoderErr_.contains("No space left"))
            return fail(QStringLiteral("the disk is full: not enough space for the video in %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(options_.out).absolutePath())));
        // The sender's song stopped being playable after the first seconds.
        if (!options_.music.isEmpty()
            && (encoderErr_.contains(QFile::encodeName(musicPath_)) || encoderErr_.contains("filter graph")))
            return fail(SongProblem(QFileInfo(musicPath_).fileName()));
        return fail(QStringLiteral("ffmpeg could not encode the video: %1")
                        .arg(why.isEmpty() ? QStringLiteral("it ended with an error") : why));
    }
    if (!renderOk)
        return fail(QStringLiteral("the show could not be rendered: %1").arg(LastLine(renderErr_)));
    // A successful exit is not enough on its own: the file must pass the whole-MP4 walk and reach
    // the disk. With under 4 MiB free, the failure is reported as a full disk.
    if (!WholeMp4(tempOut_) || !SyncFile(tempOut_)) {
        const QStorageInfo disk(QFileInfo(tempOut_).absolutePath());
        if (disk.bytesAvailable() < 4 * 1024 * 1024)
            return fail(QStringLiteral("the disk is full: not enough space for the video in %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(options_.out).absolutePath())));
        return fail(QStringLiteral("the video could not be written completely to %1")
                        .arg(QDir::toNativeSeparators(QFileInfo(options_.out).absolutePath())));
    }
    // Whole and complete: only now does it take the target's name (replacing an
    // older video in one step), unless something that is no file took it meanwhile.
    if (const auto allowed = CheckOutputFile(options_.out); !allowed)
        return fail(allowed.error());
    // A failed rename leaves the temporary file for fail() to delete, and the message carries the
    // system's error text.
    if (::rename(QFile::encodeName(tempOut_).constData(), QFile::encodeName(options_.out).constData()) != 0)
        return fail(QStringLiteral("cannot write %1: %2")
                        .arg(QDir::toNativeSeparators(options_.out), QString::fromLocal8Bit(std::strerror(errno))));
    // Cleared first, so that no later cleanup deletes the file that now has the target's name.
    tempOut_.clear();
    tempOutLock_.reset();
    emit progress(totalFrames_, totalFrames_, 0);
    finish(true, QString());
}

void VideoExport::cancel()
{
    if (!running_)
        return;
    // Set before fail(), so the receiver of finished() already sees cancelled() as true.
    cancelled_ = true;
    fail(QStringLiteral("the export was cancelled"));
}

void VideoExport::killAll()
{
    // Disconnecting first keeps the killed processes' finished and error signals from re-entering
    // processEnded or fail; each process gets up to 5 s to end and is then deleted from the event
    // loop.
    for (QProcess *p : {measure_.data(), render_.data(), encoder_.data()}) {
        if (!p)
            continue;
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        p->deleteLater();
    }
    measure_ = render_ = encoder_ = nullptr;
}

// Any temporary video is removed before finished(false) is queued; the video already at the
// target's name is not touched.
void VideoExport::fail(const QString &message)
{
    killAll();
    if (!tempOut_.isEmpty()) {
        QFile::remove(tempOut_);
        tempOut_.clear();
    }
    tempOutLock_.reset();
    finish(false, message);
}

void VideoExport::finish(bool ok, const QString &message)
{
    // A second call is ignored, so only the first outcome is reported.
    if (!running_)
        return;
    running_ = false;
    killAll();
    // Releases the scratch folder once no child process still reads from it.
    scratch_.reset();
    const QString path = ok ? QFileInfo(options_.out).absoluteFilePath() : QString();
    // Delivered from the event loop, so that a caller never sees it inside start().
    QMetaObject::invokeMethod(this, [this, ok, path, message] { emit finished(ok, path, message); },
                              Qt::QueuedConnection);
}

} // namespace amor
