// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend.h"

#include "block.h"
#include "carried.h"
#include "core/base/mediacheck.h"
#include "core/generator/messages.h"
#include "core/generator/showprogram.h"
#include "core/generator/texts.h"
#include "core/io/io.h"
#include "core/store/database.h"
#include "gb18030.h"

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
    // The empty asm marks both pointers as possibly changed, so the compiler cannot fold or reason
    // about end minus begin from what it knows of the two separate symbols.
    asm volatile("" : "+r"(begin), "+r"(end));
    return std::string_view(begin, std::size_t(end - begin));
}

// The block as built. PlaceholderOffset looks for it in the show image, and InspectShow compares
// against it to tell an unwritten program from a written one.
std::string_view PlaceholderBytes()
{
    return Blob(amor_wingen_placeholder_begin, amor_wingen_placeholder_end);
}

// Every io call in this file goes through this one conversion from a wide Windows path to
// io::Path.
io::Path PathOf(const std::wstring &path) { return io::Path(path); }

} // namespace

// --- Texts ---------------------------------------------------------------------

std::string ToUtf8(std::wstring_view text)
{
    // The reinterpret_cast below reads wchar_t storage as char16_t, which needs both to be 16 bits
    // wide, as on Windows; elsewhere the build fails instead of misreading text.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return gen::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t *>(text.data()), text.size()));
}

std::wstring FromUtf8(std::string_view utf8)
{
    // The UTF-16 code units are copied one by one into the wstring, since char16_t and wchar_t are
    // distinct types even at the same width.
    const std::u16string wide = gen::Utf8ToUtf16(utf8);
    return std::wstring(wide.begin(), wide.end());
}

gen::Texts ToCoreTexts(const Texts &texts)
{
    gen::Texts out;
    // The loop walks kTextRows, so every row id gets an entry in the result, even when its text is
    // empty.
    for (const TextRow &row : kTextRows)
        out[row.id] = ToUtf8(texts[row.id]);
    return out;
}

Texts FromCoreTexts(const gen::Texts &texts)
{
    Texts out;
    for (const TextRow &row : kTextRows)
        out[row.id] = FromUtf8(texts[row.id]);
    return out;
}

// The stored and carried form of a text is GB18030, reached through UTF-8 in both directions;
// DecodeText reverses EncodeText.
std::string EncodeText(std::wstring_view text) { return Utf8ToGb18030(ToUtf8(text)); }
std::wstring DecodeText(std::string_view bytes) { return FromUtf8(Gb18030ToUtf8(bytes)); }

std::wstring KeyOf(TextId id) { return FromUtf8(Row(id).key); }
const Texts &DefaultTexts()
{
    // The lambda runs once per process, on the first call, and later calls return the same parsed
    // texts.
    static const Texts defaults = [] {
        Texts t;
        std::string_view rest = Blob(amor_wingen_defaults_begin, amor_wingen_defaults_end);
        for (const TextRow &row : kTextRows) {
            // Each entry is a four-byte length followed by that many bytes. When the blob runs out
            // early, parsing stops and the remaining rows keep empty texts.
            if (rest.size() < 4)
                break;
            const auto *p = reinterpret_cast<const unsigned char *>(rest.data());
            // For the length bytes 0C 00 00 00, n is 12. The top byte is widened to size_t before
            // its shift because a byte of 0x80 or more shifted by 24 as an int would overflow.
            const std::size_t n = p[0] | p[1] << 8 | p[2] << 16 | std::size_t(p[3]) << 24;
            rest.remove_prefix(4);
            // A length reaching past the end of the blob stops parsing instead of reading outside
            // it.
            if (n > rest.size())
                break;
            t[row.id] = DecodeText(rest.substr(0, n));
            rest.remove_prefix(n);
        }
        return t;
    }();
    return defaults;
}


