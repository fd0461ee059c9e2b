// SPDX-License-Identifier: GPL-3.0-or-later
#include "showplatform.h"

#include "qtbridge.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QImageReader>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QSaveFile>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace amor::show {

namespace {

// Plays one file on repeat through a QMediaPlayer. It remembers whether playback started and
// whether the player has reported an error, which stop uses to decide whether to call the player.
class MediaPlayer : public MusicPlayer {
public:
    MediaPlayer()
    {
        player_.setAudioOutput(&output_);
        // The connection's context is the player itself, so the connection ends when the player is
        // destroyed. NoError is filtered out because it is no failure.
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error e, const QString &) {
                             if (e != QMediaPlayer::NoError)
                                 failed_ = true;
                         });
    }
    void play(const QString &path) override
    {
        // An empty path or a folder returns without touching the player, so whatever was playing
        // before keeps playing.
        if (path.isEmpty() || QFileInfo(path).isDir())
            return; // a folder never plays: stay silent
        // Clearing failed_ before setSource lets an error raised for this source be the one stop
        // sees.
        failed_ = false;
        started_ = true;
        player_.setSource(QUrl::fromLocalFile(path));
        // Infinite loops keep the track repeating until stop is called.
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
    // output_ is declared before player_, so the player, which points at it, is destroyed first.
    QAudioOutput output_;
    QMediaPlayer player_;
    bool failed_ = false;
    bool started_ = false;
};

// The player every QtShowPlatform is constructed with; both calls do nothing.
class SilentPlayer : public MusicPlayer {
public:
    void play(const QString &) override {}
    void stop() override {}
};

} // namespace

std::unique_ptr<MusicPlayer> MakeMediaPlayer() { return std::make_unique<MediaPlayer>(); }
std::unique_ptr<MusicPlayer> MakeSilentPlayer() { return std::make_unique<SilentPlayer>(); }

