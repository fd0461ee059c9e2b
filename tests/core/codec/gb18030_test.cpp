// SPDX-License-Identifier: GPL-3.0-or-later
// The core's GB18030 codec against Qt's (ICU's): every Unicode scalar value
// encodes to the same bytes and decodes back; every two-byte sequence decodes
// alike; broken input becomes U+FFFD without losing the text around it.
#include "gb18030.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <string>

namespace {

// Converts one code point to UTF-8 through Qt, so that a single code point can be encoded on its
// own when a whole block disagrees.
std::string Utf8Of(char32_t cp)
{
    return QString::fromUcs4(&cp, 1).toStdString();
}

TEST(Gb18030, EveryScalarValueEncodesAsIcuDoesAndDecodesBack)
{
    QStringEncoder icu("GB18030");
    // Stops the test at once if this Qt build has no GB18030 codec, rather than comparing against
    // an invalid encoder.
    ASSERT_TRUE(icu.isValid());
    int checked = 0;
    // In blocks, so a mismatch names its first code point without a million calls to ICU.
    for (char32_t block = 0; block <= 0x10FFFF; block += 0x1000) {
        // Each block holds 0x1000 code points, except that the surrogates U+D800..U+DFFF are left
        // out because they are not scalar values. The block at 0xD000 therefore keeps only 0x800
        // of them.
        std::u32string cps;
        for (char32_t cp = block; cp < block + 0x1000; ++cp)
            if (cp < 0xD800 || cp > 0xDFFF)
                cps += cp;
        const QString text = QString::fromUcs4(cps.data(), qsizetype(cps.size()));
        const QByteArray expected = icu.encode(text);
        ASSERT_FALSE(icu.hasError());
        const std::string utf8 = text.toStdString();
        const std::string bytes = amor::Utf8ToGb18030(utf8);
        // Only a block whose bytes differ is re-encoded one code point at a time. The ASSERT then
        // stops at the first code point that differs and prints its hex bytes next to ICU's.
        if (bytes != expected.toStdString()) {
            for (const char32_t cp : cps) {
                const std::string one = amor::Utf8ToGb18030(Utf8Of(cp));
                const QByteArray want = icu.encode(QString::fromUcs4(&cp, 1));
                ASSERT_EQ(QByteArray::fromStdString(one).toHex().toStdString(), want.toHex().toStdString())
                    << "U+" << std::hex << unsigned(cp);
            }
        }
        // Decoding the core's own bytes must give back the exact UTF-8 the block started from.
        ASSERT_EQ(amor::Gb18030ToUtf8(bytes), utf8) << "block U+" << std::hex << unsigned(block);
        checked += int(cps.size());
    }
    // 0x110000 code points minus the 0x800 surrogates gives 1,112,064 scalar values, which proves
    // every block was walked.
    EXPECT_EQ(checked, 0x110000 - 0x800);
}

TEST(Gb18030, EveryTwoByteSequenceDecodesAsIcuDoes)
{
    QStringDecoder icu("GB18030");
    // Leads 0x81..0xFE and trails 0x40..0xFE without 0x7F give 126 × 190 = 23,940 pairs. Each pair
    // is checked against ICU's decoding.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const char b[2] = {char(lead), char(trail)};
            const QString want = icu.decode(QByteArrayView(b, 2));
            EXPECT_EQ(amor::Gb18030ToUtf8(std::string_view(b, 2)), want.toStdString())
                << std::hex << lead << ' ' << trail;
        }
}

struct Broken {
    const char *name;
    std::string bytes;
    std::string utf8;
};
// Lets gtest name a failing case by its label instead of printing its raw bytes.
void PrintTo(const Broken &b, std::ostream *os) { *os << b.name; }

class Gb18030Broken : public ::testing::TestWithParam<Broken> {};

TEST_P(Gb18030Broken, BecomesReplacementAndKeepsTheRest)
{
    EXPECT_EQ(amor::Gb18030ToUtf8(GetParam().bytes), GetParam().utf8);
}

// In "cut four-byte", the lone 0x81 before '0' becomes U+FFFD and the '0' survives as ASCII. The
// final 0x81 has nothing after it, so it becomes a second U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gb18030Broken,
    ::testing::Values(Broken{"lead at the end", "A\xB0", "A\uFFFD"},
                      Broken{"lead before ASCII", "\xB0 \xB0\xAE", "\uFFFD 爱"},
                      Broken{"lone 0x80 and 0xFF", "\x80\xFF", "\uFFFD\uFFFD"},
                      Broken{"cut four-byte", "\x81\x30\x81", "\uFFFD" "0\uFFFD"},
                      Broken{"four bytes past U+10FFFF", "\xE4\x30\x81\x30", "\uFFFD"},
                      Broken{"four bytes in the gap after U+FFFF", std::string("\x84\x31\xA5\x30", 4),
                             "\uFFFD"}));

TEST(Gb18030, MalformedUtf8BecomesQuestionMarks)
{
    // Every byte of a bad sequence becomes one '?'. The overlong pair gives two, the encoded
    // surrogate three and the cut four-byte sequence three. Valid text, including a four-byte
    // character, encodes normally.
    EXPECT_EQ(amor::Utf8ToGb18030("a\xC0\xAF" "b"), "a??b");
    EXPECT_EQ(amor::Utf8ToGb18030("\xED\xA0\x80"), "???"); // an encoded surrogate
    EXPECT_EQ(amor::Utf8ToGb18030("\xF0\x9F\x98"), "???"); // cut
    EXPECT_EQ(amor::Utf8ToGb18030("我爱你😀"), "\xCE\xD2\xB0\xAE\xC4\xE3\x94\x39\xFC\x36");
}

} // namespace
