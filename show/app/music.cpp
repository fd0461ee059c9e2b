#include "music.h"

#include "trace.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace amor::show {

namespace {

const char kOwnName[] = "amor";

bool Exists(const QString &path)
{
    // A directory entry of that name counts, whatever it is.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// True when the entry at path is itself a regular file holding exactly `bytes`.
// The entry is never followed: a link (even to a file holding those bytes), a
// folder, a FIFO or a device is someone else's and never the show's own copy. On
// POSIX the file is opened without following a link and without blocking, and its
// type is taken from the opened file, so nothing swapped in meanwhile is trusted.
bool OwnCopyHolds(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == bytes.size();
    if (same) {
        QByteArray got(bytes.size(), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < got.size()) {
            const ssize_t n = ::read(fd, got.data() + done, size_t(got.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        same = done == bytes.size() && got == bytes;
    }
    ::close(fd);
    return same;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || !info.isFile() || info.size() != bytes.size())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(bytes.size() + 1) == bytes;
#endif
}

void TraceFile(Trace *trace, const char *action, const QString &name, qint64 bytes = -1)
{
    if (!trace)
        return;
    QJsonObject o{{"action", action}, {"name", name}};
    if (bytes >= 0)
        o.insert("bytes", bytes);
    trace->event("file", o);
}

} // namespace

MusicPlan ChooseMusic(const QString &runDir, const QByteArray &embedded, Trace *trace)
{
    MusicPlan plan;
    const QDir dir(runDir);
    const QString music = dir.filePath("music");
    const QString musicMp3 = dir.filePath("music.mp3");
    if (Exists(music)) {
        plan.playPath = music;
        plan.userMusic = true;
        return plan;
    }
    if (Exists(musicMp3)) {
        plan.playPath = musicMp3;
        plan.userMusic = true;
        return plan;
    }

    const QString own = dir.filePath(kOwnName);
    const bool present = Exists(own);
    if (!present || OwnCopyHolds(own, embedded)) {
        // Absent, or a copy an interrupted run left behind (a regular file, never a
        // link): ours to (re)write.
        QSaveFile f(own);
        f.setDirectWriteFallback(false);
        if (f.open(QIODevice::WriteOnly) && f.write(embedded) == embedded.size() && f.commit()) {
            plan.playPath = own;
            plan.ownAmor = true;
            TraceFile(trace, "write", kOwnName, embedded.size());
            return plan;
        }
        if (present) {
            plan.playPath = own;
            plan.ownAmor = true; // the identical leftover stays ours and plays
            return plan;
        }
        // The run folder cannot be written (read-only media, no permission): the
        // music still plays, from a private copy.
    }

    // Someone else's "amor", or no way to write ours: keep the folder untouched and
    // play a private copy.
    QTemporaryFile tmp(QDir(QDir::tempPath()).filePath("amor-music-XXXXXX.mp3"));
    tmp.setAutoRemove(false);
    if (tmp.open() && tmp.write(embedded) == embedded.size() && tmp.flush()) {
        plan.privateCopy = tmp.fileName();
        plan.playPath = tmp.fileName();
        TraceFile(trace, "write", plan.privateCopy, embedded.size());
    } else if (tmp.fileName().size()) {
        QFile::remove(tmp.fileName());
    }
    return plan;
}

void ReleaseMusic(const MusicPlan &plan, const QByteArray &embedded, Trace *trace)
{
    if (plan.ownAmor && OwnCopyHolds(plan.playPath, embedded) && QFile::remove(plan.playPath))
        TraceFile(trace, "delete", kOwnName);
    if (!plan.privateCopy.isEmpty() && QFile::remove(plan.privateCopy))
        TraceFile(trace, "delete", plan.privateCopy);
}

namespace {

class MediaPlayer : public MusicPlayer {
public:
    MediaPlayer()
    {
        player_.setAudioOutput(&output_);
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error e, const QString &) {
                             if (e != QMediaPlayer::NoError)
                                 failed_ = true;
                         });
    }
    void play(const QString &path) override
    {
        if (path.isEmpty() || QFileInfo(path).isDir())
            return; // a folder never plays: stay silent
        failed_ = false;
        started_ = true;
        player_.setSource(QUrl::fromLocalFile(path));
        player_.setLoops(QMediaPlayer::Infinite);
        player_.play();
    }
    void stop() override
    {
        // After an error the player is left alone: stopping it then blocks.
        if (started_ && !failed_)
            player_.stop();
        started_ = false;
    }

private:
    QAudioOutput output_;
    QMediaPlayer player_;
    bool failed_ = false;
    bool started_ = false;
};

class SilentPlayer : public MusicPlayer {
public:
    void play(const QString &) override {}
    void stop() override {}
};

} // namespace

std::unique_ptr<MusicPlayer> MakeMediaPlayer() { return std::make_unique<MediaPlayer>(); }
std::unique_ptr<MusicPlayer> MakeSilentPlayer() { return std::make_unique<SilentPlayer>(); }

QByteArray EmbeddedMusic()
{
    QFile f(QStringLiteral(":/show/music"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace amor::show
