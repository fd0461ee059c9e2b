// SPDX-License-Identifier: GPL-3.0-or-later
// The content block: split rule, line encoding, building, parsing, placeholder.
#include "contentblock.h"
#include "placeholder.h"
#include "textcodec.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace amor;
using namespace Qt::StringLiterals;

namespace {

// EncodeText yields GBK bytes (see TextCodecTest), so expected bytes can be written here as
// readable text.
QByteArray G(const QString &s) { return EncodeText(s); }

// Prints the pieces as hex, so a failing case shows raw bytes such as a lone 0x81 that would not
// print as text; {"A","B"} prints as ["41" "42" ].
std::string Show(const QList<QByteArray> &pieces)
{
    std::string out = "[";
    for (const QByteArray &p : pieces)
        out += "\"" + p.toHex().toStdString() + "\" ";
    return out + "]";
}

// One SplitText case: name labels it in test output through PrintTo, and pieces is the expected
// result of splitting text at separator.
struct SplitCase {
    const char *name;
    QByteArray text;
    QByteArray separator;
    QList<QByteArray> pieces;
};
void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

class SplitTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, FollowsTheSharedRule)
{
    const SplitCase &c = GetParam();
    // The split is run a second time only to print its pieces when the comparison fails.
    EXPECT_EQ(SplitText(c.text, c.separator), c.pieces) << Show(SplitText(c.text, c.separator));
}

// Tests are named by index ("case0", "case1", ...) because gtest does not accept the spaces in the
// descriptive names.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    testing::Values(
        SplitCase{"empty text gives nothing", "", "|", {}},
        SplitCase{"no separator", "abc", "|", {"abc"}},
        SplitCase{"final separator adds nothing", "A|B|", "|", {"A", "B"}},
        SplitCase{"empty pieces in the middle and at the start", "||A|", "|", {"", "", "A"}},
        SplitCase{"only separators", "||", "|", {"", ""}},
        SplitCase{"multi-byte separator", "a&*&@#b&*&@#", "&*&@#", {"a", "b"}},
        // 亅 is 0x81 0x7C: its trail byte is "|" but never a separator.
        SplitCase{"trail byte 0x7C is not a line break", "\x81\x7C|x|", "|", {"\x81\x7C", "x"}},
        SplitCase{"trail byte of 億 (0x83 0x7C)", "a\x83\x7C" "b", "|", {"a\x83\x7C" "b"}},
        // A high byte before the end (or before a zero) steps one byte only.
        SplitCase{"lone high byte at the end", "a|\x81", "|", {"a", "\x81"}},
        SplitCase{"CR LF split", "A\r\nB", "\r\n", {"A", "B"}}),
    [](const testing::TestParamInfo<SplitCase> &info) { return "case" + std::to_string(info.index); });

TEST(EncodeBlockLinesTest, BindingRules)
{
    // Each CR LF becomes "|", and a non-empty text always ends with one, so a text with or without
    // a final CR LF encodes the same; an empty text stays empty.
    EXPECT_EQ(EncodeBlockLines("A\r\nB"), "A|B|");
    EXPECT_EQ(EncodeBlockLines("A\r\n"), "A|");
    EXPECT_EQ(EncodeBlockLines("A\r\n"), EncodeBlockLines("A"));
    EXPECT_EQ(EncodeBlockLines("\r\n\r\nA"), "||A|");
    EXPECT_EQ(EncodeBlockLines(""), "");
    EXPECT_EQ(EncodeBlockLines("a\rb\nc"), "a\rb\nc|"); // lone CR and LF copied
    EXPECT_EQ(EncodeBlockLines("x|y"), "x|y|");         // nothing escaped
}

// The payload is each encoded field followed by the five-byte separator, then the marker word: 4 +
// 5 + 0 + 5 + 2 + 5 + 2 + 5 + 10 = 38 bytes, and the rest of the block is filled with 'a'.
TEST(BuildContentBlockTest, WorkedExampleAndFill)
{
    const ShowTexts texts{u"A\r\nB"_s, u""_s, u"C"_s, u"D"_s};
    const QByteArray block = BuildContentBlock(texts);
    ASSERT_EQ(block.size(), kBlockSize);
    EXPECT_EQ(BuildPayload(texts), "A|B|&*&@#&*&@#C|&*&@#D|&*&@#amorqiyuan");
    EXPECT_EQ(BuildPayload(texts).size(), 38);
    EXPECT_EQ(block.mid(38), QByteArray(kBlockSize - 38, 'a'));
    // Parsing stops at the marker word, so the 'a' filler never becomes a fifth field.
    EXPECT_EQ(ParseContentBlock(block), (QList<QByteArray>{"A|B|", "", "C|", "D|"}));
}

