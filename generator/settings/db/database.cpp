// SPDX-License-Identifier: GPL-3.0-or-later
#include "database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace amor::db {

namespace {

QByteArray Native(const QString &path) { return QFile::encodeName(path); }

// The folder a path lies in, resolved so that two spellings of it compare equal.
QString CanonicalFolder(const QString &folder)
{
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(folder).absoluteFilePath() : c;
}

bool LockCovers(const FolderLock &lock, const QString &mainPath)
{
    return CanonicalFolder(QFileInfo(mainPath).absolutePath()) == lock.folder();
}

enum class Read { Ok, Missing, Invalid, Denied, IoError };

// Whether a directory entry of that name exists, whatever it is (a dangling link too).
bool Present(const QString &path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

// Reads a whole regular file of at most maxSize bytes; the size is checked before
// anything is allocated. A link is not followed and a FIFO or device is not waited
// on: both read as Invalid.
Read ReadBounded(const QString &path, qint64 maxSize, QByteArray *out)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
        case ENOENT: return Read::Missing;
        case ELOOP: return Read::Invalid;
        case EACCES:
        case EPERM: return Read::Denied;
        default: return Read::IoError;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return Read::IoError;
    }
    if (!S_ISREG(st.st_mode) || st.st_size > maxSize) {
        ::close(fd);
        return Read::Invalid;
    }
    QByteArray buf(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + got, size_t(buf.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return Read::IoError;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    buf.truncate(got);
    *out = buf;
    return Read::Ok;
}

enum class Write { Ok, Failed, Stopped };

bool RemoveIfThere(const QString &path)
{
    return ::unlink(Native(path).constData()) == 0 || errno == ENOENT;
}

// Writes a new file at path and flushes it. Whatever lay at that name before is
// removed first (a link itself, never its target); the file is then created
// exclusively, so a link planted in between makes the write fail instead of
// being followed.
Write WriteSynced(const QString &path, const QByteArray &bytes, CommitStep half, CommitStep whole,
                  const std::function<bool(CommitStep)> &goOn)
{
    if (!RemoveIfThere(path))
        return Write::Failed;
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Write::Failed;
    const qsizetype mid = bytes.size() / 2;
    qsizetype done = 0;
    auto writeUpTo = [&](qsizetype end) {
        while (done < end) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(end - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    if (!writeUpTo(mid)) {
        ::close(fd);
        return Write::Failed;
    }
    if (!goOn(half)) {
        ::close(fd);
        return Write::Stopped;
    }
    if (!writeUpTo(bytes.size()) || ::fsync(fd) != 0) {
        ::close(fd);
        return Write::Failed;
    }
    if (::close(fd) != 0)
        return Write::Failed;
    return goOn(whole) ? Write::Ok : Write::Stopped;
}

bool SyncFolder(const QString &folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool Rename(const QString &from, const QString &to)
{
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

QString PendingPath(const QString &path) { return path + QStringLiteral(".new"); }

} // namespace

// --- FolderLock ---------------------------------------------------------------

Expected<std::unique_ptr<FolderLock>, FolderLock::Failure> FolderLock::tryAcquire(const QString &folder)
{
    const QString canonical = CanonicalFolder(folder);
    const int fd = ::open(Native(canonical).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Unexpected{errno == EACCES || errno == EPERM ? Failure::Denied : Failure::Failed};
    // flock locks belong to the open file description: a second process, or a
    // second lock of this process, is refused while this one is held.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const Failure why = errno == EWOULDBLOCK ? Failure::Busy : Failure::Failed;
        ::close(fd);
        return Unexpected{why};
    }
    return std::unique_ptr<FolderLock>(new FolderLock(canonical, fd));
}

FolderLock::~FolderLock()
{
    ::close(fd_); // releases the lock
}

// --- Database -------------------------------------------------------------------

QString Database::companionPath(const QString &mainPath)
{
    const QFileInfo fi(mainPath);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return fi.dir().filePath(base + QStringLiteral(".EDT"));
}

std::unique_ptr<Database> Database::create(const QString &mainPath, const QStringList &fields,
                                           const FolderLock &lock)
{
    if (!LockCovers(lock, mainPath) || fields.isEmpty() || fields.size() > kMaxFields)
        return nullptr;
    QStringList unique = fields;
    if (unique.removeDuplicates() != 0)
        return nullptr;
    for (const QString &f : fields)
        if (f.isEmpty() || f.toUtf8().size() > kMaxFieldNameBytes)
            return nullptr;
    std::unique_ptr<Database> db(new Database);
    db->path_ = QFileInfo(mainPath).absoluteFilePath();
    db->contents_.fields = fields;
    db->setPassword(QByteArray());
    db->open_ = true;
    return db;
}

Expected<std::unique_ptr<Database>, OpenFailure> Database::open(const QString &mainPath, const QByteArray &password,
                                                                const FolderLock &lock)
{
    if (!LockCovers(lock, mainPath))
        return Unexpected{OpenFailure::Failed};
    const QString main = QFileInfo(mainPath).absoluteFilePath();
    const QString comp = companionPath(main);
    const QString mainNew = PendingPath(main), compNew = PendingPath(comp);
    const QString folder = QFileInfo(main).absolutePath();

    // One derivation per salt: the new and the old pair may share it.
    Salt lastSalt{};
    KdfParams lastKdf{0, 0};
    Key lastKey;
    bool haveKey = false;
    KeyDeriver derive = [&](const Salt &salt, const KdfParams &kdf, Key *key) {
        if (!haveKey || salt != lastSalt || kdf.opsLimit != lastKdf.opsLimit
            || kdf.memLimitKiB != lastKdf.memLimitKiB) {
            if (!DeriveKey(password, salt, kdf, &lastKey))
                return false;
            lastSalt = salt;
            lastKdf = kdf;
            haveKey = true;
        }
        *key = lastKey;
        return true;
    };

    std::unique_ptr<Database> db(new Database);
    db->path_ = main;
    db->password_ = password;
    auto adopt = [&](const Contents &c, const MainInfo &info, const Key &key) {
        db->contents_ = c;
        db->salt_ = info.salt;
        db->kdf_ = info.kdf;
        db->key_ = key;
        db->keyReady_ = true;
        db->generation_ = info.generation;
        db->open_ = true;
    };
    // A main file and a companion that open together, or nothing.
    auto openPair = [&](const QByteArray &mainBytes, const QString &companion, Contents *c, MainInfo *info, Key *key) {
        QByteArray compBytes;
        return ReadBounded(companion, kMaxCompanionFileSize, &compBytes) == Read::Ok
            && OpenPair(mainBytes, compBytes, derive, c, info, key) == ReadError::None;
    };

    // 1. A new pair that was written whole wins: finish moving it into place.
    QByteArray mainNewBytes;
    if (ReadBounded(mainNew, kMaxMainFileSize, &mainNewBytes) == Read::Ok) {
        for (const QString &candidate : {compNew, comp}) {
            Contents c;
            MainInfo info;
            Key key;
            if (!openPair(mainNewBytes, candidate, &c, &info, &key))
                continue;
            if (candidate == compNew && (!Rename(compNew, comp) || !SyncFolder(folder)))
                return Unexpected{OpenFailure::Failed};
            if (!Rename(mainNew, main) || !RemoveIfThere(compNew) || !SyncFolder(folder))
                return Unexpected{OpenFailure::Failed};
            adopt(c, info, key);
            return db;
        }
    }

    // 2. Otherwise the current pair.
    QByteArray mainBytes, compBytes;
    switch (ReadBounded(main, kMaxMainFileSize, &mainBytes)) {
    case Read::Ok: break;
    case Read::Missing:
        // A companion alone holds values that cannot be read without their main
        // file: it is left for the user to decide about, never replaced.
        return Unexpected{Present(comp) ? OpenFailure::CompanionOnly : OpenFailure::Missing};
    case Read::Invalid: return Unexpected{OpenFailure::Damaged};
    case Read::Denied: return Unexpected{OpenFailure::Unreadable};
    case Read::IoError: return Unexpected{OpenFailure::Failed};
    }
    Contents c;
    MainInfo info;
    Key key;
    switch (ReadBounded(comp, kMaxCompanionFileSize, &compBytes)) {
    case Read::Ok: break;
    case Read::Missing:
    case Read::Invalid: compBytes.clear(); break; // the pending companion may still match
    case Read::Denied: return Unexpected{OpenFailure::Unreadable};
    case Read::IoError: return Unexpected{OpenFailure::Failed};
    }
    if (compBytes.isEmpty() || OpenPair(mainBytes, compBytes, derive, &c, &info, &key) != ReadError::None) {
        // A commit whose last move reached the disk before the one of the
        // companion: the new main file stands beside the old companion, and the
        // new companion still waits under its pending name.
        if (!openPair(mainBytes, compNew, &c, &info, &key))
            return Unexpected{OpenFailure::Damaged};
        if (!Rename(compNew, comp) || !SyncFolder(folder))
            return Unexpected{OpenFailure::Failed};
    }
    // Leftovers of a commit that never got its new pair written whole, whatever
    // they are (a dangling link too); a link is removed, never followed.
    if (Present(mainNew) || Present(compNew)) {
        RemoveIfThere(mainNew);
        RemoveIfThere(compNew);
        SyncFolder(folder);
    }
    adopt(c, info, key);
    return db;
}

Database::~Database() = default;

void Database::appendRecord()
{
    contents_.records.append(QList<QByteArray>(contents_.fields.size()));
}

QByteArray Database::value(int record, const QString &field) const
{
    const qsizetype f = contents_.fields.indexOf(field);
    if (record < 0 || record >= contents_.records.size() || f < 0)
        return {};
    return contents_.records[record][f];
}

bool Database::setValue(int record, const QString &field, const QByteArray &bytes)
{
    const qsizetype f = contents_.fields.indexOf(field);
    if (!open_ || record < 0 || record >= contents_.records.size() || f < 0)
        return false;
    contents_.records[record][f] = bytes;
    return true;
}

void Database::setPassword(const QByteArray &password)
{
    password_ = password;
    randombytes_buf(salt_.data(), salt_.size());
    kdf_ = KdfParams{};
    keyReady_ = false;
}

bool Database::ensureKey()
{
    if (!keyReady_)
        keyReady_ = DeriveKey(password_, salt_, kdf_, &key_);
    return keyReady_;
}

Expected<void, QString> Database::commit()
{
    if (!open_)
        return Unexpected{QStringLiteral("database not open")};
    if (!ensureKey())
        return Unexpected{QStringLiteral("key derivation failed")};
    const SealedPair pair = SealPair(contents_, key_, salt_, kdf_, generation_ + 1);
    if (pair.main.size() > kMaxMainFileSize || pair.companion.size() > kMaxCompanionFileSize)
        return Unexpected{QStringLiteral("contents too large")};

    const QString comp = companionPath(path_);
    const QString mainNew = PendingPath(path_), compNew = PendingPath(comp);
    const QString folder = QFileInfo(path_).absolutePath();
    const auto goOn = [this](CommitStep step) { return this->goOn(step); };
    // A stop asked for by the test hook behaves like a crash: nothing more is done.
    auto stopped = [&]() -> Expected<void, QString> {
        open_ = false;
        return Unexpected{QStringLiteral("stopped")};
    };
    auto writeFailed = [&](const QString &what) -> Expected<void, QString> {
        RemoveIfThere(compNew);
        RemoveIfThere(mainNew);
        return Unexpected{QStringLiteral("cannot write ") + what};
    };

    switch (WriteSynced(compNew, pair.companion, CommitStep::CompanionHalfWritten, CommitStep::CompanionWritten, goOn)) {
    case Write::Ok: break;
    case Write::Failed: return writeFailed(compNew);
    case Write::Stopped: return stopped();
    }
    switch (WriteSynced(mainNew, pair.main, CommitStep::MainHalfWritten, CommitStep::MainWritten, goOn)) {
    case Write::Ok: break;
    case Write::Failed: return writeFailed(mainNew);
    case Write::Stopped: return stopped();
    }
    if (!SyncFolder(folder))
        return writeFailed(folder);
    if (!goOn(CommitStep::FolderSynced))
        return stopped();
    // From here on the new pair is whole on disk: an open finishes the move. The
    // companion's move reaches the disk before the main file's, so the disk never
    // holds the new main file beside the old companion without the new one.
    if (!Rename(compNew, comp))
        return writeFailed(comp);
    const bool companionSynced = SyncFolder(folder);
    if (!goOn(CommitStep::CompanionReplaced))
        return stopped();
    if (!companionSynced)
        return Unexpected{QStringLiteral("cannot sync ") + folder};
    if (!Rename(mainNew, path_))
        return Unexpected{QStringLiteral("cannot replace ") + path_};
    ++generation_;
    if (!goOn(CommitStep::MainReplaced))
        return stopped();
    SyncFolder(folder);
    if (!goOn(CommitStep::Done))
        return stopped();
    return {};
}

void Database::close()
{
    open_ = false;
    contents_ = Contents{};
    password_.fill('\0');
    password_.clear();
}

} // namespace amor::db