std::optional<TextFault> CheckTexts(const Texts &texts)
{
    // The check runs on the encoded GB18030 bytes, so any byte limits apply to the texts as they
    // will be stored, not to their UTF-16 length.
    const auto fault = gen::CheckTexts(gen::EncodeTexts(ToCoreTexts(texts)));
    if (!fault)
        return std::nullopt;
    // The Chinese message is turned into a wide string for the interface, while the English one
    // stays in UTF-8.
    return TextFault{fault->field, FromUtf8(gen::ChineseMessage(*fault)), gen::EnglishMessage(*fault)};
}

namespace {

std::u32string CodePoints(std::wstring_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // A high surrogate followed by a low one joins into one code point. For D83D DE00: (0x3D
        // << 10) + 0x200 + 0x10000 gives 0x1F600. A lone surrogate passes through unchanged as its
        // own value.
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
    // This is the inverse of CodePoints. For 0x1F600, subtracting 0x10000 leaves 0xF600; 0xF600 >>
    // 10 is 0x3D, giving D83D, and 0xF600 & 0x3ff is 0x200, giving DE00.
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
    // The table holds size / 8 ranges, and trailing bytes short of a whole range are ignored. An
    // empty table covers nothing.
    std::size_t lo = 0, hi = table.size() / 8;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        // The search finds the first range whose end is at least c. With ranges [10,20] and
        // [40,50]: c = 30 lands on the second range, whose start 40 is above 30, so it is
        // uncovered; c = 45 lands on the same range and is covered.
        if (at(mid * 2 + 1) < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    // When lo equals the range count, c lies past the end of every range.
    return lo < table.size() / 8 && at(lo * 2) <= c;
}

} // namespace

std::wstring UncoveredCharacters(std::wstring_view text)
{
    std::u32string seen;
    std::wstring out;
    for (const char32_t c : CodePoints(text)) {
        // Each uncovered code point is reported once, in the order it first appears. The seen
        // string is searched linearly on every step.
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
        // %04X pads to at least four hex digits, and a five-digit code point such as 1F600 still
        // fits in the 16-character buffer.
        swprintf(code, 16, L" (U+%04X)", unsigned(c));
        // Entries are joined by a single space, so two characters give "A (U+0041) B (U+0042)".
        if (!out.empty())
            out += L' ';
        out += FromCodePoint(c) + code;
    }
    return out;
}

// --- Files -----------------------------------------------------------------------

namespace {

enum class Read { Ok, Missing, NotAFile, TooLarge, Denied, IoError };

// Reads a whole regular file of at most limit bytes (the size checked before
// anything is allocated); a folder, a device or a link is NotAFile.
Read ReadBounded(const std::wstring &path, std::uint64_t limit, std::string *out)
{
    // Busy joins NoPermission as Denied, and every fault not listed here becomes IoError.
    switch (io::ReadRegularFile(PathOf(path), out, limit).fault) {
    case io::Fault::None: return Read::Ok;
    case io::Fault::NotFound: return Read::Missing;
    case io::Fault::NotRegular: return Read::NotAFile;
    case io::Fault::TooLarge: return Read::TooLarge;
    case io::Fault::NoPermission:
    case io::Fault::Busy: return Read::Denied;
    default: return Read::IoError;
    }
}


std::wstring ProgramFolder()
{
    // 32768 wide characters is the longest Windows path. On failure n is 0, the path becomes
    // empty, no slash is found, and the function returns an empty folder.
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    path.resize(n);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Whether a new file can be made in folder (tried, and removed at once).
bool FolderWritable(const std::wstring &folder)
{
    // The process id in the name keeps two processes from probing with the same file. CREATE_NEW
    // fails if the name is already taken, and FILE_FLAG_DELETE_ON_CLOSE removes the file when the
    // handle closes.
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
    // An empty program folder, or one that cannot be written, falls through to the user's
    // application data folder.
    if (!own.empty() && FolderWritable(own))
        return own;
    wchar_t data[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, data) != S_OK)
        return own;
    std::wstring folder = std::wstring(data) + L"\\Amorbox";
    // The result is ignored: a folder that already exists is equally usable.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring FullPath(const std::wstring &path)
{
    wchar_t full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
    // On failure n is 0; when the buffer is too small, n is the size it would need. In both cases
    // the given path is kept unchanged.
    return n == 0 || n >= std::size(full) ? path : std::wstring(full, n);
}

} // namespace

// --- The store ---------------------------------------------------------------------

StoreNoticeText StoreNotice(StoreProblem problem)
{
    // Each problem gets a flag, a prefix and a Chinese message. Busy is the only one whose flag is
    // false.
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
    // Reached only for a value outside the enum.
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

// Besides naming the store's main file, its presence decides in claim() between Unreadable and
// CannotCreate.
constexpr wchar_t kMainName[] = L"bak.qy";

// The same GB18030 bytes serve to set the password on a new store and to open an existing one.
std::string Password() { return EncodeText(L"松风明月"); }

// The table's fields, named by the texts' keys in the store's column order.
std::vector<std::string> FieldsInOrder()
{
    // The vector is indexed by storeColumn, so the table's field order follows the store's columns
    // rather than the order of kTextRows.
    std::vector<std::string> fields(kTextCount);
    for (const TextRow &row : kTextRows)
        fields[std::size_t(row.storeColumn)] = row.key;
    return fields;
}

// Writes the four texts into record 0.
void WriteTexts(store::Database &database, const Texts &texts)
{
    // These are the same encoded bytes CheckTexts validates. Nothing is committed here; each
    // caller commits.
    const gen::EncodedTexts encoded = gen::EncodeTexts(ToCoreTexts(texts));
    for (const TextRow &row : kTextRows)
        database.setValue(0, row.key, encoded.bytes[row.id]);
}

StoreProblem ProblemOf(store::OpenFailure failure)
{
    switch (failure) {
    case store::OpenFailure::CompanionOnly: return StoreProblem::CompanionOnly;
    case store::OpenFailure::Unreadable: return StoreProblem::Unreadable;
    // Missing can only reach this point after open() has already tried to create the store, so it
    // means the store could not be made.
    case store::OpenFailure::Missing: return StoreProblem::CannotCreate;
    case store::OpenFailure::Damaged:
    // Damaged and Failed, including a failure value the open left unset, both map to Damaged.
    case store::OpenFailure::Failed: break;
    }
    return StoreProblem::Damaged;
}

} // namespace

// The folder's lock (held from claim() to the end) and the open database.
struct Store::Impl {
    // Members are destroyed in reverse order, so the database is closed while the lock is still
    // held.
    std::unique_ptr<io::FolderLock> lock;
    std::unique_ptr<store::Database> database;
};

// An empty folder means the default store folder; any other folder is made absolute first.
Store::Store(std::wstring folder) : folder_(folder.empty() ? DefaultStoreFolder() : FullPath(folder))
{
    // Trailing separators are removed down to three characters, so "D:\shows\\" becomes "D:\shows"
    // while "C:\" stays a root.
    while (folder_.size() > 3 && (folder_.back() == L'\\' || folder_.back() == L'/'))
        folder_.pop_back();
}

Store::~Store() { delete impl_; }

std::optional<StoreProblem> Store::claim()
{
    // Once claimed, the lock is kept until the Store is destroyed, so repeated calls succeed
    // without trying again.
    if (impl_)
        return std::nullopt;
    // One generator per store folder: the core's folder lock, which every open of
    // the store needs. It is taken without waiting, in this process as in another.
    io::Error error;
    std::unique_ptr<io::FolderLock> lock = io::FolderLock::TryAcquire(PathOf(folder_), &error);
    if (!lock) {
        switch (error.fault) {
        case io::Fault::Busy: return StoreProblem::Busy;
        case io::Fault::NoPermission:
        case io::Fault::ReadOnly:
            // A folder that may not be written: the saved texts, when there are
            // any, cannot be used; none can be made.
            return io::EntryExists(PathOf(folder_) / kMainName) ? StoreProblem::Unreadable : StoreProblem::CannotCreate;
        default: return StoreProblem::CannotCreate;
        }
    }
    impl_ = new Impl{std::move(lock), nullptr};
    return std::nullopt;
}

std::optional<StoreProblem> Store::open()
{
    // Opening is idempotent; claim() is a precondition and is taken here if it is not already
    // held.
    if (open_)
        return std::nullopt;
    if (auto problem = claim())
        return problem;
    const io::Path main = PathOf(folder_) / kMainName;
    const std::string password = Password();
    // Preset to Failed, so a failure the open does not report maps to Damaged.
    store::OpenFailure failure = store::OpenFailure::Failed;
    std::unique_ptr<store::Database> database = store::Database::open(main, password, *impl_->lock, &failure);
    // Only a missing store is created. Every other failure returns with the files left untouched.
    if (!database && failure == store::OpenFailure::Missing) {
        // A new store: the table, its password, one record holding the defaults.
        // Whether it was written whole, the open below tells.
        if (auto fresh = store::Database::create(main, FieldsInOrder(), *impl_->lock)) {
            fresh->setPassword(password);
            fresh->appendRecord();
            WriteTexts(*fresh, DefaultTexts());
            (void)fresh->commit();
            fresh->close();
        }
        // The commit result above is not checked, because this second open shows whether the new
        // store is usable.
        database = store::Database::open(main, password, *impl_->lock, &failure);
    }
    // Files that do not open are left exactly as they are.
    if (!database)
        return ProblemOf(failure);
    // An empty table gets one record, so texts() and save() can always address record 0.
    if (database->recordCount() == 0) {
        database->appendRecord();
        (void)database->commit();
    }
    impl_->database = std::move(database);
    open_ = true;
    return std::nullopt;
}

Texts Store::texts() const
{
    Texts t;
    // Before open() succeeds, every text comes back empty.
    if (!open_)
        return t;
    for (const TextRow &row : kTextRows) {
        const std::string value = impl_->database->value(0, row.key);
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
    store::Database &database = *impl_->database;
    // This keeps record 0 in place before the texts are written to it.
    if (database.recordCount() == 0)
        database.appendRecord();
    WriteTexts(database, texts);
    // A CommitError converts to true only on failure; its description goes to the caller.
    if (const store::CommitError failed = database.commit()) {
        if (why)
            *why = failed.describe();
        return false;
    }
    return true;
}

// --- Generation --------------------------------------------------------------------

std::wstring DesktopFolderText()
{
    wchar_t path[MAX_PATH];
    // If the desktop cannot be found, the user profile folder is used instead. If neither is
    // found, the empty result makes GenerateShow fail with NoFolder.
    if (SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK
        || !path[0]) {
        if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK || !path[0])
            return {};
    }
    std::wstring text(path);
    // The trailing backslash lets GenerateShow append the program file name directly.
    if (text.back() != L'\\')
        text += L'\\';
    return text;
}

std::wstring CorrectFolderText(const std::wstring &text)
{
    if (text.empty() || text.back() == L'\\' || text.back() == L'/')
        return text;
    // A backslash is added only when the text names an entry that exists. EntryExists does not
    // check whether that entry is a folder.
    return io::EntryExists(PathOf(text)) ? text + L'\\' : text;
}

// A view over the embedded bytes; GenerateShow and InspectShow use it without copying the image.
std::string_view CarriedShowImage() { return Blob(amor_wingen_show_begin, amor_wingen_show_end); }

std::int64_t PlaceholderOffset()
{
    static const std::int64_t offset = [] {
        const std::string_view placeholder = PlaceholderBytes();
        // The offset is computed once. It is -1 when the placeholder is not kBlockSize long or has
        // no unique offset in the image.
        if (placeholder.size() != std::size_t(kBlockSize))
            return std::int64_t(-1);
        const auto at = gen::UniquePlaceholderOffset(CarriedShowImage(), placeholder);
        return at ? std::int64_t(*at) : std::int64_t(-1);
    }();
    return offset;
}

namespace {

std::string FromHex(std::string_view hex)
{
    // OR-ing with 0x20 lowers a letter, so 'F' and 'f' both give 15, and "4f" becomes the byte
    // 0x4F. There is no validation, and an odd last character is dropped.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    return out;
}

} // namespace

std::string_view ShowSerifFace()
{
    static const std::string_view face = [] {
        const std::string head = FromHex(AMOR_SHOW_FACE_HEAD), sha256 = FromHex(AMOR_SHOW_FACE_SHA256);
        const std::size_t size = AMOR_SHOW_FACE_SIZE;
        const std::string_view image = CarriedShowImage();
        // sodium_init must succeed before hashing. A missing head or a digest of the wrong length
        // gives an empty face.
        if (head.empty() || sha256.size() != crypto_hash_sha256_BYTES || sodium_init() < 0)
            return std::string_view();
        // Every occurrence of the head is tried, as long as size bytes fit from that point; the
        // first span whose SHA-256 matches is the face. Because find only returns offsets within
        // the image, the subtraction cannot underflow.
        for (std::size_t at = image.find(head); at != std::string_view::npos && size <= image.size() - at;
             at = image.find(head, at + 1)) {
            unsigned char digest[crypto_hash_sha256_BYTES];
            crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(image.data() + at), size);
            if (std::memcmp(digest, sha256.data(), sizeof digest) == 0)
                return image.substr(at, size);
        }
        return std::string_view();
    }();
    return face;
}

namespace {

// Whether name is one of the temporaries a writer of target leaves beside it:
// ".<target>.<six letters or digits>" (this writer's) or "<target>.<digits>.tmp"
// (earlier versions').
bool IsTemporaryOf(const std::wstring &name, const std::wstring &target)
{
    auto alnum = [](std::wstring_view s) {
        return !s.empty() && s.find_first_not_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                                 == std::wstring_view::npos;
    };
    const std::wstring_view n = name;
    const std::wstring dotted = L"." + target + L".";
    // For target "a.exe", ".a.exe.X1b2C3" matches: exactly six characters, all letters or digits.
    if (n.size() == dotted.size() + 6 && n.substr(0, dotted.size()) == dotted)
        return alnum(n.substr(dotted.size()));
    const std::wstring prefix = target + L".";
    // For target "a.exe", "a.exe.123.tmp" matches. "a.exe.tmp" does not: the length test requires
    // at least one digit between the prefix and ".tmp".
    if (n.size() > prefix.size() + 4 && n.substr(0, prefix.size()) == prefix && n.substr(n.size() - 4) == L".tmp") {
        const std::wstring_view digits = n.substr(prefix.size(), n.size() - prefix.size() - 4);
        return digits.find_first_not_of(L"0123456789") == std::wstring_view::npos;
    }
    return false;
}

// Removes the temporaries that generations killed midway left beside path. One
// still being written is open without sharing, and stays.
void RemoveAbandonedTemporaries(const std::wstring &path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    // The folder keeps its trailing separator, so file names can be appended to it directly.
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    const std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    WIN32_FIND_DATAW fd;
    // The pattern "*name.*" catches both temporary forms, and IsTemporaryOf then filters the
    // results exactly.
    HANDLE h = FindFirstFileW((folder + L"*" + name + L".*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryOf(fd.cFileName, name))
            DeleteFileW((folder + fd.cFileName).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

void Fail(Generated &g, const gen::Failure &failure)
{
    g.ok = false;
    // Both reasons are filled, so the caller can show either language.
    g.reasonZh = L"原因: " + FromUtf8(gen::ChineseMessage(failure));
    g.reasonEn = gen::EnglishMessage(failure);
}

} // namespace

Generated GenerateShow(const Texts &texts, const std::function<std::wstring()> &folderText,
                       const std::function<void()> &pump, std::string_view ownArea)
{
    Generated g;
    // The texts go through the codec once: checked and built from the same bytes.
    // The program is written as pieces (the image before the block, the block, the
    // rest, the own media), so the carried image itself is never copied.
    const std::int64_t at = PlaceholderOffset();
    // The program is built before folderText is called, so a build failure returns before any
    // folder is asked for. A missing offset is passed on as npos for BuildShowProgram to judge.
    gen::ShowProgram program;
    if (const gen::Failure failure =
            gen::BuildShowProgram(gen::EncodeTexts(ToCoreTexts(texts)), CarriedShowImage(),
                                  at < 0 ? std::string_view::npos : std::size_t(at), ownArea, &program, pump)) {
        Fail(g, failure);
        return g;
    }
    const std::wstring folder = folderText();
    if (folder.empty()) {
        Fail(g, gen::Failure{.code = gen::GenerateError::NoFolder});
        return g;
    }
    // folderText is expected to end in a separator, as DesktopFolderText and CorrectFolderText
    // produce.
    const std::wstring path = folder + kProgramFileName;
    g.path = path;
    // Leftovers from earlier runs are cleared before this write adds a temporary of its own.
    RemoveAbandonedTemporaries(path);
    const auto pieces = program.pieces();
    if (const io::Error error = io::WriteFileAtomically(PathOf(path), pieces, true)) {
        // The failure carries the program's size and the target path; only a plain WriteFailed
        // adds the system's message.
        gen::Failure failure{.code = gen::FromIoFault(error.fault), .bytes = program.size(), .path = ToUtf8(path)};
        if (failure.code == gen::GenerateError::WriteFailed)
            failure.reason = io::SystemMessage(error.systemCode);
        Fail(g, failure);
        return g;
    }
    g.ok = true;
    return g;
}

// --- The sender's own picture and song ---------------------------------------------

namespace {

constexpr int kOwnPictureMaxWidth = 2560;
// Integer division gives a whole number of MiB for the messages.
constexpr int kLimitMb = int(mediacheck::kMaxFileBytes / (1024 * 1024));

// The choice file sits beside the saved texts in the store folder.
std::wstring ChoiceFile(const std::wstring &storeFolder) { return storeFolder + L"\\ownmedia.ini"; }

MediaRefusal Refusal(const std::wstring &zh, const std::string &en) { return MediaRefusal{zh, en}; }

// The file's bytes when it is a readable regular file of at most 20 MB.
std::optional<MediaRefusal> ReadSmallFile(const std::wstring &path, const std::wstring &what, const std::string &whatEn,
                                          std::string *bytes)
{
    const std::string p = ToUtf8(path);
    const std::wstring mb = std::to_wstring(kLimitMb);
    // Denied and IoError share a single message; only Ok continues.
    switch (ReadBounded(path, mediacheck::kMaxFileBytes, bytes)) {
    case Read::Ok: break;
    case Read::Missing: return Refusal(L"找不到" + what + L"文件: " + path, "no " + whatEn + " file " + p);
    case Read::TooLarge:
        return Refusal(what + L"文件太大了, 最大 " + mb + L" MB: " + path,
                       "the " + whatEn + " " + p + " is too large (at most " + std::to_string(kLimitMb) + " MB)");
    case Read::NotAFile: return Refusal(what + L"必须是一个文件: " + path, "the " + whatEn + " must be a file: " + p);
    case Read::Denied:
    case Read::IoError: return Refusal(L"无法读取" + what + L"文件: " + path, "cannot read " + p);
    }
    // A readable but empty file is refused as well.
    if (bytes->empty())
        return Refusal(what + L"文件是空的: " + path, "the " + whatEn + " " + p + " is empty");
    return std::nullopt;
}

template <typename T> struct Com {
    // The destructor releases once. operator& hands out &p without releasing what p holds, so each
    // Com in this file is filled at most once.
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
    // The stream is filled straight into p, because SHCreateMemStream returns it rather than
    // writing to an out-parameter.
    in.p = SHCreateMemStream(reinterpret_cast<const BYTE *>(bytes.data()), UINT(bytes.size()));
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    if (!in.p || FAILED(factory->CreateDecoderFromStream(in.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder))
        || FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&w, &h)) || w == 0)
        return false;
    // For 4000×3000, sw is 2560 and sh is 3000 × 2560 / 4000 = 1920. The 64-bit product avoids
    // overflow, and the max keeps a very wide, thin picture at least one pixel high. A picture
    // already within the width keeps its size.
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
        // ImageQuality 0.9 is the JPEG quality of 90. The result of Write is not checked.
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
    // The stream's size comes from Stat; it is then rewound and read back whole, and the call
    // succeeds only if every byte arrives.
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
    // ProbePicture must report a complete picture with positive dimensions, or it is refused
    // before any decoding.
    if (!info.complete || info.width <= 0 || info.height <= 0)
        return Refusal(L"图片文件不完整或已损坏 (JPEG 或 PNG, 最大 " + mb + L" MB): " + path,
                       "the picture " + p + " is cut short or damaged (a whole JPEG or PNG of at most " + mbEn
                           + " MB is needed)");
    e->kind = carried::Kind::Picture;
    const bool png = info.format == mediacheck::PictureFormat::Png;
    e->format = png ? carried::Format::Png : carried::Format::Jpeg;
    // A picture within the width that the check accepts is carried byte for byte. Any other
    // picture, even a narrow one, is re-encoded through ScaleDown.
    if (info.width <= kOwnPictureMaxWidth && mediacheck::PictureAcceptable(info)) {
        e->bytes = std::move(bytes);
        return std::nullopt;
    }
    std::string scaled;
    // The scaled result must also fit the size limit.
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
    // Only files that ProbeMp3 accepts as MP3 are carried, and their bytes are kept unchanged.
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
    // A missing store folder, or a choice file that is absent, unreadable or over 64 KiB, gives an
    // empty choice.
    if (storeFolder.empty() || ReadBounded(ChoiceFile(storeFolder), 1 << 16, &bytes) != Read::Ok)
        return choice;
    bool inOwn = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // The last line sets end to the size, so start passes the size and the loop ends.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A section header switches parsing on only for exactly "[own]"; every other section's
        // lines are skipped.
        if (!line.empty() && line[0] == '[') {
            inOwn = line == "[own]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inOwn || eq == std::string::npos)
            continue;
        // Keys and values are not trimmed, and a later line for the same key overwrites an earlier
        // one.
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
    // Always written whole: both keys, even when empty, with CRLF line ends that the loader
    // strips.
    const std::string text = "[own]\r\npicture=" + ToUtf8(choice.picture) + "\r\nmusic=" + ToUtf8(choice.music) + "\r\n";
    const std::string_view pieces[] = {text};
    // An io::Error converts to true on failure, so the result is true when the write worked.
    return !io::WriteFileAtomically(PathOf(ChoiceFile(storeFolder)), pieces, false);
}

std::optional<MediaRefusal> PrepareOwnArea(const OwnMediaChoice &choice, std::string *area)
{
    carried::Media media;
    // The picture comes before the music. The first refusal returns with area untouched.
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
    // With nothing chosen, the area is left empty.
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
        // This gives lines such as "carried: picture, png, 1234 bytes, CRC-32 0a1b2c3d", cut off
        // at 159 characters.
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
    // The limit allows the image plus up to 64 MiB of own media after it.
    const Read r = ReadBounded(path, image.size() + (64 << 20), &bytes);
    if (r != Read::Ok) {
        *why = "cannot read " + ToUtf8(path);
        return false;
    }
    const std::size_t a = std::size_t(at);
    // Every byte outside the text block must equal the carried image: [0, a) and [a + kBlockSize,
    // image size). The at < 0 test comes first, so a is used only when it is valid.
    if (at < 0 || bytes.size() < image.size() || image.substr(0, a) != std::string_view(bytes).substr(0, a)
        || image.substr(a + kBlockSize) != std::string_view(bytes).substr(a + kBlockSize, image.size() - a - kBlockSize)) {
        *why = ToUtf8(path) + " is not a show program written by this generator";
        return false;
    }
    const std::string_view block = std::string_view(bytes).substr(a, kBlockSize);
    // A block still equal to the placeholder was never written.
    if (block == PlaceholderBytes()) {
        *why = ToUtf8(path) + " holds no texts yet: it is the show program as built, not a written one";
        return false;
    }
    const std::vector<std::string> fields = block::Parse(block);
    // The block must split into exactly kTextCount fields and contain the end marker.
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
