// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend.h"

#include "block.h"
#include "carried.h"
#include "gb18030.h"
#include "core/base/mediacheck.h"
#include "store/format.h"

#include <sodium.h>
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Carried by generator/win32/carried.S.in: the Windows show as built, its
// placeholder, and the default texts (four GB18030 texts in content-block order,
// each after its length as four little-endian bytes).
extern "C" const char amor_wingen_show_begin[], amor_wingen_show_end[];
extern "C" const char amor_wingen_placeholder_begin[], amor_wingen_placeholder_end[];
extern "C" const char amor_wingen_defaults_begin[], amor_wingen_defaults_end[];
// The code points the Windows show draws: sorted inclusive ranges, two
// little-endian four-byte numbers each.
extern "C" const char amor_wingen_coverage_begin[], amor_wingen_coverage_end[];

namespace amor::wingen {

namespace {

// Read through a barrier: the compiler may assume nothing about the blobs' bounds.
std::string_view Blob(const char *begin, const char *end)
{
    asm volatile("" : "+r"(begin), "+r"(end));
    return std::string_view(begin, std::size_t(end - begin));
}

std::string_view PlaceholderBytes()
{
    return Blob(amor_wingen_placeholder_begin, amor_wingen_placeholder_end);
}

} // namespace

// --- Texts ---------------------------------------------------------------------

std::string ToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string EncodeText(std::wstring_view text) { return Utf8ToGb18030(ToUtf8(text)); }
std::wstring DecodeText(std::string_view bytes) { return FromUtf8(Gb18030ToUtf8(bytes)); }

std::wstring KeyOf(TextId id) { return FromUtf8(Row(id).key); }

const Texts &DefaultTexts()
{
    static const Texts defaults = [] {
        Texts t;
        std::string_view rest = Blob(amor_wingen_defaults_begin, amor_wingen_defaults_end);
        for (const TextRow &row : kTextRows) {
            if (rest.size() < 4)
                break;
            const auto *p = reinterpret_cast<const unsigned char *>(rest.data());
            const std::size_t n = p[0] | p[1] << 8 | p[2] << 16 | std::size_t(p[3]) << 24;
            rest.remove_prefix(4);
            if (n > rest.size())
                break;
            t[row.id] = DecodeText(rest.substr(0, n));
            rest.remove_prefix(n);
        }
        return t;
    }();
    return defaults;
}

namespace {

bool HasLoneSurrogate(std::wstring_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    }
    return false;
}

} // namespace

std::optional<TextFault> CheckTexts(const Texts &texts)
{
    for (const TextRow &row : kTextRows) {
        const std::wstring &text = texts[row.id];
        const std::wstring key = KeyOf(row.id);
        const std::string encoded = EncodeText(text);
        if (int(encoded.size()) > row.maxBytes)
            return TextFault{row.id, key + L"过长,最大长度为1000个字",
                             "\"" + std::string(row.key) + "\" is " + std::to_string(encoded.size())
                                 + " bytes long; at most " + std::to_string(row.maxBytes) + " bytes fit."};
        // The show finds its texts by these marks: a text holding one would be cut
        // apart in the wrong places.
        if (block::ContainsControl(encoded))
            return TextFault{row.id, key + L"中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存",
                             "\"" + std::string(row.key) + "\" contains \"" + kFieldSeparator + "\" or \""
                                 + kMarkerWord + "\", which the show uses to mark its texts; please remove them."};
        // A zero ends a text for the show and the store; half a character has no
        // bytes in the codec and would be stored as a substitute.
        if (text.find(L'\0') != std::wstring::npos)
            return TextFault{row.id, key + L"中含有空字符(U+0000),请删掉后再保存",
                             "\"" + std::string(row.key)
                                 + "\" contains the character U+0000, which would cut the text short; please "
                                   "remove it."};
        if (HasLoneSurrogate(text))
            return TextFault{row.id, key + L"中含有不完整的字符(单独的代理项),请删掉后再保存",
                             "\"" + std::string(row.key)
                                 + "\" contains half of a character (a lone UTF-16 surrogate), which cannot be "
                                   "stored; please remove it."};
    }
    return std::nullopt;
}

