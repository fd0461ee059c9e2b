// SPDX-License-Identifier: GPL-3.0-or-later
// io.h on POSIX systems.
#include "io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace amor::io {

// FaultOf maps an errno value to a Fault category. 0 gives None, and any code not listed, negative
// ones included, gives Other. EDQUOT is matched only where the platform defines it.
Fault FaultOf(int code)
{
    switch (code) {
    case 0: return Fault::None;
    case ENOENT:
    case ENOTDIR: return Fault::NotFound;
    case EACCES:
    case EPERM: return Fault::NoPermission;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return Fault::DiskFull;
    case EROFS: return Fault::ReadOnly;
    // A non-blocking flock that another holder refuses reports EWOULDBLOCK, which is why this code
    // reads as Busy.
    case EWOULDBLOCK: return Fault::Busy;
    // ELOOP is what ReadRegularFile's O_NOFOLLOW open reports for a link at the path, so a link
    // read there fails as NotRegular.
    case EISDIR:
    case ELOOP:
    case ENXIO: return Fault::NotRegular;
    case EFBIG: return Fault::TooLarge;
    default: return Fault::Other;
    }
}

std::string SystemMessage(int code) { return std::strerror(code); }

namespace {

// The first overload derives the fault from an errno value. The second carries a fault chosen by
// the caller, with the code defaulting to 0, as for a NotRegular refusal.
Error Fail(const Path &path, int code) { return Error{FaultOf(code), code, PathText(path)}; }
Error Fail(const Path &path, Fault fault, int code = 0) { return Error{fault, code, PathText(path)}; }

EntryKind KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::Regular;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return EntryKind::Device;
    if (S_ISFIFO(mode))
        return EntryKind::Fifo;
    if (S_ISSOCK(mode))
        return EntryKind::Socket;
    return EntryKind::Other;
}

// Loops until every byte is written. A partial write advances done, EINTR is retried, and a write
// of 0 bytes is reported as EIO so the loop cannot spin. On failure, bytes already written stay in
// the file. An empty view returns true without calling write.
bool WriteAll(int fd, std::string_view bytes, int *err)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *err = n < 0 ? errno : EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace

EntryKind KindOf(const Path &path)
{
    struct stat st {};
    // lstat does not follow a link, so a link, even a dangling one, reads as Link. Any lstat
    // failure, not only ENOENT, reads as Missing.
    if (::lstat(path.c_str(), &st) != 0)
        return EntryKind::Missing;
    return KindOfMode(st.st_mode);
}

// Accepts a missing entry, a regular file or a link, since the later rename replaces the link
// itself. Folders, devices, fifos, sockets and other kinds are refused.
Error CheckOutputFile(const Path &path)
{
    switch (KindOf(path)) {
    case EntryKind::Missing:
    case EntryKind::Regular:
    case EntryKind::Link: return {};
    default: return Fail(path, Fault::NotRegular);
    }
}