// Reads the music carried in the Qt resources. An unreadable resource gives an empty string, the
// same as empty music.
std::string EmbeddedMusic()
{
    QFile f(QStringLiteral(":/show/music"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

#ifdef Q_OS_UNIX
namespace {

// The signal handler only writes the signal's number into this pipe; the event
// loop reads it and does the rest.
int endSignalPipe[2] = {-1, -1};
// The signals that end the show; any other signal keeps its own handling.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Runs inside the signal, where only a few calls such as write are allowed. errno is saved and put
// back so the interrupted code never sees it changed. The pipe is non-blocking, so a full pipe
// drops the byte instead of stalling the handler.
void OnEndSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(endSignalPipe[1], &b, 1);
    errno = saved;
}

} // namespace

EndOnSignals::EndOnSignals(std::function<void()> ending) : ending_(std::move(ending))
{
    // If no pipe can be made, no handler is installed and the signals keep their previous
    // behaviour. The destructor then sees no notifier and does nothing.
    if (::pipe2(endSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(endSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        unsigned char b = 0;
        if (::read(endSignalPipe[0], &b, 1) != 1)
            return;
        // The notifier is disabled first, so a second signal arriving while ending_ runs is not
        // handled again.
        notifier_->setEnabled(false);
        const int sig = b;
        ending_();
        // After ending_ has run, the default action is restored and the signal is unblocked and
        // raised again, so the process dies of that signal and its parent sees it. If raise
        // returns, _exit gives 128 plus the number, 143 for SIGTERM.
        std::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        std::raise(sig);
        ::_exit(128 + sig);
    });
    struct sigaction sa {};
    sa.sa_handler = OnEndSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : kEndSignals) {
        struct sigaction old {};
        // A signal already ignored when the show starts, such as SIGHUP under nohup, stays
        // ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            ::sigaction(sig, &sa, nullptr);
    }
}

EndOnSignals::~EndOnSignals()
{
    if (!notifier_)
        return;
    for (int sig : kEndSignals) {
        struct sigaction old {};
        // Only handlers still pointing at OnEndSignal are reset, so a handler installed since by
        // other code is left alone. The handlers are reset before the pipe is closed, so a later
        // signal no longer reaches OnEndSignal.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == OnEndSignal)
            std::signal(sig, SIG_DFL);
    }
    notifier_.reset();
    ::close(endSignalPipe[0]);
    ::close(endSignalPipe[1]);
    endSignalPipe[0] = endSignalPipe[1] = -1;
}
#else
EndOnSignals::EndOnSignals(std::function<void()> ending) : ending_(std::move(ending)) {}
EndOnSignals::~EndOnSignals() = default;
#endif

void SetOwnMedia(ShowConfig &config, const carried::Media &own)
{
    // Only the kinds present are copied: a Media without a picture leaves config.ownPicture as it
    // was.
    if (const carried::Entry *picture = own.find(carried::Kind::Picture))
        config.ownPicture = picture->bytes;
    if (const carried::Entry *music = own.find(carried::Kind::Music))
        config.ownMusic = music->bytes;
}

QtShowPlatform::QtShowPlatform(QString runDir, std::optional<QSize> screen)
    : runDir_(std::move(runDir)), screen_(screen), player_(MakeSilentPlayer())
{
}

QtShowPlatform::~QtShowPlatform() = default;

std::int64_t QtShowPlatform::wallClockMs() const { return QDateTime::currentMSecsSinceEpoch(); }

Date QtShowPlatform::today() const { return FromQt(QDate::currentDate()); }

Size QtShowPlatform::screenSize() const
{
    // A fixed screen size, as a headless run gives, wins. Otherwise the primary screen's size is
    // used, and 1024x768 when there is no screen.
    if (screen_)
        return FromQt(*screen_);
    QScreen *s = QGuiApplication::primaryScreen();
    return FromQt(s ? s->size() : QSize(1024, 768));
}

Size QtShowPlatform::measureText(const TextStyle &style, const std::string &text) const
{
    return metrics_.measureText(style, text);
}

Size QtShowPlatform::pictureSize(const std::string &id) const { return metrics_.pictureSize(id); }

void QtShowPlatform::pictureUnused(const std::string &id) const { metrics_.pictureUnused(id); }

void QtShowPlatform::message(const std::string &title, const std::string &text)
{
    // A hook set on the platform takes every message instead of showMessage, which here only
    // prints to stderr.
    if (messageHook_) {
        messageHook_(ToQt(title), ToQt(text));
        return;
    }
    showMessage(ToQt(title), ToQt(text));
}

void QtShowPlatform::showMessage(const QString &title, const QString &text)
{
    std::fprintf(stderr, "message box: %s %s\n", qPrintable(title), qPrintable(text));
}

void QtShowPlatform::trimMemory()
{
    // The count records how often trimming was asked for. On glibc, malloc_trim(0) also hands
    // freed heap pages back to the system.
    ++trims_;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void QtShowPlatform::playMusic(const std::string &file, bool inRunFolder)
{
    // A run-folder name is joined to the run directory; otherwise the file string is used as a
    // path as it stands.
    player_->play(inRunFolder ? pathOf(file) : ToQt(file));
}

void QtShowPlatform::stopMusic() { player_->stop(); }

QString QtShowPlatform::pathOf(const std::string &name) const { return QDir(runDir_).filePath(ToQt(name)); }

bool QtShowPlatform::entryExists(const std::string &name) const
{
    // A directory entry of that name counts, whatever it is.
    const QString path = pathOf(name);
    // QFileInfo::exists follows links, so a link to nothing reports false; isSymLink counts it
    // anyway.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

bool QtShowPlatform::regularFileHolds(const std::string &name, const std::string &bytes) const
{
    // The entry is never followed: a link (even to a file holding those bytes), a
    // folder, a FIFO or a device is someone else's and never the show's own copy.
    // On POSIX the file is opened without following a link and without blocking,
    // and its type is taken from the opened file, so nothing swapped in meanwhile
    // is trusted.
    const QString path = pathOf(name);
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes open fail on a link, and O_NONBLOCK keeps a FIFO from holding the open
    // until a writer appears.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // The sizes are compared before reading, so a file of another length is never read.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) == bytes.size();
    if (same) {
        std::string got(bytes.size(), '\0');
        size_t done = 0;
        while (done < got.size()) {
            const ssize_t n = ::read(fd, got.data() + done, got.size() - done);
            // A read error or end of file stops the loop; done then falls short and the file
            // counts as different.
            if (n <= 0)
                break;
            done += size_t(n);
        }
        same = done == bytes.size() && got == bytes;
    }
    ::close(fd);
    return same;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || !info.isFile() || info.size() != qint64(bytes.size()))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // One byte more than expected is read, so a file that grew after its size was checked compares
    // unequal.
    return f.read(qint64(bytes.size()) + 1).toStdString() == bytes;
#endif
}

bool QtShowPlatform::writeFile(const std::string &name, const std::string &bytes)
{
    QSaveFile f(pathOf(name));
    // Without the direct-write fallback, a folder where QSaveFile cannot make its temporary file
    // fails the open instead of being written over in place. commit then renames, so the target
    // holds either the old bytes or all the new ones.
    f.setDirectWriteFallback(false);
    return f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size())
           && f.commit();
}

bool QtShowPlatform::removeFile(const std::string &name) { return QFile::remove(pathOf(name)); }

std::string QtShowPlatform::writePrivateFile(const std::string &bytes)
{
    // QTemporaryFile replaces the XXXXXX with a unique part. autoRemove is off so the file
    // outlives tmp, and the caller removes it later with removePrivateFile.
    QTemporaryFile tmp(QDir(QDir::tempPath()).filePath("amor-music-XXXXXX.mp3"));
    tmp.setAutoRemove(false);
    if (tmp.open() && tmp.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && tmp.flush())
        return tmp.fileName().toStdString();
    // On any failure a file already created is removed and an empty string returned.
    if (!tmp.fileName().isEmpty())
        QFile::remove(tmp.fileName());
    return {};
}

bool QtShowPlatform::removePrivateFile(const std::string &path) { return QFile::remove(ToQt(path)); }

std::optional<std::string> QtShowPlatform::readRegularFile(const std::string &name, std::size_t maxBytes) const
{
    // As regularFileHolds: opened without following a link and without blocking,
    // the type taken from the opened file.
    const QString path = pathOf(name);
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    // A file larger than maxBytes is refused before reading; a maxBytes of 0 still accepts an
    // empty file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= maxBytes) {
        std::string got(size_t(st.st_size), '\0');
        size_t done = 0;
        for (;;) {
            const ssize_t n = ::read(fd, got.data() + done, got.size() - done);
            // A read interrupted by a signal is retried. End of file before st_size bytes, from a
            // file that shrank, leaves done short and gives nullopt. Bytes added after fstat are
            // not read.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
            if (done == got.size())
                break;
        }
        if (done == got.size())
            bytes = std::move(got);
    }
    ::close(fd);
    return bytes;
#else
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction() || !info.isFile() || std::uint64_t(info.size()) > maxBytes)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading maxBytes + 1 tells a file that grew past the limit after the size check from one
    // that fits.
    const QByteArray b = f.read(qint64(maxBytes) + 1);
    if (std::uint64_t(b.size()) > maxBytes)
        return std::nullopt;
    return b.toStdString();
#endif
}

