// SPDX-License-Identifier: GPL-3.0-or-later
// io.h on Windows: wide paths throughout, so every Unicode name works.
#include "io.h"

#include <windows.h>

#include <cwctype>
#include <random>

namespace amor::io {

Fault FaultOf(int code)
{
    switch (DWORD(code)) {
    case ERROR_SUCCESS: return Fault::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return Fault::NotFound;
    case ERROR_ACCESS_DENIED: return Fault::NoPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Fault::DiskFull;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Fault::Busy;
    case ERROR_WRITE_PROTECT: return Fault::ReadOnly;
    case ERROR_FILE_TOO_LARGE: return Fault::TooLarge;
    default: return Fault::Other;
    }
}

std::string SystemMessage(int code)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : std::wstring(L"error ") + std::to_wstring(code);
    if (text)
        LocalFree(text);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
        w.pop_back();
    return PathText(Path(w));
}

namespace {

Error Fail(const Path &path, DWORD code) { return Error{FaultOf(int(code)), int(code), PathText(path)}; }
Error Fail(const Path &path, Fault fault, DWORD code = 0) { return Error{fault, int(code), PathText(path)}; }
Error LastError(const Path &path) { return Fail(path, GetLastError()); }

// A handle that closes itself.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle()
    {
        if (ok())
            CloseHandle(h);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

std::wstring Lower(std::wstring s)
{
    for (wchar_t &c : s)
        c = wchar_t(std::towlower(c));
    return s;
}

// The path the handle really reaches, without the "\\?\" prefix.
std::wstring FinalPath(HANDLE h)
{
    wchar_t buf[4096];
    const DWORD n = GetFinalPathNameByHandleW(h, buf, DWORD(std::size(buf)), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= std::size(buf))
        return {};
    std::wstring s(buf, n);
    if (s.rfind(L"\\\\?\\UNC\\", 0) == 0)
        s = L"\\\\" + s.substr(8);
    else if (s.rfind(L"\\\\?\\", 0) == 0)
        s = s.substr(4);
    return s;
}

// Whether an opened handle reaches the entry named by path itself and not, through
// a link, some other file. Under Wine a Unix link opens as the file it points to,
// whatever the flags; the final path tells. The folder is resolved the same way
// (through a handle of its own), so only the last step counts.
bool ReachesItself(HANDLE h, const Path &path)
{
    const std::wstring final = FinalPath(h);
    if (final.empty())
        return true; // the system cannot tell: trust the attributes
    std::error_code ec;
    const Path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return true;
    const HANDLE folder = CreateFileW(absolute.parent_path().c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return true;
    std::wstring expected = FinalPath(folder);
    CloseHandle(folder);
    if (expected.empty())
        return true;
    if (expected.back() != L'\\')
        expected += L'\\';
    expected += absolute.filename().wstring();
    return Lower(final) == Lower(expected);
}

// Opens the entry at path for looking at it (no access to its contents, shared
// with everyone), a link itself rather than its target where the system allows.
HANDLE OpenEntry(const Path &path, DWORD access)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

EntryKind KindOfHandle(HANDLE h, const Path &path)
{
    switch (GetFileType(h)) {
    case FILE_TYPE_CHAR: return EntryKind::Device;
    case FILE_TYPE_PIPE: return EntryKind::Fifo;
    case FILE_TYPE_DISK: break;
    default: return EntryKind::Other;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return EntryKind::Other;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::Link;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Folder;
    return ReachesItself(h, path) ? EntryKind::Regular : EntryKind::Link;
}

bool WriteAll(HANDLE h, std::string_view bytes, DWORD *err)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            *err = GetLastError();
            if (*err == ERROR_SUCCESS)
                *err = ERROR_WRITE_FAULT;
            return false;
        }
        done += wrote;
    }
    return true;
}

std::wstring RandomSuffix()
{
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device device;
    std::wstring s;
    for (int i = 0; i < 6; ++i)
        s += letters[device() % 62];
    return s;
}

} // namespace

EntryKind KindOf(const Path &path)
{
    const Handle h(OpenEntry(path, 0));
    if (!h.ok()) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? EntryKind::Missing : EntryKind::Other;
    }
    return KindOfHandle(h.h, path);
}

Error CheckOutputFile(const Path &path)
{
    switch (KindOf(path)) {
    case EntryKind::Missing:
    case EntryKind::Regular:
    case EntryKind::Link: return {};
    case EntryKind::Other:
        // Could not be looked at: the write itself tells why.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return {};
        [[fallthrough]];
    default: return Fail(path, Fault::NotRegular);
    }
}

Error WriteFileAtomically(const Path &path, std::span<const std::string_view> pieces, bool)
{
    if (Error refused = CheckOutputFile(path))
        return refused;
    std::error_code ec;
    const Path target = std::filesystem::absolute(path, ec);
    if (ec)
        return Fail(path, DWORD(ec.value()));
    const Path folder = target.parent_path();
    // A fresh name of our own beside the target, created exclusively (CREATE_NEW)
    // and shared with nobody while it is written.
    Path temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder / (L"." + target.filename().wstring() + L"." + RandomSuffix());
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return LastError(path);
    }
    if (h == INVALID_HANDLE_VALUE)
        return LastError(path);
    auto fail = [&](DWORD err) {
        DeleteFileW(temp.c_str());
        return Fail(path, err);
    };
    DWORD err = 0;
    for (const std::string_view piece : pieces) {
        if (!WriteAll(h, piece, &err)) {
            CloseHandle(h);
            return fail(err);
        }
    }
    if (!FlushFileBuffers(h)) {
        err = GetLastError();
        CloseHandle(h);
        return fail(err);
    }
    CloseHandle(h);
    if (Error refused = CheckOutputFile(path)) {
        DeleteFileW(temp.c_str());
        return refused;
    }
    // One rename replacing the entry: a link at path is replaced, not written through.
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    (void)SyncFolder(folder);
    return {};
}

