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

namespace amor::show {

namespace {

const char kOwnName[] = "amor";

bool Exists(const QString &path)
{
    // A directory entry of that name counts, whatever it is.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// True when the file at path holds exactly `bytes` (read bounded by their size).
bool HoldsExactly(const QString &path, const QByteArray &bytes)
{
    QFileInfo info(path);
    if (!info.isFile() || info.size() != bytes.size())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(bytes.size() + 1) == bytes;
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
    if (!present || HoldsExactly(own, embedded)) {
        // Absent, or a copy an interrupted run left behind: ours to (re)write.
        plan.playPath = own;
        QSaveFile f(own);
        f.setDirectWriteFallback(false);
        if (f.open(QIODevice::WriteOnly) && f.write(embedded) == embedded.size() && f.commit()) {
            plan.ownAmor = true;
            TraceFile(trace, "write", kOwnName, embedded.size());
        } else if (present) {
            plan.ownAmor = true; // the identical leftover stays ours and plays
        }
        return plan;
    }

    // Someone else's "amor": keep it untouched and play a private copy.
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
    if (plan.ownAmor && HoldsExactly(plan.playPath, embedded) && QFile::remove(plan.playPath))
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