TEST(BuildContentBlockTest, EmptyTextsAndLargestTexts)
{
    const QByteArray empty = BuildContentBlock(ShowTexts{});
    // Four empty fields leave four separators (20 bytes) and the 10-byte marker: 30.
    EXPECT_EQ(BuildPayload(ShowTexts{}).size(), 30);
    EXPECT_EQ(empty.mid(30), QByteArray(kBlockSize - 30, 'a'));
    EXPECT_EQ(ParseContentBlock(empty), (QList<QByteArray>{"", "", "", ""}));

    const QString full(1000, QChar(0x7231)); // 爱: 2,000 bytes, no line break
    const ShowTexts largest{full, full, full, full};
    // Each 爱 takes 2 bytes and a final "|" is added, so each field is 2,001 bytes: 4 × 2,001 + 20
    // + 10 = 8,034.
    EXPECT_EQ(BuildPayload(largest).size(), 8034);
    const QByteArray block = BuildContentBlock(largest);
    EXPECT_EQ(block.size(), kBlockSize);
    EXPECT_FALSE(block.contains('\0'));
    EXPECT_TRUE(BlockFits(largest));
    // A payload longer than the block is never filled, and reported as not fitting.
    const QString huge(6000, QChar(0x7231));
    // Two 6,000-character texts give a payload of 2 × 12,001 + 30 = 24,032 bytes.
    EXPECT_FALSE(BlockFits(ShowTexts{huge, huge, u""_s, u""_s}));
}

TEST(ParseContentBlockTest, ReadsUpToTheTerminator)
{
    QByteArray block = BuildContentBlock(ShowTexts{u"x"_s, u"y"_s, u"z"_s, u""_s});
    // The parser stops at the appended zero byte, so the separator and text after it add no field.
    block.append('\0').append("garbage&*&@#more");
    EXPECT_EQ(ParseContentBlock(block), (QList<QByteArray>{"x|", "y|", "z|", ""}));
    // Without a marker word everything splits at the separators (the placeholder case).
    EXPECT_EQ(ParseContentBlock("a&*&@#b&*&@#c").size(), 3);
    // Empty input gives no field at all, as SplitText gives no piece for empty text.
    EXPECT_TRUE(ParseContentBlock("").isEmpty());
}

TEST(ContentBlockTest, RoundTripOverVariedTexts)
{
    const QList<ShowTexts> cases = {
        {u"我爱你\r\n一生一世"_s, u"爱你的小明"_s, u"牵你的手\r\n\r\n到永远"_s, u"玫瑰花好看吗?O(∩_∩)O~"_s},
        {u"亅億亅\r\n億|"_s, u"end with break\r\n"_s, u"\r\n\r\nfirst two empty"_s, u"lone\rCR and\nLF"_s},
        {u"emoji 😀❤️ and 𠀀"_s, u""_s, u""_s, u""_s},
        {u""_s, u""_s, u""_s, u""_s},
    };
    for (const ShowTexts &t : cases) {
        const QList<QByteArray> fields = ParseContentBlock(BuildContentBlock(t));
        ASSERT_EQ(fields.size(), 4);
        EXPECT_EQ(fields[0], EncodeBlockLines(G(t.confession)));
        EXPECT_EQ(fields[1], EncodeBlockLines(G(t.closing)));
        EXPECT_EQ(fields[2], EncodeBlockLines(G(t.heartWords)));
        EXPECT_EQ(fields[3], EncodeBlockLines(G(t.afterFlowers)));
        // Decoding gives the texts back (a final line break is not kept).
        const ShowTexts back = TextsFromFields(fields);
        auto trimmed = [](QString s) { return s.endsWith(u"\r\n"_s) ? s.chopped(2) : s; };
        // A "|" typed in a text is stored unescaped, so it reads back as a line break.
        EXPECT_EQ(back.confession, trimmed(t.confession).replace(u'|', u"\r\n"_s));
        EXPECT_EQ(back.closing, trimmed(t.closing));
        EXPECT_EQ(back.heartWords, t.heartWords);
        EXPECT_EQ(back.afterFlowers, t.afterFlowers);
    }
}

TEST(ContentBlockTest, DisplayLines)
{
    // The final "|" adds no line, as in the split rule: "A|B|" gives two lines and "||" two empty
    // ones.
    EXPECT_EQ(SplitBlockLines("A|B|"), (QList<QByteArray>{"A", "B"}));
    EXPECT_EQ(SplitBlockLines("||"), (QList<QByteArray>{"", ""}));
    EXPECT_TRUE(SplitBlockLines("").isEmpty());
    // The trail byte 0x7C of 亅 is not a line break, so only the final "|" ends a line.
    EXPECT_EQ(SplitBlockLines(G(u"亅|"_s)).size(), 1);
}