Error ReadRegularFile(const Path &path, std::string *bytes, std::uint64_t limit)
{
    const Handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr));
    if (!h.ok())
        return LastError(path);
    if (KindOfHandle(h.h, path) != EntryKind::Regular)
        return Fail(path, Fault::NotRegular);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.h, &size))
        return LastError(path);
    if (size.QuadPart < 0 || std::uint64_t(size.QuadPart) > limit)
        return Fail(path, Fault::TooLarge);
    std::string buf(std::size_t(size.QuadPart), '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        DWORD n = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(buf.size() - got, 1u << 30));
        if (!ReadFile(h.h, buf.data() + got, chunk, &n, nullptr))
            return LastError(path);
        if (n == 0)
            break;
        got += n;
    }
    buf.resize(got);
    *bytes = std::move(buf);
    return {};
}

bool EntryExists(const Path &path)
{
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    // A dangling link has no attributes of its own through the plain call.
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

Error RemoveEntry(const Path &path)
{
    const Handle h(OpenEntry(path, DELETE));
    if (!h.ok()) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? Error{} : Fail(path, err);
    }
    // Deleting through a handle that reaches another file (a Unix link under Wine)
    // would remove that file: refused.
    if (KindOfHandle(h.h, path) == EntryKind::Link && !ReachesItself(h.h, path))
        return Fail(path, Fault::NotRegular);
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(h.h, FileDispositionInfo, &disposition, sizeof disposition))
        return LastError(path);
    return {};
}

Error Rename(const Path &from, const Path &to)
{
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return LastError(to);
}

Error SyncFolder(const Path &folder)
{
    // A folder's entries are flushed through a handle to the folder opened for
    // reading and writing.
    const Handle h(CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.ok())
        return LastError(folder);
    if (!FlushFileBuffers(h.h)) {
        const DWORD err = GetLastError();
        // Systems that cannot flush a folder (access denied or unsupported) have
        // made the renames durable by MOVEFILE_WRITE_THROUGH already.
        if (err == ERROR_ACCESS_DENIED || err == ERROR_INVALID_FUNCTION || err == ERROR_INVALID_HANDLE)
            return {};
        return Fail(folder, err);
    }
    return {};
}

// --- NewFile -------------------------------------------------------------------

std::unique_ptr<NewFile> NewFile::Create(const Path &path, Error *error)
{
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = LastError(path);
        return nullptr;
    }
    *error = {};
    return std::unique_ptr<NewFile>(new NewFile(path, reinterpret_cast<std::intptr_t>(h)));
}

NewFile::~NewFile()
{
    if (handle_ != 0)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Error NewFile::write(std::string_view bytes)
{
    if (handle_ == 0)
        return Fail(path_, ERROR_INVALID_HANDLE);
    DWORD err = 0;
    return WriteAll(reinterpret_cast<HANDLE>(handle_), bytes, &err) ? Error{} : Fail(path_, err);
}

Error NewFile::finish()
{
    if (handle_ == 0)
        return Fail(path_, ERROR_INVALID_HANDLE);
    const HANDLE h = reinterpret_cast<HANDLE>(handle_);
    handle_ = 0;
    const bool flushed = FlushFileBuffers(h);
    const DWORD err = flushed ? 0 : GetLastError();
    CloseHandle(h);
    return flushed ? Error{} : Fail(path_, err);
}

// --- FolderLock ----------------------------------------------------------------

namespace {
constexpr wchar_t kLockFileName[] = L".amorbox.lock";
}

std::unique_ptr<FolderLock> FolderLock::TryAcquire(const Path &folder, Error *error)
{
    const Path canonical = CanonicalFolder(folder);
    const DWORD attributes = GetFileAttributesW(canonical.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = LastError(folder);
        return nullptr;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = Fail(folder, Fault::NotFound, ERROR_DIRECTORY);
        return nullptr;
    }
    // Every holder opens the same hidden file, shared, and locks its first byte. The
    // file stays: removing it with its last holder would refuse, for a moment, the
    // open of whoever comes next (a file being deleted cannot be opened).
    const Path lockFile = canonical / kLockFileName;
    HANDLE h = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) // a folder we may not write to: an existing lock file still locks
        h = CreateFileW(lockFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = LastError(folder);
        return nullptr;
    }
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        *error = err == ERROR_LOCK_VIOLATION || err == ERROR_SHARING_VIOLATION || err == ERROR_IO_PENDING
                     ? Fail(folder, Fault::Busy, err)
                     : Fail(folder, Fault::Other, err);
        return nullptr;
    }
    *error = {};
    return std::unique_ptr<FolderLock>(new FolderLock(canonical, reinterpret_cast<std::intptr_t>(h)));
}

FolderLock::~FolderLock()
{
    CloseHandle(reinterpret_cast<HANDLE>(handle_)); // releases the lock
}

} // namespace amor::io
