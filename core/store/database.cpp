// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/store/database.h"

#include "gb18030.h"

#include <sodium.h>

#include <algorithm>

namespace amor::store {

namespace {

enum class Read { Ok, Missing, Invalid, Denied, IoError };

// Reads a whole regular file of at most maxSize bytes (a link, FIFO or device, or
// anything bigger reads as Invalid).
Read ReadBounded(const io::Path &path, std::int64_t maxSize, Bytes *out)
{
    switch (io::ReadRegularFile(path, out, std::uint64_t(maxSize)).fault) {
    case io::Fault::None: return Read::Ok;
    case io::Fault::NotFound: return Read::Missing;
    case io::Fault::NotRegular:
    case io::Fault::TooLarge: return Read::Invalid;
    case io::Fault::NoPermission: return Read::Denied;
    default: return Read::IoError;
    }
}

bool RemoveIfThere(const io::Path &path) { return !io::RemoveEntry(path); }

enum class Write { Ok, Failed, Stopped };

// Writes a new file at path and flushes it. Whatever lay at that name before is
// removed first (a link itself, never its target); the file is then created
// exclusively, so a link planted in between makes the write fail instead of
// being followed.
Write WriteSynced(const io::Path &path, const Bytes &bytes, CommitStep half, CommitStep whole,
                  const std::function<bool(CommitStep)> &goOn, io::Error *error)
{
    if ((*error = io::RemoveEntry(path)))
        return Write::Failed;
    std::unique_ptr<io::NewFile> file = io::NewFile::Create(path, error);
    if (!file)
        return Write::Failed;
    const std::string_view all(bytes);
    const std::size_t mid = all.size() / 2;
    if ((*error = file->write(all.substr(0, mid))))
        return Write::Failed;
    if (!goOn(half))
        return Write::Stopped;
    if ((*error = file->write(all.substr(mid))) || (*error = file->finish()))
        return Write::Failed;
    return goOn(whole) ? Write::Ok : Write::Stopped;
}

} // namespace

std::string CommitError::describe() const
{
    const std::string where = io.path.empty() ? std::string() : " " + io.path;
    switch (kind) {
    case Kind::None: return {};
    case Kind::NotOpen: return "database not open";
    case Kind::KeyFailed: return "key derivation failed";
    case Kind::TooLarge: return "contents too large";
    case Kind::Stopped: return "stopped";
    case Kind::Write: return "cannot write" + where;
    case Kind::Sync: return "cannot sync" + where;
    case Kind::Replace: return "cannot replace" + where;
    }
    return "failed";
}

io::Path Database::companionPath(const io::Path &mainPath)
{
    const std::u8string name = mainPath.filename().u8string();
    const std::size_t dot = name.rfind(u8'.');
    const std::u8string base = dot != std::u8string::npos && dot > 0 ? name.substr(0, dot) : name;
    return mainPath.parent_path() / io::Path(base + u8".EDT");
}

io::Path Database::pendingPath(const io::Path &path)
{
    io::Path pending = path;
    pending += ".new";
    return pending;
}

std::unique_ptr<Database> Database::create(const io::Path &mainPath, const std::vector<std::string> &fields,
                                           const io::FolderLock &lock)
{
    if (!lock.covers(mainPath) || fields.empty() || fields.size() > std::size_t(kMaxFields))
        return nullptr;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string &f = fields[i];
        // A name the reader would refuse would make every later open fail.
        if (f.empty() || f.size() > std::size_t(kMaxFieldNameBytes) || !IsValidUtf8(f)
            || std::find(fields.begin(), fields.begin() + std::ptrdiff_t(i), f) != fields.begin() + std::ptrdiff_t(i))
            return nullptr;
    }
    std::unique_ptr<Database> db(new Database);
    std::error_code ec;
    db->path_ = std::filesystem::absolute(mainPath, ec).lexically_normal();
    db->contents_.fields = fields;
    db->setPassword({});
    db->open_ = true;
    return db;
}

