// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/generator/messages.h"
#include "core/generator/showprogram.h"
#include "core/generator/texts.h"
#include "core/generator/textsjson.h"

#include "block.h"
#include "gb18030.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace amor;
using namespace amor::gen;

// Fills the four texts in the order Confession, Closing, HeartWords, AfterFlowers, as the cases
// below rely on. Texts left out stay empty.
Texts Of(std::string a, std::string b = {}, std::string c = {}, std::string d = {})
{
    return Texts{{std::move(a), std::move(b), std::move(c), std::move(d)}};
}

std::string Repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::string kAi = "\xE7\x88\xB1";              // 爱: two codec bytes
const std::string kSmile = "\xF0\x9F\x98\x80";       // 😀: four codec bytes
const std::string kLoneHigh = "\xED\xA0\xBD";        // U+D83D alone, in its three-byte form
// A character whose second codec byte is 'a' (0x81 0x61): followed by "morqiyuan"
// the bytes hold the marker word, but not where the reader cuts.
const std::string kTrailA = Gb18030ToUtf8("\x81\x61");

// --- The check, on the texts encoded once ------------------------------------------

struct CheckCase {
    // A fault of nullopt means the texts are expected to pass the check.
    const char *name;
    Texts texts;
    std::optional<TextFault> fault;
};

class TextCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(TextCheck, FindsTheFirstFaultInBlockOrder)
{
    // The check runs on the encoded texts, so lengths are counted in codec bytes. For example, kAi
    // is three UTF-8 bytes but two codec bytes.
    EXPECT_EQ(CheckTexts(EncodeTexts(GetParam().texts)), GetParam().fault);
}