namespace {

std::u32string CodePoints(std::wstring_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += char32_t(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring FromCodePoint(char32_t c)
{
    if (c < 0x10000)
        return std::wstring(1, wchar_t(c));
    c -= 0x10000;
    return {wchar_t(0xD800 + (c >> 10)), wchar_t(0xDC00 + (c & 0x3ff))};
}

bool Covered(char32_t c)
{
    const std::string_view table = Blob(amor_wingen_coverage_begin, amor_wingen_coverage_end);
    const auto *p = reinterpret_cast<const unsigned char *>(table.data());
    auto at = [p](std::size_t i) {
        const unsigned char *q = p + i * 4;
        return char32_t(q[0] | q[1] << 8 | q[2] << 16 | std::uint32_t(q[3]) << 24);
    };
    std::size_t lo = 0, hi = table.size() / 8;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (at(mid * 2 + 1) < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < table.size() / 8 && at(lo * 2) <= c;
}

} // namespace

std::wstring UncoveredCharacters(std::wstring_view text)
{
    std::u32string seen;
    std::wstring out;
    for (const char32_t c : CodePoints(text)) {
        if (Covered(c) || seen.find(c) != std::u32string::npos)
            continue;
        seen += c;
        out += FromCodePoint(c);
    }
    return out;
}

std::wstring DescribeCharacters(std::wstring_view chars)
{
    std::wstring out;
    for (const char32_t c : CodePoints(chars)) {
        wchar_t code[16];
        swprintf(code, 16, L" (U+%04X)", unsigned(c));
        if (!out.empty())
            out += L' ';
        out += FromCodePoint(c) + code;
    }
    return out;
}

// --- Files -----------------------------------------------------------------------

namespace {

enum class Read { Ok, Missing, Invalid, Denied, IoError };

bool Present(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The real path of an open handle, without the "\\?\" prefix, in lower case
// (empty when the system cannot tell).
std::wstring FinalPath(HANDLE h)
{
    std::wstring p(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, p.data(), DWORD(p.size()), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= p.size())
        return {};
    p.resize(n);
    if (p.rfind(L"\\\\?\\", 0) == 0)
        p.erase(0, 4);
    CharLowerBuffW(p.data(), DWORD(p.size()));
    return p;
}

// Whether an opened handle is the file of that name in its folder, and not what a
// link there leads to: under Wine a Unix link looks like a plain file to every
// other call, and is followed. The folder itself may be reached through links (a
// Wine user's Desktop is one).
bool LeadsTo(HANDLE h, const std::wstring &path)
{
    wchar_t full[MAX_PATH * 4];
    const DWORD m = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
    if (m == 0 || m >= std::size(full))
        return true;
    const std::wstring fullPath(full, m);
    const std::size_t slash = fullPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return true;
    HANDLE dir = CreateFileW(fullPath.substr(0, slash + 1).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return true;
    std::wstring folderReal = FinalPath(dir);
    CloseHandle(dir);
    const std::wstring real = FinalPath(h);
    if (folderReal.empty() || real.empty())
        return true; // the system cannot tell: trust the name
    if (folderReal.back() != L'\\')
        folderReal += L'\\';
    std::wstring name = fullPath.substr(slash + 1);
    CharLowerBuffW(name.data(), DWORD(name.size()));
    return real == folderReal + name;
}

// Reads a whole regular file of at most maxSize bytes (the size checked before
// anything is allocated); a folder, a device or a link reads as Invalid.
Read ReadBounded(const std::wstring &path, std::int64_t maxSize, std::string *out)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Read::Missing
               : e == ERROR_ACCESS_DENIED                             ? Read::Denied
                                                                      : Read::IoError;
    }
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return Read::Invalid;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Read::Missing
               : e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ? Read::Denied
                                                                          : Read::IoError;
    }
    LARGE_INTEGER size{};
    if (GetFileType(h) != FILE_TYPE_DISK || !LeadsTo(h, path) || !GetFileSizeEx(h, &size)
        || size.QuadPart > maxSize) {
        CloseHandle(h);
        return Read::Invalid;
    }
    std::string buf(std::size_t(size.QuadPart), '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        DWORD n = 0;
        if (!ReadFile(h, buf.data() + got, DWORD(buf.size() - got), &n, nullptr)) {
            CloseHandle(h);
            return Read::IoError;
        }
        if (n == 0)
            break;
        got += n;
    }
    CloseHandle(h);
    buf.resize(got);
    *out = std::move(buf);
    return Read::Ok;
}

bool RemoveIfThere(const std::wstring &path)
{
    if (DeleteFileW(path.c_str()))
        return true;
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

// Writes a new file at path (created afresh: whatever was there is removed
// first, and a name that reappears makes the write fail) and flushes it.
bool WriteFlushed(const std::wstring &path, std::string_view bytes, DWORD *error)
{
    if (!RemoveIfThere(path)) {
        *error = GetLastError();
        return false;
    }
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        DWORD n = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 24));
        ok = WriteFile(h, bytes.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    ok = ok && FlushFileBuffers(h);
    if (!ok)
        *error = GetLastError();
    CloseHandle(h);
    if (!ok)
        DeleteFileW(path.c_str());
    return ok;
}

// The folder's entries to disk (a rename is not flushed by itself).
void SyncFolder(const std::wstring &folder)
{
    HANDLE h = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    FlushFileBuffers(h);
    CloseHandle(h);
}

bool Rename(const std::wstring &from, const std::wstring &to)
{
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::wstring ProgramFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(n);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Whether a new file can be made in folder (tried, and removed at once).
bool FolderWritable(const std::wstring &folder)
{
    const std::wstring probe = folder + L"\\.amorbox-probe-" + std::to_wstring(GetCurrentProcessId());
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

// The program's own folder when it can write there (a portable copy), else the
// user's application data folder.
std::wstring DefaultStoreFolder()
{
    const std::wstring own = ProgramFolder();
    if (!own.empty() && FolderWritable(own))
        return own;
    wchar_t data[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, data) != S_OK)
        return own;
    std::wstring folder = std::wstring(data) + L"\\Amorbox";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring FullPath(const std::wstring &path)
{
    wchar_t full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
    return n == 0 || n >= std::size(full) ? path : std::wstring(full, n);
}

} // namespace

// --- The store ---------------------------------------------------------------------

StoreNoticeText StoreNotice(StoreProblem problem)
{
    switch (problem) {
    case StoreProblem::Busy:
        return {false, L"提示:", L"告白宝盒已经在运行了,请先关闭正在运行的那一个,不要同时打开两个"};
    case StoreProblem::Damaged:
        return {true, L"错误:", L"程序运行目录下以bak开头的文件已损坏,请将其删除所有以bak开头后再运行本程序"};
    case StoreProblem::Unreadable:
        return {true, L"错误:",
                L"没有权限读取程序运行目录下以bak开头的文件,请检查这些文件及文件夹的权限后再运行本程序"};
    case StoreProblem::CompanionOnly:
        return {true, L"错误:",
                L"程序运行目录下只有bak.EDT,缺少bak.qy,保存的文字无法读出。请放回bak.qy后再运行本程序"};
    case StoreProblem::CannotCreate:
        return {true, L"错误:",
                L"无法在程序运行目录下创建以bak开头的配置文件,请检查该文件夹是否可写后再运行本程序"};
    }
    return {};
}

std::string StoreProblemMessage(StoreProblem problem, const std::wstring &folder)
{
    const std::string where = ToUtf8(folder);
    switch (problem) {
    case StoreProblem::Busy:
        return "another Amorbox generator is running with the saved texts in " + where + "; close it first";
    case StoreProblem::Damaged:
        return "the saved texts in " + where
               + " are damaged (bak.qy, bak.EDT); delete the files starting with \"bak\" there to start again "
                 "with the default texts";
    case StoreProblem::Unreadable:
        return "the saved texts in " + where
               + " cannot be read: permission denied (check the permissions of bak.qy, bak.EDT and the folder)";
    case StoreProblem::CompanionOnly:
        return where
               + " holds bak.EDT but no bak.qy: the saved texts cannot be read without bak.qy; put bak.qy back "
                 "(bak.EDT was left as it is)";
    case StoreProblem::CannotCreate:
        return "cannot create the saved texts in " + where + "; check that the folder is writable";
    }
    return where;
}

namespace {

constexpr wchar_t kMainName[] = L"bak.qy";
constexpr wchar_t kCompanionName[] = L"bak.EDT";

std::string Password() { return EncodeText(L"松风明月"); }

// The table's fields, named by the texts' keys in the store's column order.
std::vector<std::string> FieldsInOrder()
{
    std::vector<std::string> fields(kTextCount);
    for (const TextRow &row : kTextRows)
        fields[std::size_t(row.storeColumn)] = row.key;
    return fields;
}

} // namespace

struct Store::Impl {
    std::wstring main, companion;
    store::Contents contents;
    std::string password;
    store::Salt salt{};
    store::KdfParams kdf;
    store::Key key;
    bool keyReady = false;
    std::uint64_t generation = 0;

    int column(const std::string &field) const
    {
        for (std::size_t i = 0; i < contents.fields.size(); ++i)
            if (contents.fields[i] == field)
                return int(i);
        return -1;
    }

    void setPassword(const std::string &p)
    {
        (void)sodium_init(); // the random salt needs it (the key derivation calls it too)
        password = p;
        randombytes_buf(salt.data(), salt.size());
        kdf = store::KdfParams{};
        keyReady = false;
    }

    void setTexts(const Texts &texts)
    {
        if (contents.records.empty())
            contents.records.emplace_back(contents.fields.size());
        for (const TextRow &row : kTextRows)
            if (const int c = column(row.key); c >= 0)
                contents.records[0][std::size_t(c)] = EncodeText(texts[row.id]);
    }

    // Writes the pair: the new files beside the old ones, flushed, moved into
    // place companion first and main file last, so that an interrupted commit
    // leaves the old or the new pair for the next open.
    bool commit(std::string *why)
    {
        if (!keyReady)
            keyReady = store::DeriveKey(password, salt, kdf, &key);
        if (!keyReady)
            return (why && (*why = "key derivation failed", true)), false;
        const store::SealedPair pair = store::SealPair(contents, key, salt, kdf, generation + 1);
        const std::wstring mainNew = main + L".new", compNew = companion + L".new";
        const std::wstring folder = main.substr(0, main.find_last_of(L'\\'));
        DWORD error = 0;
        auto failed = [&](const std::string &what) {
            RemoveIfThere(compNew);
            RemoveIfThere(mainNew);
            if (why)
                *why = "cannot write " + what + " (error " + std::to_string(error ? error : GetLastError()) + ")";
            return false;
        };
        if (!WriteFlushed(compNew, pair.companion, &error))
            return failed(ToUtf8(compNew));
        if (!WriteFlushed(mainNew, pair.main, &error))
            return failed(ToUtf8(mainNew));
        SyncFolder(folder);
        if (!Rename(compNew, companion))
            return failed(ToUtf8(companion));
        SyncFolder(folder);
        if (!Rename(mainNew, main)) {
            if (why)
                *why = "cannot replace " + ToUtf8(main) + " (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        ++generation;
        SyncFolder(folder);
        return true;
    }
};

Store::Store(std::wstring folder) : folder_(folder.empty() ? DefaultStoreFolder() : FullPath(folder))
{
    while (folder_.size() > 3 && (folder_.back() == L'\\' || folder_.back() == L'/'))
        folder_.pop_back();
}

Store::~Store()
{
    delete impl_;
    if (mutex_)
        CloseHandle(HANDLE(mutex_));
}

std::optional<StoreProblem> Store::claim()
{
    if (mutex_)
        return std::nullopt;
    if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_ACCESS_DENIED ? StoreProblem::Unreadable : StoreProblem::CannotCreate;
    // One generator per store folder: a named object of this session, named after
    // the folder (case folded, as the file system compares names).
    std::wstring name = FullPath(folder_);
    CharUpperBuffW(name.data(), DWORD(name.size()));
    std::uint64_t hash = 1469598103934665603ull;
    for (wchar_t c : name)
        hash = (hash ^ std::uint16_t(c)) * 1099511628211ull;
    wchar_t mutexName[64];
    swprintf(mutexName, 64, L"Local\\Amorbox-store-%016llx", static_cast<unsigned long long>(hash));
    HANDLE m = CreateMutexW(nullptr, TRUE, mutexName);
    if (!m)
        return StoreProblem::Busy;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(m);
        return StoreProblem::Busy;
    }
    mutex_ = m;
    return std::nullopt;
}

std::optional<StoreProblem> Store::open()
{
    if (open_)
        return std::nullopt;
    if (auto problem = claim())
        return problem;
    auto impl = std::make_unique<Impl>();
    impl->main = folder_ + L"\\" + kMainName;
    impl->companion = folder_ + L"\\" + kCompanionName;
    impl->password = Password();
    const std::wstring mainNew = impl->main + L".new", compNew = impl->companion + L".new";

    // One derivation per salt: the new and the old pair may share it.
    store::Salt lastSalt{};
    store::KdfParams lastKdf{0, 0};
    store::Key lastKey;
    bool haveKey = false;
    const std::string password = impl->password;
    store::KeyDeriver derive = [&](const store::Salt &salt, const store::KdfParams &kdf, store::Key *key) {
        if (!haveKey || salt != lastSalt || kdf.opsLimit != lastKdf.opsLimit || kdf.memLimitKiB != lastKdf.memLimitKiB) {
            if (!store::DeriveKey(password, salt, kdf, &lastKey))
                return false;
            lastSalt = salt;
            lastKdf = kdf;
            haveKey = true;
        }
        *key = lastKey;
        return true;
    };
    auto adopt = [&](store::Contents c, const store::MainInfo &info, const store::Key &key) {
        impl->contents = std::move(c);
        impl->salt = info.salt;
        impl->kdf = info.kdf;
        impl->key = key;
        impl->keyReady = true;
        impl->generation = info.generation;
        if (impl->contents.records.empty()) {
            impl->contents.records.emplace_back(impl->contents.fields.size());
            impl->commit(nullptr);
        }
        impl_ = impl.release();
        open_ = true;
        return std::nullopt;
    };
    auto openPair = [&](const std::string &mainBytes, const std::wstring &companion, store::Contents *c,
                        store::MainInfo *info, store::Key *key) {
        std::string compBytes;
        return ReadBounded(companion, store::kMaxCompanionFileSize, &compBytes) == Read::Ok
               && store::OpenPair(mainBytes, compBytes, derive, c, info, key) == store::ReadError::None;
    };
    const std::wstring folder = folder_;

    for (int attempt = 0; attempt < 2; ++attempt) {
        // 1. A new pair that was written whole wins: finish moving it into place.
        std::string mainNewBytes;
        if (ReadBounded(mainNew, store::kMaxMainFileSize, &mainNewBytes) == Read::Ok) {
            for (const std::wstring &candidate : {compNew, impl->companion}) {
                store::Contents c;
                store::MainInfo info;
                store::Key key;
                if (!openPair(mainNewBytes, candidate, &c, &info, &key))
                    continue;
                if (candidate == compNew && !Rename(compNew, impl->companion))
                    return StoreProblem::Damaged;
                if (!Rename(mainNew, impl->main))
                    return StoreProblem::Damaged;
                RemoveIfThere(compNew);
                SyncFolder(folder);
                return adopt(std::move(c), info, key);
            }
        }
        // 2. Otherwise the current pair.
        std::string mainBytes, compBytes;
        switch (ReadBounded(impl->main, store::kMaxMainFileSize, &mainBytes)) {
        case Read::Ok: break;
        case Read::Missing: {
            if (Present(impl->companion))
                return StoreProblem::CompanionOnly;
            if (attempt > 0)
                return StoreProblem::CannotCreate;
            // A new store: the table, its password, one record holding the
            // defaults. Whether it was written whole, the next round tells.
            Impl fresh;
            fresh.main = impl->main;
            fresh.companion = impl->companion;
            fresh.contents.fields = FieldsInOrder();
            fresh.setPassword(impl->password);
            fresh.setTexts(DefaultTexts());
            fresh.commit(nullptr);
            continue;
        }
        case Read::Invalid: return StoreProblem::Damaged;
        case Read::Denied: return StoreProblem::Unreadable;
        case Read::IoError: return StoreProblem::Damaged;
        }
        store::Contents c;
        store::MainInfo info;
        store::Key key;
        switch (ReadBounded(impl->companion, store::kMaxCompanionFileSize, &compBytes)) {
        case Read::Ok: break;
        case Read::Missing:
        case Read::Invalid: compBytes.clear(); break; // the pending companion may still match
        case Read::Denied: return StoreProblem::Unreadable;
        case Read::IoError: return StoreProblem::Damaged;
        }
        if (compBytes.empty() || store::OpenPair(mainBytes, compBytes, derive, &c, &info, &key) != store::ReadError::None) {
            // The new main file moved in before the new companion.
            if (!openPair(mainBytes, compNew, &c, &info, &key))
                return StoreProblem::Damaged;
            if (!Rename(compNew, impl->companion))
                return StoreProblem::Damaged;
            SyncFolder(folder);
        }
        // Leftovers of a commit that never got its new pair written whole.
        if (Present(mainNew) || Present(compNew)) {
            RemoveIfThere(mainNew);
            RemoveIfThere(compNew);
            SyncFolder(folder);
        }
        return adopt(std::move(c), info, key);
    }
    return StoreProblem::CannotCreate;
}

Texts Store::texts() const
{
    Texts t;
    if (!open_ || impl_->contents.records.empty())
        return t;
    for (const TextRow &row : kTextRows) {
        const int c = impl_->column(row.key);
        if (c < 0)
            continue;
        const std::string &value = impl_->contents.records[0][std::size_t(c)];
        // A stored value is text up to its first zero byte.
        t[row.id] = DecodeText(std::string_view(value).substr(0, value.find('\0')));
    }
    return t;
}

bool Store::save(const Texts &texts, std::string *why)
{
    if (!open_) {
        if (why)
            *why = "the settings store is not open";
        return false;
    }
    impl_->setTexts(texts);
    return impl_->commit(why);
}

// --- Generation --------------------------------------------------------------------

std::wstring DesktopFolderText()
{
    wchar_t path[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK
        || !path[0]) {
        if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK || !path[0])
            return {};
    }
    std::wstring text(path);
    if (text.back() != L'\\')
        text += L'\\';
    return text;
}

std::wstring CorrectFolderText(const std::wstring &text)
{
    if (text.empty() || text.back() == L'\\' || text.back() == L'/')
        return text;
    return Present(text) ? text + L'\\' : text;
}

std::string_view CarriedShowImage() { return Blob(amor_wingen_show_begin, amor_wingen_show_end); }

std::int64_t PlaceholderOffset()
{
    static const std::int64_t offset = [] {
        const std::string_view image = CarriedShowImage();
        const std::string_view placeholder = PlaceholderBytes();
        if (placeholder.size() != std::size_t(kBlockSize))
            return std::int64_t(-1);
        const std::size_t first = image.find(placeholder);
        if (first == std::string_view::npos || image.find(placeholder, first + 1) != std::string_view::npos)
            return std::int64_t(-1);
        return std::int64_t(first);
    }();
    return offset;
}

namespace {

void Why(Generated &g, const std::wstring &zh, const std::string &en)
{
    g.ok = false;
    g.reasonZh = zh;
    g.reasonEn = en;
}

// Removes the temporary files "<path>.<digits>.tmp" that generations killed
// midway left beside path.
void RemoveAbandonedTemporaries(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    const std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L".*.tmp").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring found = fd.cFileName;
        if (found.size() <= name.size() + 5 || found.compare(0, name.size() + 1, name + L".") != 0
            || found.compare(found.size() - 4, 4, L".tmp") != 0 || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        const std::wstring digits = found.substr(name.size() + 1, found.size() - name.size() - 5);
        if (digits.find_first_not_of(L"0123456789") == std::wstring::npos)
            DeleteFileW((folder + found).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

void WhyWrite(Generated &g, DWORD error, const std::wstring &path)
{
    const std::string where = ToUtf8(path);
    switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY:
        return Why(g, L"原因: 文件夹不存在", "cannot write " + where + ": the folder does not exist");
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Why(g, L"原因: 没有权限写入这个文件夹", "cannot write " + where + ": permission denied");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Why(g, L"原因: 磁盘已满", "cannot write " + where + ": the disk is full");
    default:
        return Why(g, L"原因: 写入失败 (错误代码 " + std::to_wstring(error) + L")",
                   "cannot write " + where + " (error " + std::to_string(error) + ")");
    }
}

} // namespace

Generated GenerateShow(const Texts &texts, const std::function<std::wstring()> &folderText,
                       const std::function<void()> &pump, std::string_view ownArea)
{
    Generated g;
    if (const auto fault = CheckTexts(texts)) {
        Why(g, L"原因: " + fault->chinese, fault->english);
        return g;
    }
    BlockTexts encoded;
    for (const TextRow &row : kTextRows)
        encoded[row.id] = EncodeText(texts[row.id]);
    if (!block::Fits(encoded)) {
        Why(g, L"原因: 文字太多, 装不进告白宝盒", "the texts do not fit into the show's text block");
        return g;
    }
    const std::string block = block::Build(encoded);
    if (pump)
        pump();
    const std::int64_t at = PlaceholderOffset();
    const std::string_view image = CarriedShowImage();
    if (at < 0) {
        Why(g, L"原因: 程序里带的告白宝盒已损坏", "the carried show holds its placeholder not exactly once");
        return g;
    }
    const std::wstring path = folderText() + kProgramFileName;
    g.path = path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Why(g, L"原因: 那里已有一个名为amor.exe的文件夹", ToUtf8(path) + " is a folder");
        return g;
    }
    // A temporary file of its own beside the target, flushed, then moved over it:
    // a failed write leaves no partial file and the old one intact. What writers
    // of the same name killed midway left there goes first (one still being
    // written is open without sharing, and stays).
    RemoveAbandonedTemporaries(path);
    const std::wstring temp = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        WhyWrite(g, GetLastError(), path);
        return g;
    }
    const std::string_view pieces[] = {image.substr(0, std::size_t(at)), block,
                                       image.substr(std::size_t(at) + kBlockSize), ownArea};
    bool ok = true;
    for (std::string_view piece : pieces) {
        while (ok && !piece.empty()) {
            DWORD n = 0;
            const DWORD chunk = DWORD(std::min<std::size_t>(piece.size(), 1 << 22));
            ok = WriteFile(h, piece.data(), chunk, &n, nullptr) && n > 0;
            piece.remove_prefix(n);
        }
    }
    ok = ok && FlushFileBuffers(h);
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (ok && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        WhyWrite(g, error, path);
        return g;
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    SyncFolder(slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash + 1));
    g.ok = true;
    return g;
}

// --- The sender's own picture and song ---------------------------------------------

namespace {

constexpr int kOwnPictureMaxWidth = 2560;
constexpr int kLimitMb = int(mediacheck::kMaxFileBytes / (1024 * 1024));

std::wstring ChoiceFile(const std::wstring &storeFolder) { return storeFolder + L"\\ownmedia.ini"; }

MediaRefusal Refusal(const std::wstring &zh, const std::string &en) { return MediaRefusal{zh, en}; }

// The file's bytes when it is a readable regular file of at most 20 MB.
std::optional<MediaRefusal> ReadSmallFile(const std::wstring &path, const std::wstring &what, const std::string &whatEn,
                                          std::string *bytes)
{
    const std::string p = ToUtf8(path);
    const std::wstring mb = std::to_wstring(kLimitMb);
    switch (ReadBounded(path, std::int64_t(mediacheck::kMaxFileBytes), bytes)) {
    case Read::Ok: break;
    case Read::Missing: return Refusal(L"找不到" + what + L"文件: " + path, "no " + whatEn + " file " + p);
    case Read::Invalid: {
        const DWORD a = GetFileAttributesW(path.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY))
            return Refusal(what + L"文件太大了, 最大 " + mb + L" MB: " + path,
                           "the " + whatEn + " " + p + " is too large (at most " + std::to_string(kLimitMb) + " MB)");
        return Refusal(what + L"必须是一个文件: " + path, "the " + whatEn + " must be a file: " + p);
    }
    case Read::Denied:
    case Read::IoError: return Refusal(L"无法读取" + what + L"文件: " + path, "cannot read " + p);
    }
    if (bytes->empty())
        return Refusal(what + L"文件是空的: " + path, "the " + whatEn + " " + p + " is empty");
    return std::nullopt;
}

template <typename T> struct Com {
    T *p = nullptr;
    ~Com()
    {
        if (p)
            p->Release();
    }
    T **operator&() { return &p; }
    T *operator->() const { return p; }
};

// A picture wider than the show needs, decoded, scaled to kOwnPictureMaxWidth and
// encoded again in its own format (JPEG at quality 90). False when WIC cannot.
bool ScaleDown(const std::string &bytes, bool png, std::string *out)
{
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return false;
    Com<IStream> in;
    in.p = SHCreateMemStream(reinterpret_cast<const BYTE *>(bytes.data()), UINT(bytes.size()));
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    if (!in.p || FAILED(factory->CreateDecoderFromStream(in.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder))
        || FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&w, &h)) || w == 0)
        return false;
    const UINT sw = std::min<UINT>(w, kOwnPictureMaxWidth);
    const UINT sh = std::max<UINT>(1, UINT(std::uint64_t(h) * sw / w));
    Com<IWICBitmapScaler> scaler;
    Com<IWICFormatConverter> converter;
    if (FAILED(factory->CreateBitmapScaler(&scaler)) || FAILED(scaler->Initialize(frame.p, sw, sh, WICBitmapInterpolationModeFant))
        || FAILED(factory->CreateFormatConverter(&converter))
        || FAILED(converter->Initialize(scaler.p, png ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR,
                                        WICBitmapDitherTypeNone, nullptr, 0, WICBitmapPaletteTypeCustom)))
        return false;
    Com<IStream> outStream;
    outStream.p = SHCreateMemStream(nullptr, 0);
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> target;
    Com<IPropertyBag2> options;
    if (!outStream.p
        || FAILED(factory->CreateEncoder(png ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg, nullptr, &encoder))
        || FAILED(encoder->Initialize(outStream.p, WICBitmapEncoderNoCache))
        || FAILED(encoder->CreateNewFrame(&target, &options)))
        return false;
    if (!png) {
        PROPBAG2 option{};
        option.pstrName = const_cast<wchar_t *>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = 0.9f;
        options->Write(1, &option, &value);
    }
    WICPixelFormatGUID format = png ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    if (FAILED(target->Initialize(options.p)) || FAILED(target->SetSize(sw, sh)) || FAILED(target->SetPixelFormat(&format))
        || FAILED(target->WriteSource(converter.p, nullptr)) || FAILED(target->Commit()) || FAILED(encoder->Commit()))
        return false;
    STATSTG stat{};
    if (FAILED(outStream->Stat(&stat, STATFLAG_NONAME)))
        return false;
    out->assign(std::size_t(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER zero{};
    outStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    return SUCCEEDED(outStream->Read(out->data(), ULONG(out->size()), &got)) && got == out->size();
}

std::optional<MediaRefusal> PreparePicture(const std::wstring &path, carried::Entry *e)
{
    const std::string p = ToUtf8(path);
    const std::wstring mb = std::to_wstring(kLimitMb);
    const std::string mbEn = std::to_string(kLimitMb);
    std::string bytes;
    if (auto refused = ReadSmallFile(path, L"图片", "picture", &bytes))
        return refused;
    const mediacheck::PictureInfo info = mediacheck::ProbePicture(bytes);
    if (info.format == mediacheck::PictureFormat::None)
        return Refusal(L"图片必须是 JPEG 或 PNG 格式, 最大 " + mb + L" MB: " + path,
                       "the picture " + p + " is not a JPEG or PNG (a JPEG or PNG of at most " + mbEn + " MB is needed)");
    if (!info.complete || info.width <= 0 || info.height <= 0)
        return Refusal(L"图片文件不完整或已损坏 (JPEG 或 PNG, 最大 " + mb + L" MB): " + path,
                       "the picture " + p + " is cut short or damaged (a whole JPEG or PNG of at most " + mbEn
                           + " MB is needed)");
    e->kind = carried::Kind::Picture;
    const bool png = info.format == mediacheck::PictureFormat::Png;
    e->format = png ? carried::Format::Png : carried::Format::Jpeg;
    if (info.width <= kOwnPictureMaxWidth && mediacheck::PictureAcceptable(info)) {
        e->bytes = std::move(bytes);
        return std::nullopt;
    }
    std::string scaled;
    if (!ScaleDown(bytes, png, &scaled) || scaled.size() > mediacheck::kMaxFileBytes)
        return Refusal(L"图片无法缩小保存 (最大 " + mb + L" MB): " + path, "the picture " + p + " cannot be scaled down and saved");
    e->bytes = std::move(scaled);
    return std::nullopt;
}

std::optional<MediaRefusal> PrepareMusic(const std::wstring &path, carried::Entry *e)
{
    std::string bytes;
    if (auto refused = ReadSmallFile(path, L"歌曲", "song", &bytes))
        return refused;
    if (!mediacheck::ProbeMp3(bytes).ok)
        return Refusal(L"歌曲必须是 MP3 格式 (MPEG 音频第三层), 最大 " + std::to_wstring(kLimitMb) + L" MB: " + path,
                       "the song " + ToUtf8(path) + " is not an MP3 the show can play (MPEG audio Layer III, at most "
                           + std::to_string(kLimitMb) + " MB)");
    e->kind = carried::Kind::Music;
    e->format = carried::Format::Mp3;
    e->bytes = std::move(bytes);
    return std::nullopt;
}

} // namespace

OwnMediaChoice LoadOwnMediaChoice(const std::wstring &storeFolder)
{
    OwnMediaChoice choice;
    std::string bytes;
    if (storeFolder.empty() || ReadBounded(ChoiceFile(storeFolder), 1 << 16, &bytes) != Read::Ok)
        return choice;
    bool inOwn = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inOwn = line == "[own]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inOwn || eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        if (key == "picture")
            choice.picture = FromUtf8(line.substr(eq + 1));
        else if (key == "music")
            choice.music = FromUtf8(line.substr(eq + 1));
    }
    return choice;
}

