// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows generator's backend under Wine: the checks of the texts, the folder
// text, the store (made, saved, refused, a second user, an interrupted save
// finished or dropped) and generation. Run as
//   amor-wingen-check.exe FOLDER     (an empty scratch folder)
// Prints every failed check and exits 1 when there was one.
#include "backend.h"
#include "block.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace amor;
using namespace amor::wingen;

namespace {

int g_failures = 0;

#define CHECK(cond)                                                                                                \
    do {                                                                                                           \
        if (!(cond)) {                                                                                             \
            std::printf("FAIL line %d: %s\n", __LINE__, #cond);                                                    \
            ++g_failures;                                                                                          \
        }                                                                                                          \
    } while (0)

std::wstring Repeat(const std::wstring &s, int n)
{
    std::wstring out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string ReadAll(const std::wstring &path)
{
    std::ifstream f(std::filesystem::path(path), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteAll(const std::wstring &path, const std::string &bytes)
{
    std::ofstream f(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void CheckTextsTable()
{
    struct Case {
        const char *name;
        Texts texts;
        bool passes;
        TextId id;
        std::wstring message;
    };
    const Texts ok{L"a", L"b", L"c", L"d"};
    auto with = [&](TextId id, const std::wstring &text) {
        Texts t = ok;
        t[id] = text;
        return t;
    };
    const Case cases[] = {
        {"2,000 ASCII bytes", with(TextId::Confession, std::wstring(2000, L'a')), true, TextId::Confession, L""},
        {"2,001 ASCII bytes", with(TextId::Confession, std::wstring(2001, L'a')), false, TextId::Confession,
         L"表白的话过长,最大长度为1000个字"},
        {"1,000 Chinese characters", with(TextId::Closing, Repeat(L"爱", 1000)), true, TextId::Closing, L""},
        {"1,001 Chinese characters", with(TextId::Closing, Repeat(L"爱", 1001)), false, TextId::Closing,
         L"结束语过长,最大长度为1000个字"},
        // Outside the BMP: four codec bytes each.
        {"500 four-byte characters", with(TextId::HeartWords, Repeat(L"\U00020000", 500)), true, TextId::HeartWords,
         L""},
        {"501 four-byte characters", with(TextId::HeartWords, Repeat(L"\U00020000", 501)), false, TextId::HeartWords,
         L"爱心内部语过长,最大长度为1000个字"},
        {"the field separator", with(TextId::AfterFlowers, L"x&*&@#y"), false, TextId::AfterFlowers,
         L"献花之后的话中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"},
        {"the marker word", with(TextId::HeartWords, L"amorqiyuan"), false, TextId::HeartWords,
         L"爱心内部语中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"},
        {"a zero character", with(TextId::Closing, std::wstring(L"a\0b", 3)), false, TextId::Closing,
         L"结束语中含有空字符(U+0000),请删掉后再保存"},
        {"a lone surrogate", with(TextId::Confession, L"a\xD800z"), false, TextId::Confession,
         L"表白的话中含有不完整的字符(单独的代理项),请删掉后再保存"},
        {"an emoji (a surrogate pair)", with(TextId::Confession, L"\U0001F600\r\n\U0001F339"), true,
         TextId::Confession, L""},
    };
    for (const Case &c : cases) {
        const auto fault = CheckTexts(c.texts);
        if (fault.has_value() == c.passes || (fault && (fault->id != c.id || fault->chinese != c.message))) {
            std::printf("FAIL CheckTexts: %s\n", c.name);
            ++g_failures;
        }
    }
    // Two texts too long: the first in block order (confession, closing, heart words,
    // after flowers) is the one reported.
    Texts two = ok;
    two.heartWords = std::wstring(2001, L'x');
    two.closing = std::wstring(2001, L'x');
    const auto fault = CheckTexts(two);
    CHECK(fault && fault->id == TextId::Closing);
}

void CheckDefaults()
{
    const Texts &d = DefaultTexts();
    auto lines = [](const std::wstring &s) {
        int n = 1;
        for (std::size_t i = 0; (i = s.find(L"\r\n", i)) != std::wstring::npos; i += 2)
            ++n;
        return n;
    };
    CHECK(d.confession.rfind(L"我愿是黑夜里的一盏明灯\r\n", 0) == 0);
    CHECK(lines(d.confession) == 49 && lines(d.closing) == 8 && lines(d.heartWords) == 11 && lines(d.afterFlowers) == 8);
    for (const TextRow &row : kTextRows)
        CHECK(d[row.id].size() > 2 && d[row.id].substr(d[row.id].size() - 2) != L"\r\n");
    CHECK(!CheckTexts(d));
}

void CheckCoverage()
{
    // Latin letters with marks beyond the faces and a character of plane 2 are
    // boxes; Chinese, ASCII, line breaks and the love-letter emoji are drawn.
    CHECK(UncoveredCharacters(L"\u00dcn\u00ef \U00020000 \U0001F600 \u2764 爱\r\n\u00dc|x") == L"\u00dc\u00ef\U00020000");
    CHECK(UncoveredCharacters(DefaultTexts().confession).empty());
    CHECK(DescribeCharacters(L"\u00ef\U00020000") == L"\u00ef (U+00EF) \U00020000 (U+20000)");
}

void CheckFolderText(const std::wstring &folder)
{
    const std::wstring file = folder + L"\\a-file";
    WriteAll(file, "x");
    CHECK(CorrectFolderText(folder) == folder + L"\\");
    CHECK(CorrectFolderText(folder + L"\\") == folder + L"\\");
    CHECK(CorrectFolderText(folder + L"\\missing") == folder + L"\\missing");
    CHECK(CorrectFolderText(file) == file + L"\\");
    DeleteFileW(file.c_str());
}

void CheckStore(const std::wstring &base)
{
    const std::wstring folder = base + L"\\store";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring main = folder + L"\\bak.qy", comp = folder + L"\\bak.EDT";
    const Texts a{L"甲\r\n\r\nA 😀", L"", L"乙 \U00020001", L"丙\r\n"};
    const Texts b{L"second", L"二", L"", L"四"};
    {
        Store store(folder);
        CHECK(!store.open());
        CHECK(Exists(main) && Exists(comp));
        CHECK(store.texts() == DefaultTexts());
        // A second user of the folder is refused while this one holds it.
        Store other(folder);
        CHECK(other.claim() == StoreProblem::Busy);
        CHECK(store.save(a));
        CHECK(store.texts() == a);
    }
    const std::string mainA = ReadAll(main), compA = ReadAll(comp);
    {
        Store store(folder);
        CHECK(!store.open());
        CHECK(store.texts() == a);
        CHECK(store.save(b));
    }
    const std::string mainB = ReadAll(main), compB = ReadAll(comp);
    auto reopen = [&](const char *what, const Texts &want) {
        Store store(folder);
        const auto problem = store.open();
        if (problem || store.texts() != want) {
            std::printf("FAIL store: %s\n", what);
            ++g_failures;
        }
        CHECK(!Exists(main + L".new") && !Exists(comp + L".new"));
    };
    // A save cut short after the new pair was written whole: the next open finishes it.
    WriteAll(main, mainA), WriteAll(comp, compA), WriteAll(main + L".new", mainB), WriteAll(comp + L".new", compB);
    reopen("a whole new pair is moved into place", b);
    // Cut short after the main file moved in before the companion: the new one is found.
    WriteAll(main, mainB), WriteAll(comp, compA), WriteAll(comp + L".new", compB);
    reopen("a new main file finds its new companion", b);
    // Cut short while the new pair was being written: the old pair stays.
    WriteAll(main, mainA), WriteAll(comp, compA), WriteAll(main + L".new", mainB.substr(0, 40));
    WriteAll(comp + L".new", compB);
    reopen("a half-written new pair is dropped", a);

    // Files that do not open are reported and left as they are.
    const std::wstring damaged = base + L"\\damaged";
    CreateDirectoryW(damaged.c_str(), nullptr);
    WriteAll(damaged + L"\\bak.qy", "");
    {
        Store store(damaged);
        CHECK(store.open() == StoreProblem::Damaged);
    }
    CHECK(ReadAll(damaged + L"\\bak.qy").empty() && !Exists(damaged + L"\\bak.EDT"));
    const std::wstring lonely = base + L"\\lonely";
    CreateDirectoryW(lonely.c_str(), nullptr);
    WriteAll(lonely + L"\\bak.EDT", compA);
    {
        Store store(lonely);
        CHECK(store.open() == StoreProblem::CompanionOnly);
    }
    CHECK(!Exists(lonely + L"\\bak.qy") && ReadAll(lonely + L"\\bak.EDT") == compA);
    // A store of another password (the right files of another pair) does not open.
    const std::wstring mixed = base + L"\\mixed";
    CreateDirectoryW(mixed.c_str(), nullptr);
    WriteAll(mixed + L"\\bak.qy", mainA);
    WriteAll(mixed + L"\\bak.EDT", compB);
    {
        Store store(mixed);
        CHECK(store.open() == StoreProblem::Damaged);
    }
}

void CheckGeneration(const std::wstring &base)
{
    const std::string_view image = CarriedShowImage();
    const std::int64_t at = PlaceholderOffset();
    CHECK(at > 0 && image.substr(0, 2) == "MZ");
    // The windows' bold serif face is found inside the carried show.
    const std::string_view serif = ShowSerifFace();
    CHECK(serif.size() > (1 << 20) && serif.substr(0, 4) == "OTTO" && serif.data() >= image.data()
          && serif.data() + serif.size() <= image.data() + image.size());
    const std::wstring out = base + L"\\out";
    CreateDirectoryW(out.c_str(), nullptr);
    const Texts texts{L"第一行\r\n第二行 😀", L"结束", L"", L"花"};
    int pumps = 0;
    const Generated g = GenerateShow(texts, [&] { return out + L"\\"; }, [&] { ++pumps; });
    CHECK(g.ok && g.path == out + L"\\amor.exe");
    CHECK(pumps > 0);
    const std::string written = ReadAll(out + L"\\amor.exe");
    CHECK(written.size() == image.size());
    const std::size_t a = std::size_t(at);
    CHECK(written.compare(0, a, image.substr(0, a)) == 0);
    CHECK(written.compare(a + kBlockSize, std::string::npos, image.substr(a + kBlockSize)) == 0);
    BlockTexts encoded;
    for (const TextRow &row : kTextRows)
        encoded[row.id] = EncodeText(texts[row.id]);
    CHECK(written.substr(a, kBlockSize) == block::Build(encoded));
    Texts back;
    std::string why;
    CHECK(InspectShow(out + L"\\amor.exe", &back, &why) && back == texts);
    // Again over it: the same bytes, and no temporary file left beside it.
    CHECK(GenerateShow(texts, [&] { return out + L"\\"; }).ok);
    CHECK(ReadAll(out + L"\\amor.exe") == written);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((out + L"\\*").c_str(), &fd);
    int entries = 0;
    do
        entries += std::wstring(fd.cFileName) != L"." && std::wstring(fd.cFileName) != L"..";
    while (FindNextFileW(h, &fd));
    FindClose(h);
    CHECK(entries == 1);
    // Temporary files that killed generations left beside amor.exe go; one still
    // being written (open without sharing) and names of other shapes stay.
    const std::wstring stale = base + L"\\stale";
    CreateDirectoryW(stale.c_str(), nullptr);
    for (const wchar_t *name : {L"amor.exe.1234.tmp", L".amor.exe.a1B2c3", L"amor.exe.99.tmp", L"amor.exe.x1.tmp",
                                L".amor.exe.toolong", L"other.exe.5.tmp", L".other.exe.a1B2c3"})
        WriteAll(stale + L"\\" + name, "left over");
    HANDLE busy = CreateFileW((stale + L"\\amor.exe.99.tmp").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(busy != INVALID_HANDLE_VALUE);
    CHECK(GenerateShow(texts, [&] { return stale + L"\\"; }).ok);
    CloseHandle(busy);
    CHECK(!Exists(stale + L"\\amor.exe.1234.tmp") && !Exists(stale + L"\\.amor.exe.a1B2c3"));
    CHECK(Exists(stale + L"\\amor.exe.99.tmp") && Exists(stale + L"\\amor.exe.x1.tmp") && Exists(stale + L"\\other.exe.5.tmp"));
    CHECK(Exists(stale + L"\\.amor.exe.toolong") && Exists(stale + L"\\.other.exe.a1B2c3"));
    // Refused: a missing folder, a folder named amor.exe, texts that fail the check.
    const Generated missing = GenerateShow(texts, [&] { return base + L"\\missing\\"; });
    CHECK(!missing.ok && missing.reasonZh == L"原因: 保存路径不存在,请重新选择一个文件夹");
    // No folder at all: refused, not written into the current folder.
    const Generated noFolder = GenerateShow(texts, [] { return std::wstring(); });
    CHECK(!noFolder.ok && noFolder.reasonZh == L"原因: 没有选择保存路径,请先选择一个文件夹" && !Exists(L"amor.exe"));
    const std::wstring blocked = base + L"\\blocked";
    CreateDirectoryW(blocked.c_str(), nullptr);
    CreateDirectoryW((blocked + L"\\amor.exe").c_str(), nullptr);
    const Generated folderThere = GenerateShow(texts, [&] { return blocked + L"\\"; });
    CHECK(!folderThere.ok && (GetFileAttributesW((blocked + L"\\amor.exe").c_str()) & FILE_ATTRIBUTE_DIRECTORY));
    Texts tooLong = texts;
    tooLong.confession = std::wstring(2001, L'a');
    const Generated refused = GenerateShow(tooLong, [&] { return base + L"\\refused\\"; });
    CHECK(!refused.ok && refused.reasonZh == L"原因: 表白的话过长,最大长度为1000个字");
    // The show as built holds no texts: inspect says so.
    WriteAll(base + L"\\built.exe", std::string(image));
    CHECK(!InspectShow(base + L"\\built.exe", &back, &why) && why.find("holds no texts") != std::string::npos);
}

void CheckOwnMedia(const std::wstring &base)
{
    const std::wstring folder = base + L"\\own";
    CreateDirectoryW(folder.c_str(), nullptr);
    // The choice comes back as it was saved, Chinese names included.
    const OwnMediaChoice choice{folder + L"\\照片.jpg", folder + L"\\歌 曲.mp3"};
    CHECK(SaveOwnMediaChoice(folder, choice));
    const OwnMediaChoice back = LoadOwnMediaChoice(folder);
    CHECK(back.picture == choice.picture && back.music == choice.music);
    CHECK(LoadOwnMediaChoice(base + L"\\nothing-here").empty());
    // Refused, each with its reason: a missing file, a folder, an empty file, a
    // file that is no picture, a song that is no MP3.
    WriteAll(folder + L"\\empty.jpg", "");
    WriteAll(folder + L"\\text.jpg", "not a picture at all");
    struct Case {
        OwnMediaChoice choice;
        std::wstring zhStart;
    };
    const Case cases[] = {
        {{folder + L"\\missing.jpg", L""}, L"找不到图片文件"},
        {{folder, L""}, L"图片必须是一个文件"},
        {{folder + L"\\empty.jpg", L""}, L"图片文件是空的"},
        {{folder + L"\\text.jpg", L""}, L"图片必须是 JPEG 或 PNG 格式"},
        {{L"", folder + L"\\text.jpg"}, L"歌曲必须是 MP3 格式"},
    };
    for (const Case &c : cases) {
        std::string area = "old";
        const auto refused = PrepareOwnArea(c.choice, &area);
        if (!refused || refused->zh.rfind(c.zhStart, 0) != 0) {
            std::printf("FAIL own media: %ls\n", c.zhStart.c_str());
            ++g_failures;
        }
    }
    std::string area = "old";
    CHECK(!PrepareOwnArea(OwnMediaChoice{}, &area) && area.empty());
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: amor-wingen-check.exe FOLDER\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    CheckTextsTable();
    CheckDefaults();
    CheckCoverage();
    CheckFolderText(folder);
    CheckStore(folder);
    CheckGeneration(folder);
    CheckOwnMedia(folder);
    std::printf("%s (%d failed)\n", g_failures ? "FAILED" : "PASSED", g_failures);
    return g_failures ? 1 : 0;
}
