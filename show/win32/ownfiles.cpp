// SPDX-License-Identifier: GPL-3.0-or-later
#include "ownfiles.h"

#include "text.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace amor::win32 {

namespace {

// The real path of an open handle, without the "\\?\" prefix, lower case.
std::wstring FinalPath(HANDLE h)
{
    wchar_t buf[32768];
    // The buffer holds the longest extended path. A result of the buffer size or more means it did
    // not fit, and an empty string is returned.
    const DWORD n = GetFinalPathNameByHandleW(h, buf, DWORD(std::size(buf)), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= std::size(buf))
        return {};
    std::wstring p(buf, n);
    if (p.rfind(L"\\\\?\\", 0) == 0)
        p.erase(0, 4);
    // Lower case lets real paths be compared without regard to case.
    std::transform(p.begin(), p.end(), p.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return p;
}

std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return s;
}

bool ReadExactly(HANDLE h, std::uint64_t offset, std::string &out)
{
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
        return false;
    std::size_t done = 0;
    DWORD n = 0;
    // Reads in chunks of at most 1 MiB and stops at end of file or on failure. The result is true
    // only when the whole buffer was filled, and an empty buffer counts as filled.
    while (done < out.size()
           && ReadFile(h, out.data() + done, DWORD(std::min<std::size_t>(out.size() - done, 1 << 20)), &n, nullptr)
           && n > 0)
        done += n;
    return done == out.size();
}

} // namespace

std::optional<std::string> ReadRegularFile(const std::wstring &folder, const std::string &name, std::size_t maxBytes)
{
    const std::wstring path = folder + L"\\" + FromUtf8(name);
    // Opening the reparse point itself rather than its target lets the attribute check below see
    // links.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> bytes;
    BY_HANDLE_FILE_INFORMATION info;
    // Directories, reparse points, devices and handles that are not disk files are all refused.
    if (GetFileInformationByHandle(h, &info)
        && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        && GetFileType(h) == FILE_TYPE_DISK) {
        const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // The file opened must be the entry itself: a link elsewhere (or to
        // another name in the folder) resolves to another real path.
        HANDLE dir = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        const std::wstring folderReal = dir != INVALID_HANDLE_VALUE ? FinalPath(dir) : std::wstring();
        if (dir != INVALID_HANDLE_VALUE)
            CloseHandle(dir);
        const std::wstring real = FinalPath(h);
        // A folder whose real path is unknown makes the check fail.
        const bool same = !folderReal.empty() && real == folderReal + L"\\" + Lower(FromUtf8(name));
        // The buffer is allocated only after the size limit passes.
        if (same && size <= maxBytes) {
            std::string got(std::size_t(size), '\0');
            if (ReadExactly(h, 0, got))
                bytes = std::move(got);
        }
    }
    CloseHandle(h);
    return bytes;
}

carried::Media CarriedMediaOfFile(const std::wstring &path)
{
    // Sharing write and delete lets the file be opened while it is in use.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    LARGE_INTEGER size;
    std::optional<carried::Media> media;
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
        auto read = [h](std::uint64_t offset, std::size_t length) {
            std::string out(length, '\0');
            // A short read returns an empty string, which the loader receives in place of the
            // bytes.
            if (!ReadExactly(h, offset, out))
                out.clear();
            return out;
        };
        // An empty file is not loaded and gives a default Media.
        media = carried::Load(std::uint64_t(size.QuadPart), read);
    }
    CloseHandle(h);
    return media ? *media : carried::Media{};
}

std::wstring ProgramPath()
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        // A result equal to the buffer size means the path was cut off. For example, a
        // 300-character path fills a 260-character buffer; it is read again into 520 characters
        // and then trimmed to 300.
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

} // namespace amor::win32