// In "limits pass", 1000 × kAi is 2000 codec bytes, and 998 × 2 + 4 is also 2000, so 2000 is
// allowed. 2001 is the first length refused. When several texts are faulty, Closing is reported
// before HeartWords. Within one text, the length is checked before the marker. In the zero case,
// NUL is found before the broken tail, and its 4 counts "a\0b" plus the one substitute byte for
// the half character. Any broken UTF-8, not only a surrogate, is reported as LoneSurrogate.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCheck,
    testing::Values(
        CheckCase{"limits pass", Of(Repeat(kAi, 1000), std::string(2000, 'a'), Repeat(kAi, 998) + kSmile), std::nullopt},
        CheckCase{"one byte over", Of({}, std::string(2001, 'a')), TextFault{TextId::Closing, TextProblem::TooLong, 2001}},
        CheckCase{"a four-byte character counts four",
                  Of({}, {}, Repeat(kAi, 999) + kSmile), TextFault{TextId::HeartWords, TextProblem::TooLong, 2002}},
        CheckCase{"closing before heart words", Of({}, std::string(2001, 'a'), "&*&@#"),
                  TextFault{TextId::Closing, TextProblem::TooLong, 2001}},
        CheckCase{"too long before a marker", Of("amorqiyuan" + std::string(1991, 'a')),
                  TextFault{TextId::Confession, TextProblem::TooLong, 2001}},
        CheckCase{"field separator", Of({}, {}, {}, "a&*&@#b"), TextFault{TextId::AfterFlowers, TextProblem::BlockMarker, 7}},
        CheckCase{"marker word", Of("xamorqiyuan"), TextFault{TextId::Confession, TextProblem::BlockMarker, 11}},
        CheckCase{"marker word behind a lead byte is no marker", Of(kTrailA + "morqiyuan"), std::nullopt},
        CheckCase{"zero before half a character", Of({}, std::string("a\0b", 3) + kLoneHigh),
                  TextFault{TextId::Closing, TextProblem::NulCharacter, 4}},
        CheckCase{"lone surrogate", Of({}, {}, "x" + kLoneHigh), TextFault{TextId::HeartWords, TextProblem::LoneSurrogate, 2}},
        CheckCase{"other broken UTF-8", Of({}, {}, {}, "x\xFF"), TextFault{TextId::AfterFlowers, TextProblem::LoneSurrogate, 2}},
        CheckCase{"a cut sequence", Of("\xE7\x88"), TextFault{TextId::Confession, TextProblem::LoneSurrogate, 2}}),
    [](const testing::TestParamInfo<CheckCase> &info) {
        // gtest accepts only letters, digits and '_' in parameter names, so "one byte over"
        // becomes "one_byte_over".
        std::string name;
        for (const char *c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(EncodeTexts, GivesTheCodecBytesAndMarksOnlyBrokenTexts)
{
    // Confession holds Chinese text with CRLF, Closing a four-byte character, HeartWords a half
    // character and AfterFlowers nothing.
    const Texts texts = Of("我爱你\r\nA", kSmile, "x" + kLoneHigh + "y", {});
    const EncodedTexts encoded = EncodeTexts(texts);
    EXPECT_EQ(encoded.bytes[TextId::Confession], Utf8ToGb18030(texts[TextId::Confession]));
    EXPECT_EQ(encoded.bytes[TextId::Closing], "\x94\x39\xFC\x36");
    // Half a character takes one substitute byte, as the system's converters write it.
    EXPECT_EQ(encoded.bytes[TextId::HeartWords], "x\x1Ay");
    // Only HeartWords, the third text, held broken UTF-8, so only its flag is set.
    EXPECT_EQ(encoded.broken, (std::array<bool, kTextCount>{false, false, true, false}));
}

TEST(Utf16, RoundTripsEveryUnitSequenceAndKeepsLoneSurrogates)
{
    // The cases cover a lone high surrogate first, a lone low surrogate last, a low surrogate
    // before a high one (which must not be joined into a pair) and a single NUL unit.
    const std::u16string cases[] = {u"", u"a爱😀", std::u16string(1, char16_t(0xD83D)) + u"x",
                                    u"x" + std::u16string(1, char16_t(0xDE00)),
                                    std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, std::u16string(1, u'\0')};
    for (const std::u16string &s : cases)
        EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
    EXPECT_EQ(Utf16ToUtf8(u"爱😀"), kAi + kSmile);
    // A lone surrogate is written in its three-byte form so it can be read back unchanged. A byte
    // that is simply invalid, such as 0xFF, instead reads as U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD83D))), kLoneHigh);
    EXPECT_EQ(Utf8ToUtf16("a\xFF"), u"a\uFFFD");
}

// --- The show program's pieces --------------------------------------------------------

struct Image {
    // The placeholder is exactly one block long. It sits between "HEAD" and "TAIL", so its only
    // offset is 4.
    std::string placeholder = std::string(std::size_t(kBlockSize), 'P');
    std::string bytes = "HEAD" + placeholder + "TAIL";
};

TEST(BuildShowProgram, CutsTheImageAroundAFilledBlock)
{
    const Image image;
    const auto at = UniquePlaceholderOffset(image.bytes, image.placeholder);
    ASSERT_EQ(at, std::optional<std::size_t>(4));
    int pumps = 0;
    ShowProgram program;
    const Texts texts = Of("A\r\nB", {}, "C", "D");
    // The result converts to false when nothing failed. The callback must be invoked more than
    // once while the program is built.
    ASSERT_FALSE(BuildShowProgram(EncodeTexts(texts), image.bytes, *at, "OWN", &program, [&] { ++pumps; }));
    EXPECT_GT(pumps, 1);
    std::string file;
    // Joined in order, the pieces give the image before the placeholder, the filled block, the
    // image after it and then the appended bytes. Their total must equal size().
    for (const std::string_view piece : program.pieces())
        file += piece;
    EXPECT_EQ(file.size(), program.size());
    EXPECT_EQ(file, "HEAD" + block::Build(EncodeTexts(texts).bytes) + "TAIL" + "OWN");
    EXPECT_EQ(program.block.size(), std::size_t(kBlockSize));
    // Parsing the built block gives back the same encoded texts that went in.
    EXPECT_EQ(block::TextsOf(block::Parse(program.block)), EncodeTexts(texts).bytes);
}

TEST(BuildShowProgram, RefusesTextsFirstThenAPlaceholderWithoutRoom)
{
    const Image image;
    ShowProgram program;
    program.before = "untouched";
    // The offset 99999 is far outside the image, yet the text fault is what gets reported, which
    // shows the texts are checked before the placeholder.
    const Failure text = BuildShowProgram(EncodeTexts(Of({}, "&*&@#")), image.bytes, 99999, {}, &program);
    EXPECT_EQ(text.code, GenerateError::TextBlockMarker);
    EXPECT_EQ(text.field, TextId::Closing);
    // Offset 9 leaves too few bytes for a whole block, since the image is only 8 bytes longer than
    // one. The image's size and npos lie outside it altogether.
    for (const std::size_t offset : {std::size_t(9), image.bytes.size(), std::string_view::npos}) {
        const Failure f = BuildShowProgram(EncodeTexts(Of("a")), image.bytes, offset, {}, &program);
        EXPECT_EQ(f.code, GenerateError::NoPlaceholder) << offset;
    }
    // A refused build does not touch the output program.
    EXPECT_EQ(program.before, "untouched");
}

TEST(UniquePlaceholderOffset, OnlyASingleNonOverlappingOccurrence)
{
    // After a match the search resumes past it. "PPP" therefore holds one occurrence at 0, while
    // "PPPP" holds two (at 0 and 2) and is refused. An empty pattern is always refused.
    const struct {
        const char *image, *pattern;
        std::optional<std::size_t> offset;
    } cases[] = {{"xxPPyy", "PP", 2}, {"xxyy", "PP", std::nullopt}, {"PPxPP", "PP", std::nullopt},
                 {"PPP", "PP", 0}, {"PPPP", "PP", std::nullopt}, {"x", "", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(UniquePlaceholderOffset(c.image, c.pattern), c.offset) << c.image << " / " << c.pattern;
}

// --- The catalogue ---------------------------------------------------------------------

TEST(Messages, KeepTheWordsTheWindowsAndTheCommandLineHaveAlwaysShown)
{
    // A null Chinese text means only the English wording is checked for that code. The disk-full
    // size is shown in units of 1,048,576 bytes with one decimal, so 9,527,296 bytes reads as 9.1
    // MB.
    const struct {
        Failure failure;
        const char *chinese, *english;
    } cases[] = {
        {{.code = GenerateError::TextTooLong, .field = TextId::HeartWords, .bytes = 2001},
         "爱心内部语过长,最大长度为1000个字", "\"爱心内部语\" is 2001 bytes long; at most 2000 bytes fit."},
        {{.code = GenerateError::TextBlockMarker, .field = TextId::AfterFlowers},
         "献花之后的话中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存",
         "\"献花之后的话\" contains \"&*&@#\" or \"amorqiyuan\", which the show uses to mark its texts; please remove them."},
        {{.code = GenerateError::TextNulCharacter, .field = TextId::Closing}, "结束语中含有空字符(U+0000),请删掉后再保存",
         "\"结束语\" contains the character U+0000, which would cut the text short; please remove it."},
        {{.code = GenerateError::TextLoneSurrogate, .field = TextId::Confession},
         "表白的话中含有不完整的字符(单独的代理项),请删掉后再保存",
         "\"表白的话\" contains half of a character (a lone UTF-16 surrogate), which cannot be stored; please remove it."},
        {{.code = GenerateError::PayloadTooLarge, .bytes = 20000}, nullptr,
         "the texts do not fit into the show (20000 of 19340 bytes)"},
        {{.code = GenerateError::NoImage, .target = "amiga"}, nullptr, "no show program for the system \"amiga\""},
        {{.code = GenerateError::NoPlaceholder}, nullptr,
         "the carried show program does not hold its placeholder exactly once"},
        {{.code = GenerateError::NoFolder}, nullptr, "no folder to save into"},
        {{.code = GenerateError::DiskFull, .bytes = 9527296, .path = "/d/amor.exe"}, nullptr,
         "cannot write /d/amor.exe: the disk is full (the file needs 9.1 MB)"},
    };
    for (const auto &c : cases) {
        if (c.chinese)
            EXPECT_EQ(ChineseMessage(c.failure), c.chinese);
        EXPECT_EQ(EnglishMessage(c.failure), c.english);
    }
}

TEST(Messages, EveryCodeHasItsOwnWordsInBothLanguages)
{
    std::vector<std::string> seen;
    // Walks every code from TextTooLong to WriteFailed inclusive. Across both languages, each
    // message must be non-empty, valid UTF-8 and unlike every other message.
    for (int c = int(GenerateError::TextTooLong); c <= int(GenerateError::WriteFailed); ++c) {
        const Failure f{.code = GenerateError(c), .path = "/d/amor.exe"};
        for (const std::string &m : {ChineseMessage(f), EnglishMessage(f)}) {
            EXPECT_FALSE(m.empty()) << c;
            EXPECT_TRUE(IsValidUtf8(m)) << c;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), m), 0) << m;
            seen.push_back(m);
        }
    }
    // A default Failure has no Chinese wording.
    EXPECT_EQ(ChineseMessage(Failure{}), "");
}

// --- The texts JSON --------------------------------------------------------------------

TEST(TextsJson, ReadsLineBreaksEscapesAndSurrogatesAndWritesThemBack)
{
    Texts t;
    std::string error;
    ASSERT_TRUE(ParseTextsJson("\xEF\xBB\xBF {\"confession\":\"a\\nb\\r\\nc\\rd\",\"closing\":\"\",\"extra\":[1,{\"x\":null}],"
                               "\"heartWords\":\"\\u7231\\ud83d\\ude00\\ud83d\",\"afterFlowers\":\"raw\ttab \\\"q\\\" \\/\","
                               "\"closing\":\"last\"}",
                               &t, &error))
        << error;
    EXPECT_EQ(t, Of("a\r\nb\r\nc\rd", "last", kAi + kSmile + kLoneHigh, "raw\ttab \"q\" /"));
    const std::string json = TextsToJson(t);
    // Written back, CRLF becomes "\n" and a lone CR stays "\r". Keys are indented by four spaces
    // and start with confession, then closing.
    EXPECT_EQ(json.rfind("{\n    \"confession\": \"a\\nb\\nc\\rd\",\n    \"closing\"", 0), 0u) << json;
    EXPECT_NE(json.find("\\ud83d\""), std::string::npos) << json; // the lone half as an escape
    EXPECT_TRUE(IsValidUtf8(json));
    Texts back;
    ASSERT_TRUE(ParseTextsJson(json, &back, &error)) << error;
    EXPECT_EQ(back, t);
    // Control characters and the backslash must survive a write and read back unchanged.
    const Texts controls = Of(std::string("\x01\x1F\b\f\\", 5));
    ASSERT_TRUE(ParseTextsJson(TextsToJson(controls), &back, &error)) << error;
    EXPECT_EQ(back, controls);
}

TEST(TextsJson, RefusesWithAReasonAndLeavesTheTextsAlone)
{
    // Supplies the other three required keys so that each case fails only on its own point.
    const std::string rest = R"("closing":"","heartWords":"","afterFlowers":"")";
    const struct {
        std::string json;
        const char *reason;
    } cases[] = {
        {"", "not valid JSON"},
        {"{", "not valid JSON"},
        {"[]", "must be a JSON object"},
        {R"("text")", "must be a JSON object"},
        {R"({"confession":1,)" + rest + "}", "\"confession\" must be a string"},
        {R"({"confession":"a",)" + rest + R"(,"confession":null})", "\"confession\" must be a string"},
        {R"({"confession":"x"})", "missing key \"closing\""},
        {R"({"confession":"x","closing":"","heartWords":""})", "missing key \"afterFlowers\""},
        {R"({"confession":"x",)" + rest + "} x", "garbage at the end"},
        {R"({"confession":"x",)" + rest + ",}", "not valid JSON"},
        {"{\"confession\":\"\xFF\"," + rest + "}", "invalid UTF-8"},
        {"{\"confession\":\"\xED\xA0\xBD\"," + rest + "}", "invalid UTF-8"},
        {R"({"confession":"\u12",)" + rest + "}", "four hex digits"},
        {"{\"x\":" + std::string(100000, '[') + "," + rest + "}", "too deeply nested"},
    };
    // Each case starts from "kept", which shows a refused parse leaves the texts unchanged.
    for (const auto &c : cases) {
        Texts t = Of("kept");
        std::string error;
        EXPECT_FALSE(ParseTextsJson(c.json, &t, &error)) << c.json.substr(0, 80);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json.substr(0, 80) << " -> " << error;
        EXPECT_EQ(t, Of("kept"));
    }
}

} // namespace