std::unique_ptr<Database> Database::open(const io::Path &mainPath, std::string_view password,
                                         const io::FolderLock &lock, OpenFailure *failure)
{
    auto fail = [failure](OpenFailure why) {
        *failure = why;
        return nullptr;
    };
    if (!lock.covers(mainPath))
        return fail(OpenFailure::Failed);
    std::error_code ec;
    const io::Path main = std::filesystem::absolute(mainPath, ec).lexically_normal();
    const io::Path comp = companionPath(main);
    const io::Path mainNew = pendingPath(main), compNew = pendingPath(comp);
    const io::Path folder = main.parent_path();

    // One derivation per salt: the new and the old pair may share it.
    Salt lastSalt{};
    KdfParams lastKdf{0, 0};
    Key lastKey;
    bool haveKey = false;
    const std::string pw(password);
    KeyDeriver derive = [&](const Salt &salt, const KdfParams &kdf, Key *key) {
        if (!haveKey || salt != lastSalt || kdf.opsLimit != lastKdf.opsLimit
            || kdf.memLimitKiB != lastKdf.memLimitKiB) {
            if (!DeriveKey(pw, salt, kdf, &lastKey))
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
    db->password_ = pw;
    auto adopt = [&](Contents &&c, const MainInfo &info, const Key &key) {
        db->contents_ = std::move(c);
        db->salt_ = info.salt;
        db->kdf_ = info.kdf;
        db->key_ = key;
        db->keyReady_ = true;
        db->generation_ = info.generation;
        db->open_ = true;
    };
    // A main file and a companion that open together, or nothing.
    auto openPair = [&](const Bytes &mainBytes, const io::Path &companion, Contents *c, MainInfo *info, Key *key) {
        Bytes compBytes;
        return ReadBounded(companion, kMaxCompanionFileSize, &compBytes) == Read::Ok
            && OpenPair(mainBytes, compBytes, derive, c, info, key) == ReadError::None;
    };

    // 1. A new pair that was written whole wins: finish moving it into place.
    Bytes mainNewBytes;
    if (ReadBounded(mainNew, kMaxMainFileSize, &mainNewBytes) == Read::Ok) {
        for (const io::Path &candidate : {compNew, comp}) {
            Contents c;
            MainInfo info;
            Key key;
            if (!openPair(mainNewBytes, candidate, &c, &info, &key))
                continue;
            if (candidate == compNew && (io::Rename(compNew, comp) || io::SyncFolder(folder)))
                return fail(OpenFailure::Failed);
            if (io::Rename(mainNew, main) || !RemoveIfThere(compNew) || io::SyncFolder(folder))
                return fail(OpenFailure::Failed);
            adopt(std::move(c), info, key);
            return db;
        }
    }

    // 2. Otherwise the current pair.
    Bytes mainBytes, compBytes;
    switch (ReadBounded(main, kMaxMainFileSize, &mainBytes)) {
    case Read::Ok: break;
    case Read::Missing:
        // A companion alone holds values that cannot be read without their main
        // file: it is left for the user to decide about, never replaced.
        return fail(io::EntryExists(comp) ? OpenFailure::CompanionOnly : OpenFailure::Missing);
    case Read::Invalid: return fail(OpenFailure::Damaged);
    case Read::Denied: return fail(OpenFailure::Unreadable);
    case Read::IoError: return fail(OpenFailure::Failed);
    }
    Contents c;
    MainInfo info;
    Key key;
    switch (ReadBounded(comp, kMaxCompanionFileSize, &compBytes)) {
    case Read::Ok: break;
    case Read::Missing:
    case Read::Invalid: compBytes.clear(); break; // the pending companion may still match
    case Read::Denied: return fail(OpenFailure::Unreadable);
    case Read::IoError: return fail(OpenFailure::Failed);
    }
    if (compBytes.empty() || OpenPair(mainBytes, compBytes, derive, &c, &info, &key) != ReadError::None) {
        // A commit whose last move reached the disk before the one of the
        // companion: the new main file stands beside the old companion, and the
        // new companion still waits under its pending name.
        if (!openPair(mainBytes, compNew, &c, &info, &key))
            return fail(OpenFailure::Damaged);
        if (io::Rename(compNew, comp) || io::SyncFolder(folder))
            return fail(OpenFailure::Failed);
    }
    // Leftovers of a commit that never got its new pair written whole, whatever
    // they are (a dangling link too); a link is removed, never followed.
    if (io::EntryExists(mainNew) || io::EntryExists(compNew)) {
        RemoveIfThere(mainNew);
        RemoveIfThere(compNew);
        (void)io::SyncFolder(folder);
    }
    adopt(std::move(c), info, key);
    return db;
}

Database::~Database()
{
    sodium_memzero(password_.data(), password_.size());
}

int Database::fieldIndex(std::string_view field) const
{
    const auto it = std::find(contents_.fields.begin(), contents_.fields.end(), field);
    return it == contents_.fields.end() ? -1 : int(it - contents_.fields.begin());
}

void Database::appendRecord()
{
    contents_.records.emplace_back(contents_.fields.size());
}

Bytes Database::value(int record, std::string_view field) const
{
    const int f = fieldIndex(field);
    if (record < 0 || record >= recordCount() || f < 0)
        return {};
    return contents_.records[std::size_t(record)][std::size_t(f)];
}

bool Database::setValue(int record, std::string_view field, Bytes bytes)
{
    const int f = fieldIndex(field);
    if (!open_ || record < 0 || record >= recordCount() || f < 0)
        return false;
    contents_.records[std::size_t(record)][std::size_t(f)] = std::move(bytes);
    return true;
}

void Database::setPassword(std::string_view password)
{
    sodium_memzero(password_.data(), password_.size());
    password_.assign(password);
    if (sodium_init() < 0) {
        keyReady_ = false;
        return;
    }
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

CommitError Database::commit()
{
    using Kind = CommitError::Kind;
    if (!open_)
        return {Kind::NotOpen, {}};
    if (!ensureKey())
        return {Kind::KeyFailed, {}};
    const SealedPair pair = SealPair(contents_, key_, salt_, kdf_, generation_ + 1);
    if (std::int64_t(pair.main.size()) > kMaxMainFileSize || std::int64_t(pair.companion.size()) > kMaxCompanionFileSize)
        return {Kind::TooLarge, {}};

    const io::Path comp = companionPath(path_);
    const io::Path mainNew = pendingPath(path_), compNew = pendingPath(comp);
    const io::Path folder = path_.parent_path();
    const auto goOn = [this](CommitStep step) { return this->goOn(step); };
    // A stop asked for by the test hook behaves like a crash: nothing more is done.
    auto stopped = [&]() -> CommitError {
        open_ = false;
        return {Kind::Stopped, {}};
    };
    auto writeFailed = [&](Kind kind, io::Error error) -> CommitError {
        RemoveIfThere(compNew);
        RemoveIfThere(mainNew);
        return {kind, std::move(error)};
    };

    io::Error error;
    switch (WriteSynced(compNew, pair.companion, CommitStep::CompanionHalfWritten, CommitStep::CompanionWritten, goOn,
                        &error)) {
    case Write::Ok: break;
    case Write::Failed: return writeFailed(Kind::Write, error);
    case Write::Stopped: return stopped();
    }
    switch (WriteSynced(mainNew, pair.main, CommitStep::MainHalfWritten, CommitStep::MainWritten, goOn, &error)) {
    case Write::Ok: break;
    case Write::Failed: return writeFailed(Kind::Write, error);
    case Write::Stopped: return stopped();
    }
    if ((error = io::SyncFolder(folder)))
        return writeFailed(Kind::Sync, error);
    if (!goOn(CommitStep::FolderSynced))
        return stopped();
    // From here on the new pair is whole on disk: an open finishes the move. The
    // companion's move reaches the disk before the main file's, so the disk never
    // holds the new main file beside the old companion without the new one.
    if ((error = io::Rename(compNew, comp)))
        return writeFailed(Kind::Replace, error);
    const io::Error companionSync = io::SyncFolder(folder);
    if (!goOn(CommitStep::CompanionReplaced))
        return stopped();
    if (companionSync)
        return {Kind::Sync, companionSync};
    if ((error = io::Rename(mainNew, path_)))
        return {Kind::Replace, error};
    ++generation_;
    if (!goOn(CommitStep::MainReplaced))
        return stopped();
    (void)io::SyncFolder(folder);
    if (!goOn(CommitStep::Done))
        return stopped();
    return {};
}

void Database::close()
{
    open_ = false;
    contents_ = Contents{};
    sodium_memzero(password_.data(), password_.size());
    password_.clear();
}

} // namespace amor::store