TEST(ContentBlockTest, BlockControlTextsAreFoundWhereTheReaderCuts)
{
    EXPECT_TRUE(ContainsBlockControl(u"a&*&@#b"_s));
    EXPECT_TRUE(ContainsBlockControl(u"xamorqiyuan"_s));
    // Neither the shortened separator "&*&@" nor the shortened marker matches, and "|" alone is
    // not a block control.
    EXPECT_FALSE(ContainsBlockControl(u"a|b&*&@c amorqiyua"_s));
    // 乗 is 0x81 0x5C... a marker word starting inside a character is not a cut.
    QByteArray bytes = "\x81" "amorqiyuan";
    // The lead byte 0x81 takes the following 'a' as its trail byte, so the marker is not found
    // there and the text stays one piece.
    EXPECT_EQ(SplitText(bytes, kMarkerWord).size(), 1);
}

TEST(PlaceholderTest, Structure)
{
    const QByteArray &p = PlaceholderBytes();
    ASSERT_EQ(p.size(), kBlockSize);
    EXPECT_FALSE(p.contains('\0'));
    EXPECT_FALSE(p.contains(kMarkerWord));
    // The placeholder has three fields: an 8-byte heading (four characters of 2 bytes), 38 display
    // lines joined by "|" with no final "|", and a large filler.
    EXPECT_TRUE(p.startsWith(G(u"表白的话"_s) + "&*&@#"));
    const QList<QByteArray> fields = ParseContentBlock(p);
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0].size(), 8);
    EXPECT_EQ(fields[1].size(), 700);
    EXPECT_EQ(fields[2].size(), 18622);
    EXPECT_TRUE(fields[1].startsWith(G(u"XXX|能够遇见你|对我来说是最大的幸福|有了你|"_s)));
    EXPECT_TRUE(fields[1].endsWith(G(u"|最美丽的玫瑰花送给最美的你"_s)));
    EXPECT_EQ(SplitBlockLines(fields[1]).size(), 38);
    EXPECT_EQ(PlaceholderLines().size(), 38);
    // PlaceholderLines must stay the same text as the block's second field.
    EXPECT_EQ(G(PlaceholderLines().join(u'|')), fields[1]);
    // The filler is text: CR LF separated lines that decode without loss.
    EXPECT_GT(SplitText(fields[2], "\r\n").size(), 100);
    // Re-encoding the decoded filler gives the same bytes, so the filler holds only byte sequences
    // the codec maps both ways.
    EXPECT_EQ(G(DecodeText(fields[2])), fields[2]);
}

TEST(TextCodecTest, LosslessAndCountsBytes)
{
    const QString s = u"爱A😀𠀀∩_∩"_s;
    EXPECT_EQ(DecodeText(EncodeText(s)), s);
    // EncodedSize counts encoded bytes, not characters: 2 for a CJK character, 1 for ASCII, 4 for
    // a character outside the BMP.
    EXPECT_EQ(EncodedSize(u"爱"_s), 2);
    EXPECT_EQ(EncodedSize(u"A"_s), 1);
    EXPECT_EQ(EncodedSize(u"😀"_s), 4);
    EXPECT_EQ(EncodeText(u"表白"_s), QByteArray("\xb1\xed\xb0\xd7")); // GBK bytes
}

} // namespace

#include "common/textsjson.h"

namespace {

TEST(TextsJsonTest, LineBreaksAndRoundTrip)
{
    ShowTexts t;
    QString error;
    // The JSON holds \n, \r\n and \r; a lone LF comes back as CR LF and a lone CR is kept, as the
    // expected confession shows.
    ASSERT_TRUE(ParseTextsJson(R"({"confession":"a\nb\r\nc\rd","closing":"","heartWords":"爱","afterFlowers":"\"q\""})", &t, &error));
    EXPECT_EQ(t.confession, u"a\r\nb\r\nc\rd"_s);
    EXPECT_EQ(t.heartWords, u"爱"_s);
    ShowTexts back;
    ASSERT_TRUE(ParseTextsJson(TextsToJson(t), &back, &error)) << error.toStdString();
    EXPECT_EQ(back, t);
    // The output is indented by four spaces and lists confession first.
    EXPECT_TRUE(TextsToJson(t).startsWith("{\n    \"confession\""));
    // An array, truncated JSON and a field of the wrong type are all refused.
    for (const QByteArray bad : {QByteArray("[]"), QByteArray("{"), QByteArray(R"({"confession":1,"closing":"","heartWords":"","afterFlowers":""})")})
        EXPECT_FALSE(ParseTextsJson(bad, &t, &error)) << bad.constData();
}

} // namespace