bool SaveOwnMediaChoice(const std::wstring &storeFolder, const OwnMediaChoice &choice)
{
    if (storeFolder.empty())
        return false;
    const std::string text = "[own]\r\npicture=" + ToUtf8(choice.picture) + "\r\nmusic=" + ToUtf8(choice.music) + "\r\n";
    const std::wstring path = ChoiceFile(storeFolder), temp = path + L".new";
    DWORD error = 0;
    return WriteFlushed(temp, text, &error) && Rename(temp, path);
}

std::optional<MediaRefusal> PrepareOwnArea(const OwnMediaChoice &choice, std::string *area)
{
    carried::Media media;
    if (!choice.picture.empty()) {
        carried::Entry e;
        if (auto refused = PreparePicture(choice.picture, &e))
            return refused;
        media.entries.push_back(std::move(e));
    }
    if (!choice.music.empty()) {
        carried::Entry e;
        if (auto refused = PrepareMusic(choice.music, &e))
            return refused;
        media.entries.push_back(std::move(e));
    }
    area->clear();
    if (!media.entries.empty())
        *area = carried::Build(media);
    return std::nullopt;
}

bool DescribeOwnArea(std::string_view area, std::vector<std::string> *lines, std::string *why)
{
    const auto media = carried::Parse(area, why);
    if (!media)
        return false;
    for (const carried::Entry &e : media->entries) {
        char line[160];
        std::snprintf(line, sizeof line, "carried: %s, %s, %zu bytes, CRC-32 %08x", carried::KindName(e.kind),
                      carried::FormatName(e.format), e.bytes.size(), unsigned(e.crc));
        lines->push_back(line);
    }
    return true;
}

