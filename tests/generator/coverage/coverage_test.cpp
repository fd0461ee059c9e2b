// SPDX-License-Identifier: GPL-3.0-or-later
// Which characters the show can draw: the carried fonts' character maps as read by
// the coverage unit, checked against Qt's own reading of the same fonts, and the
// characters of a text that would be shown as boxes.
#include "generator/coverage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRawFont>

using namespace amor;

namespace {

QByteArray Resource(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The reader agrees with Qt on every code point of the planes the faces use: the
// CJK faces (format 4 and 12 subtables) and the emoji face.
TEST(CharacterMap, AgreesWithQtOnEveryCarriedFace)
{
    for (const char *path : {":/fonts/sans-bold", ":/fonts/serif-bold", ":/fonts/emoji"}) {
        SCOPED_TRACE(path);
        const QByteArray data = Resource(path);
        ASSERT_FALSE(data.isEmpty());
        std::vector<std::pair<char32_t, char32_t>> ranges;
        ASSERT_TRUE(ReadCharacterMap(data, &ranges));
        const QRawFont raw(data, 20);
        ASSERT_TRUE(raw.isValid());
        const FontCoverage only({data}, data);
        int disagreements = 0, covered = 0;
        for (char32_t c = 0x20; c < 0x40000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const bool mine = only.covers(c), qt = raw.supportsCharacter(c);
            covered += mine;
            // Characters that draw nothing count as covered whatever the font holds.
            if (mine != qt && !(mine && (c == 0xAD || (c >= 0x200B && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F)
                                       || c == 0xFEFF || (c >= 0x7F && c <= 0x9F) || c == 0x34F
                                       || (c >= 0x180B && c <= 0x180F))))
                ++disagreements;
        }
        EXPECT_EQ(disagreements, 0);
        EXPECT_GT(covered, 200);
    }
}

TEST(CharacterMap, RefusesWhatIsNotAFontAndReadsNothingPastTheEnd)
{
    std::vector<std::pair<char32_t, char32_t>> ranges;
    EXPECT_FALSE(ReadCharacterMap(QByteArray(), &ranges));
    EXPECT_FALSE(ReadCharacterMap("not a font at all", &ranges));
    const QByteArray sans = Resource(":/fonts/sans-bold");
    ASSERT_FALSE(sans.isEmpty());
    // Cut anywhere, the data is refused or read within its bounds.
    for (const qsizetype cut : {qsizetype(12), qsizetype(200), sans.size() / 3, sans.size() / 2, sans.size() - 1})
        ReadCharacterMap(sans.left(cut), &ranges);
    const FontCoverage broken({QByteArray("junk")}, QByteArray());
    EXPECT_FALSE(broken.valid());
    EXPECT_FALSE(broken.covers(U'爱'));
    EXPECT_TRUE(broken.covers(U'\n'));
}

struct TextCase {
    const char *name;
    QString text;
    QString uncovered;
};
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

class Uncovered : public ::testing::TestWithParam<TextCase> {};

// The same answer for the show of either computer: both carry the same faces and
// fall back to the emoji face alike (the Windows answer is checked against the
// Windows show itself in its platform test).
TEST_P(Uncovered, NamesEachCharacterTheShowCannotDrawOnceInOrder)
{
    ASSERT_TRUE(FontCoverage::Carried().valid());
    for (const char16_t *target : {u"windows", u"linux"}) {
        SCOPED_TRACE(QString::fromUtf16(target).toStdString());
        ASSERT_NE(FontCoverage::ForTarget(QStringView(target)), nullptr);
        EXPECT_EQ(UncoveredCharacters(GetParam().text, QStringView(target)), GetParam().uncovered);
    }
}

TEST(Uncovered, KnowsOnlyTheTargetsThisBuildWrites)
{
    EXPECT_EQ(FontCoverage::ForTarget(u"macos"), nullptr);
    EXPECT_EQ(UncoveredCharacters(QStringLiteral("爱\U00020000"), u"macos"), QStringLiteral("\U00020000"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Uncovered,
    ::testing::Values(
        TextCase{"GB2312 text, ASCII and punctuation", QStringLiteral("我爱你，ABC abc 123!?～O(∩_∩)O~"), {}},
        TextCase{"line breaks and tabs", QStringLiteral("第一行\r\n第二行\t完"), {}},
        TextCase{"general standard names outside GB2312", QStringLiteral("堃玥喆昇珺\U0002C317\U0002CE93"), {}},
        TextCase{"love-letter emoji", QStringLiteral("🌹💕😘🥰🙏🫶🌟🌙🎁🌸"), {}},
        TextCase{"emoji sequences and the emoji presentation selector",
                 QStringLiteral("❤️‍🔥 👩‍❤️‍👨 ❤️"), {}},
        TextCase{"extension block characters", QStringLiteral("爱\U00020000你\U0002A6D6"),
                 QStringLiteral("\U00020000\U0002A6D6")},
        TextCase{"each once, in order of first appearance", QStringLiteral("\U0002A6D6\U00020000\U0002A6D6"),
                 QStringLiteral("\U0002A6D6\U00020000")},
        TextCase{"a traditional character outside both tables", QStringLiteral("一億"), QStringLiteral("億")},
        TextCase{"a skin-tone modifier the emoji face leaves out", QStringLiteral("👍🏻"),
                 QStringLiteral("🏻")},
        TextCase{"a flag: regional indicators the emoji face leaves out", QStringLiteral("🇨🇳"),
                 QStringLiteral("🇨🇳")}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return "case" + std::to_string(info.index); });

TEST(DescribeCharacters, GivesEachCharacterWithItsCode)
{
    EXPECT_EQ(DescribeCharacters(QStringLiteral("\U00020000億")), QStringLiteral("\U00020000 (U+20000) 億 (U+5104)"));
    // A lower-case letter is named as typed; only its code is upper-case.
    EXPECT_EQ(DescribeCharacters(QStringLiteral("ïa")), QStringLiteral("ï (U+00EF) a (U+0061)"));
}

} // namespace
