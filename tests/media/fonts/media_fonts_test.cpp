// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded font subsets: names, weights and coverage.
#include "fonts.h"
#include "tests/media/mediacheck.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QRawFont>
#include <QStringDecoder>

using namespace mediacheck;

namespace {

// Every character of GB2312 (rows 0xA1..0xF7, columns 0xA1..0xFE that decode), with the few
// GBK additions that share those rows.
QString gb2312Characters()
{
    QStringDecoder gb("GB18030");
    QString out;
    for (int hi = 0xA1; hi <= 0xF7; ++hi) {
        if (hi >= 0xAA && hi <= 0xAF)
            continue; // unassigned rows
        for (int lo = 0xA1; lo <= 0xFE; ++lo) {
            const char bytes[2] = {char(hi), char(lo)};
            const QString c = gb.decode(QByteArrayView(bytes, 2));
            // GB18030 also fills a few free slots of these rows; U+1E3F (A8BC) is a Latin letter
            // that no CJK font carries, and private-use slots hold nothing to draw.
            if (c.size() == 1 && c.at(0).unicode() >= 0xA0 && c.at(0) != QChar::ReplacementCharacter &&
                c.at(0).unicode() != 0x1E3F && !(c.at(0).unicode() >= 0xE000 && c.at(0).unicode() <= 0xF8FF))
                out += c;
        }
    }
    return out;
}

struct FontCase {
    const char *path;
    const char *family;
    int weight;
};
void PrintTo(const FontCase &c, std::ostream *os) { *os << c.path; }

class EmbeddedFont : public ::testing::TestWithParam<FontCase> {};

TEST_P(EmbeddedFont, HasItsFamilyWeightAndCoversGb2312)
{
    const FontCase &c = GetParam();
    const QByteArray data = readResource(QString::fromUtf8(c.path));
    ASSERT_FALSE(data.isEmpty()) << c.path;
    QRawFont raw(data, 20);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), QString::fromLatin1(c.family));
    EXPECT_EQ(raw.weight(), c.weight);

    QString missing;
    const QString gb = gb2312Characters();
    ASSERT_GT(gb.size(), 7000);
    const QString extra = QStringLiteral("，。！？：；、“”‘’（）…—～《》【】·∩╯□╰♥") +
                          QStringLiteral("O(∩_∩)O~o(╯□╰)o ASCII 0123456789 abcxyz ABCXYZ !\"#$%&'*+,-./<=>?@[\\]^_`{|}~");
    for (const QString &set : {gb, extra})
        for (QChar ch : set)
            if (ch != QLatin1Char(' ') && !raw.supportsCharacter(ch))
                missing += ch;
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " characters missing, e.g. "
                                   << missing.left(20).toStdString();

    // Characters of the Table of General Standard Chinese Characters outside GB2312, names
    // among them, some in the extension blocks.
    for (const char32_t ch : {U'堃', U'玥', U'喆', U'昇', U'珺', U'\u3447', U'\U0002C317', U'\U0002CE93'})
        EXPECT_TRUE(raw.supportsCharacter(ch)) << "U+" << std::hex << unsigned(ch);
    // Nothing outside the two tables is carried, e.g. the first character of extension B.
    EXPECT_FALSE(raw.supportsCharacter(0x20000));
}

// The emoji face: its family name (the show's text falls back to it by name), colour
// bitmaps for the emoji of love letters, and a size that keeps the show small.
TEST(EmojiFont, CarriesTheLoveLetterEmoji)
{
    const QByteArray data = readResource(QStringLiteral(":/fonts/emoji"));
    ASSERT_FALSE(data.isEmpty());
    EXPECT_LE(data.size(), 1024 * 1024);
    QRawFont raw(data, 32);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), QStringLiteral("Noto Color Emoji"));
    for (const char32_t ch : {U'❤', U'\U0001F339', U'\U0001F495', U'\U0001F618', U'\U0001F970', U'\U0001F64F',
                              U'\U0001FAF6', U'\U0001F31F', U'\U0001F319', U'\U0001F381', U'\U0001F338'})
        EXPECT_TRUE(raw.supportsCharacter(ch)) << "U+" << std::hex << unsigned(ch);
    EXPECT_FALSE(raw.supportsCharacter(0x1F3FB)); // no skin-tone modifiers
}

INSTANTIATE_TEST_SUITE_P(All, EmbeddedFont,
                         ::testing::Values(FontCase{":/fonts/sans-regular", "Noto Sans CJK SC", 400},
                                           FontCase{":/fonts/sans-bold", "Noto Sans CJK SC", 700},
                                           FontCase{":/fonts/serif-bold", "Noto Serif CJK SC", 700}));

// Registering adds the four faces once, however often it is called.
TEST(RegisterEmbeddedFonts, AddsEachFaceOnceUnderItsFamilyName)
{
    amor::RegisterEmbeddedFonts();
    amor::RegisterEmbeddedFonts();
    QStringList families;
    int faces = 0;
    for (int id = 0; id < 10; ++id) {
        const QStringList f = QFontDatabase::applicationFontFamilies(id);
        if (f.isEmpty())
            continue;
        ++faces;
        families += f;
    }
    EXPECT_EQ(faces, 4);
    EXPECT_EQ(families.count(QStringLiteral("Noto Color Emoji")), 1);
    EXPECT_EQ(families.count(QStringLiteral("Noto Sans CJK SC")), 2);
    EXPECT_EQ(families.count(QStringLiteral("Noto Serif CJK SC")), 1);
    EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Bold")));
}

} // namespace