bool InspectShow(const std::wstring &path, Texts *texts, std::string *why, std::string *ownArea)
{
    const std::string_view image = CarriedShowImage();
    const std::int64_t at = PlaceholderOffset();
    std::string bytes;
    const Read r = ReadBounded(path, std::int64_t(image.size()) + (64 << 20), &bytes);
    if (r != Read::Ok) {
        *why = "cannot read " + ToUtf8(path);
        return false;
    }
    const std::size_t a = std::size_t(at);
    if (at < 0 || bytes.size() < image.size() || image.substr(0, a) != std::string_view(bytes).substr(0, a)
        || image.substr(a + kBlockSize) != std::string_view(bytes).substr(a + kBlockSize, image.size() - a - kBlockSize)) {
        *why = ToUtf8(path) + " is not a show program written by this generator";
        return false;
    }
    const std::string_view block = std::string_view(bytes).substr(a, kBlockSize);
    if (block == PlaceholderBytes()) {
        *why = ToUtf8(path) + " holds no texts yet: it is the show program as built, not a written one";
        return false;
    }
    const std::vector<std::string> fields = block::Parse(block);
    if (fields.size() != kTextCount || block.find(kEndMarker) == std::string_view::npos) {
        *why = ToUtf8(path) + " holds a damaged text block";
        return false;
    }
    const BlockTexts t = block::TextsOf(fields);
    for (const TextRow &row : kTextRows)
        (*texts)[row.id] = DecodeText(t[row.id]);
    if (ownArea)
        ownArea->assign(bytes, image.size());
    return true;
}

} // namespace amor::wingen