Error WriteFileAtomically(const Path &path, std::span<const std::string_view> pieces, bool executable)
{
    if (Error refused = CheckOutputFile(path))
        return refused;
    std::error_code ec;
    // Making the path absolute gives a bare name a real parent: "out.txt" run in /w becomes
    // "/w/out.txt", whose parent "/w" is used for the temporary file and the folder sync.
    const Path target = std::filesystem::absolute(path, ec);
    if (ec)
        return Fail(path, ec.value());
    const Path folder = target.parent_path();
    // A fresh name of our own beside the target: mkostemp creates it exclusively,
    // so nothing planted there (a link included) is ever opened.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // For "/w/out.txt" the template is "/w/.out.txt.XXXXXX". mkostemp rewrites the six X
    // characters inside temp, so temp later names the real temporary file.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(path, errno);
    ::flock(fd, LOCK_EX | LOCK_NB); // in use until closed: a sweeper of abandoned temporaries leaves it alone
    // Deletes the temporary file and reports err against the target path. Every caller closes fd
    // before calling it.
    auto fail = [&](int err) {
        ::unlink(temp.c_str());
        return Fail(path, err);
    };
    // mkostemp creates the file with mode 0600. The final mode is set before the rename, so the
    // file never appears under the target name with the wrong permissions.
    if (::fchmod(fd, executable ? 0755 : 0644) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    int err = 0;
    for (const std::string_view piece : pieces) {
        if (!WriteAll(fd, piece, &err)) {
            ::close(fd);
            return fail(err);
        }
    }
    // The contents are flushed before the rename, so a crash cannot leave the target name pointing
    // at a partly written file.
    if (::fsync(fd) != 0) {
        err = errno;
        ::close(fd);
        return fail(err);
    }
    // close can report a write error that was deferred, so its failure also discards the temporary
    // file.
    if (::close(fd) != 0)
        return fail(errno);
    // Looked at again just before: what took the name meanwhile is not replaced either.
    if (Error refused = CheckOutputFile(path)) {
        ::unlink(temp.c_str());
        return refused;
    }
    // rename replaces the directory entry itself: a link at path is replaced, its
    // target left alone.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(errno);
    (void)SyncFolder(folder);
    // Success is returned even if the folder sync failed, because the new name is already in
    // place.
    return {};
}

Error ReadRegularFile(const Path &path, std::string *bytes, std::uint64_t limit)
{
    // O_NOFOLLOW makes a link at the final component fail. O_NONBLOCK keeps the open of a fifo
    // from blocking before fstat rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Fail(path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(path, Fault::NotRegular);
    }
    // The size is checked before any allocation: with a 1 MiB limit, a 2 MiB file fails as
    // TooLarge without a single read.
    if (std::uint64_t(st.st_size) > limit) {
        ::close(fd);
        return Fail(path, Fault::TooLarge);
    }
    std::string buf(std::size_t(st.st_size), '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return Fail(path, err);
        }
        // The file shrank while being read. The buffer is cut to the bytes got, and growth beyond
        // st_size is never read.
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    ::close(fd);
    buf.resize(got);
    *bytes = std::move(buf);
    return {};
}

bool EntryExists(const Path &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

Error RemoveEntry(const Path &path)
{
    // A missing entry counts as removed. unlink removes a link itself, not its target.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return {};
    return Fail(path, errno);
}

Error Rename(const Path &from, const Path &to)
{
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    // The error names the destination path, not the source.
    return Fail(to, errno);
}

Error SyncFolder(const Path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(folder, errno);
    const int rc = ::fsync(fd);
    // errno is captured before close can overwrite it.
    const int err = errno;
    ::close(fd);
    return rc == 0 ? Error{} : Fail(folder, err);
}

// --- NewFile -------------------------------------------------------------------

std::unique_ptr<NewFile> NewFile::Create(const Path &path, Error *error)
{
    // O_EXCL with O_NOFOLLOW fails if anything already exists at path, a link included. The file
    // is created with mode 0600.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = Fail(path, errno);
        return nullptr;
    }
    *error = {};
    return std::unique_ptr<NewFile>(new NewFile(path, fd));
}

NewFile::~NewFile()
{
    if (handle_ >= 0)
        ::close(int(handle_));
}

Error NewFile::write(std::string_view bytes)
{
    if (handle_ < 0)
        return Fail(path_, EBADF);
    int err = 0;
    return WriteAll(int(handle_), bytes, &err) ? Error{} : Fail(path_, err);
}

Error NewFile::finish()
{
    if (handle_ < 0)
        return Fail(path_, EBADF);
    const int fd = int(handle_);
    // handle_ is cleared first, so a second finish or a later write fails with EBADF and the
    // destructor does not close fd again.
    handle_ = -1;
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return Fail(path_, err);
    }
    return ::close(fd) == 0 ? Error{} : Fail(path_, errno);
}

// --- FolderLock ----------------------------------------------------------------

std::unique_ptr<FolderLock> FolderLock::TryAcquire(const Path &folder, Error *error)
{
    // The lock is taken on the folder that CanonicalFolder returns, and the lock object keeps that
    // path.
    const Path canonical = CanonicalFolder(folder);
    const int fd = ::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = Fail(folder, errno);
        return nullptr;
    }
    // flock locks belong to the open file description: a second process, or a
    // second lock of this process, is refused while this one is held.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK, meaning another holder, becomes Busy. Any other flock failure keeps
        // its errno with Fault Other.
        const int err = errno;
        ::close(fd);
        *error = err == EWOULDBLOCK ? Fail(folder, Fault::Busy, err) : Fail(folder, Fault::Other, err);
        return nullptr;
    }
    *error = {};
    return std::unique_ptr<FolderLock>(new FolderLock(canonical, fd));
}

// TryAcquire constructs a FolderLock only with an open, locked descriptor, so this close is always
// valid.
FolderLock::~FolderLock()
{
    ::close(int(handle_)); // releases the lock
}

} // namespace amor::io
