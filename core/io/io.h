// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one place where the core touches files: whole-file reads with a size limit,
// atomic replacement, fresh files created exclusively, renames, removals, folder
// syncs and a folder lock, with one typed error for every failure. One
// implementation per system (io_posix.cpp, io_win32.cpp); both refuse to read or
// write through a link and never wait on a FIFO or device.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace amor::io {

enum class Fault {
    None,
    NotFound,      // the file or a folder on its path does not exist
    NoPermission,  // access denied
    DiskFull,      // ENOSPC / EDQUOT / ERROR_DISK_FULL / ERROR_HANDLE_DISK_FULL
    NotRegular,    // a folder, device, FIFO or socket stands where a regular file is wanted
    Busy,          // locked by another process (folder lock, sharing violation)
    ReadOnly,      // read-only file system / medium
    TooLarge,      // bigger than the caller's limit
    Other,
};

struct Error {
    Fault fault = Fault::None;
    int systemCode = 0;     // errno or GetLastError()
    std::string path;       // UTF-8
    explicit operator bool() const { return fault != Fault::None; }
};

using Path = std::filesystem::path;   // wide on Windows, so every Unicode name works

// A fault's name in English ("not found", "disk full", ...), for logs and messages.
const char *FaultName(Fault fault);
// The system's own words for systemCode (strerror / FormatMessage), in UTF-8.
std::string SystemMessage(int systemCode);
// A path as UTF-8 text.
std::string PathText(const Path &path);

// The fault a system error code stands for (errno here, GetLastError() on Windows).
Fault FaultOf(int systemCode);

// Pieces written one after another into a fresh temporary beside `path`
// (".<name>.XXXXXX", created exclusively and locked while it is written), flushed
// (fsync / FlushFileBuffers), renamed over `path` (rename / MoveFileExW
// REPLACE_EXISTING|WRITE_THROUGH), folder synced where the system has that. A link
// at `path` is replaced, never written through; a folder, device, FIFO or socket
// at `path` is refused (NotRegular) and left alone. A failure leaves the old entry
// as it was and removes the temporary. `executable`: mode 0755 instead of 0644
// (nothing on Windows).
Error WriteFileAtomically(const Path &path, std::span<const std::string_view> pieces, bool executable);

// Whether a new file may take the name `path`: nothing there (or a path that cannot
// be looked at, which the write itself then reports), a regular file or a link give
// no error; anything else gives NotRegular.
Error CheckOutputFile(const Path &path);

// What stands at `path` (the entry itself, a link not followed).
enum class EntryKind { Missing, Regular, Link, Folder, Device, Fifo, Socket, Other };
EntryKind KindOf(const Path &path);

// Reads a whole regular file of at most `limit` bytes (TooLarge beyond it, checked
// before anything is allocated). A link is not followed (NotRegular where the
// system allows telling), a FIFO or device is not waited on (NotRegular).
Error ReadRegularFile(const Path &path, std::string *bytes, std::uint64_t limit);

// Whether an entry of that name exists, whatever it is (a dangling link too).
bool EntryExists(const Path &path);

// Removes the entry at path (a link itself, never its target). Nothing there is
// no error.
Error RemoveEntry(const Path &path);

// Moves `from` onto `to`, replacing what `to` named, in one step.
Error Rename(const Path &from, const Path &to);

// Makes the folder's entries (creations, renames, removals) durable, where the
// system has a way to (fsync of the folder; a flush of its handle on Windows).
Error SyncFolder(const Path &folder);

// The folder resolved so that two spellings of it compare equal (absolute when it
// cannot be resolved).
Path CanonicalFolder(const Path &folder);

// A file created afresh: exclusively, so an entry already at the name (a link
// included) makes the creation fail instead of being opened. Written in any number
// of steps, then flushed to disk and closed by finish(); dropped unfinished, the
// file is closed and left as it is (the caller removes it).
class NewFile {
public:
    static std::unique_ptr<NewFile> Create(const Path &path, Error *error);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    Error write(std::string_view bytes);
    Error finish();

private:
    NewFile(Path path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    Path path_;
    std::intptr_t handle_;
};

// An operating-system lock on a folder, taken without waiting: while it is held a
// second one is refused (Busy), in another process as in this one. Released with
// the object, or when its process ends. POSIX: flock on the folder itself;
// Windows: LockFileEx on a hidden file ".amorbox.lock" in the folder, which stays
// there.
class FolderLock {
public:
    static std::unique_ptr<FolderLock> TryAcquire(const Path &folder, Error *error);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // The folder, resolved (CanonicalFolder).
    const Path &folder() const { return folder_; }
    // Whether the file at path lies directly in the locked folder.
    bool covers(const Path &path) const;

private:
    FolderLock(Path folder, std::intptr_t handle) : folder_(std::move(folder)), handle_(handle) {}
    Path folder_;
    std::intptr_t handle_;
};

} // namespace amor::io