bool QtShowPlatform::addPicture(const std::string &id, const std::string &bytes)
{
    constexpr int kMaxKeptWidth = 4096;
    // fromRawData wraps bytes without copying, so data must not outlive this call; the buffer and
    // reader end with it.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    // The format is sniffed from the bytes themselves, and anything but JPEG or PNG is refused.
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png")
        return false;
    // The allocation limit is in megabytes: a picture whose decoded image would need more than 256
    // fails to read.
    reader.setAllocationLimit(256);
    // Kept decoded for the run: a photo larger than any screen is decoded at most
    // 4096 pixels wide (stretched over the screen it looks the same).
    const QSize natural = reader.size();
    if (natural.width() > kMaxKeptWidth)
        reader.setScaledSize(QSize(kMaxKeptWidth, qMax(1, int(qint64(natural.height()) * kMaxKeptWidth / natural.width()))));
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return false;
    // AddPicture replaces whatever the shared store held under id.
    AddPicture(id, img);
    return true;
}

std::string QtShowPlatform::decodeText(const std::string &gb18030) const
{
    // GB18030 bytes become the UTF-8 strings the core works with; encodeText goes back the other
    // way.
    QStringDecoder decoder("GB18030");
    const QString s = decoder.decode(QByteArrayView(gb18030.data(), qsizetype(gb18030.size())));
    return s.toStdString();
}

std::string QtShowPlatform::encodeText(const std::string &utf8) const
{
    QStringEncoder encoder("GB18030");
    const QByteArray b = encoder.encode(ToQt(utf8));
    return std::string(b.constData(), size_t(b.size()));
}

QImage ComposeFrame(const Scene &scene, QSize screen, const QImage *desktop)
{
    // RGB32 has no alpha and four bytes a pixel, the layout Yuv420Frame reads. The whole screen is
    // passed to paintScreen as one rectangle.
    QImage img(screen, QImage::Format_RGB32);
    QPainter p(&img);
    QtPainter painter(p, desktop);
    scene.paintScreen(painter, Rect{0, 0, screen.width(), screen.height()});
    return img;
}

} // namespace amor::show
