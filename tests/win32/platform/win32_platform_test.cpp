// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows platform layer's pieces under Wine, against what this machine's
// build produces: the carried media are the very files, the pictures decode to the
// pixels Qt decodes, the carried fonts load and measure, the text codec agrees with
// the Linux one, the content slot holds the placeholder and the clock ticks.
#include "winetest.h"

#include "generator/coverage.h"
#include "fonts.h"
#include "textcodec.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

namespace {

const QString kProbe = QStringLiteral(AMOR_BIN_DIR "/amor-win32-probe.exe");

std::uint32_t Fnv(const QByteArray &b)
{
    std::uint32_t h = 2166136261u;
    for (char c : b)
        h = (h ^ std::uint8_t(c)) * 16777619u;
    return h;
}

// "<w> <h>\n" then premultiplied BGRA.
QImage ReadRaw(const QString &path)
{
    const QByteArray raw = wine::ReadAll(path);
    const qsizetype nl = raw.indexOf('\n');
    if (nl < 0)
        return {};
    const QList<QByteArray> wh = raw.left(nl).split(' ');
    const int w = wh.value(0).toInt(), h = wh.value(1).toInt();
    if (w <= 0 || h <= 0 || raw.size() - nl - 1 != qsizetype(w) * h * 4)
        return {};
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        memcpy(img.scanLine(y), raw.constData() + nl + 1 + qsizetype(y) * w * 4, size_t(w) * 4);
    return img;
}

// The resource names the probe lists, mapped to the files the Linux build carries.
std::map<QString, QString> CarriedFiles()
{
    std::map<QString, QString> files;
    for (const char *qrc : {"show.qrc", "fonts_bold.qrc"}) {
        const QString text = QString::fromUtf8(wine::ReadAll(QStringLiteral(AMOR_SOURCE_DIR "/media/") + qrc));
        const QString prefix = text.section(QStringLiteral("prefix=\""), 1).section(u'"', 0, 0);
        qsizetype at = 0;
        while ((at = text.indexOf(QStringLiteral("<file alias=\""), at)) >= 0) {
            at += 13;
            const QString alias = text.mid(at, text.indexOf(u'"', at) - at);
            const qsizetype p = text.indexOf(u'>', at) + 1;
            const QString file = text.mid(p, text.indexOf(u'<', p) - p);
            files[u':' + prefix + u'/' + alias] = QStringLiteral(AMOR_SOURCE_DIR "/media/") + file;
        }
    }
    return files;
}

// Captions with colour emoji and characters beyond the basic plane, drawn on
// Windows as the Linux show draws them (the carried emoji face as the fallback).
struct EmojiCase {
    const char *family;
    int pixels;
    const char *text;
    bool pictureOnly; // nothing but emoji pictures: compared pixel by pixel
};
const EmojiCase kEmojiCases[] = {
    {"Noto Sans CJK SC", 29, "🌹💖", true},
    {"Noto Serif CJK SC", 20, "🌹🌹💖🌹🌹🌹", true},
    {"Noto Sans CJK SC", 40, "❤️‍🔥👩‍❤️‍👨👨‍👩‍👧", true}, // joined sequences, one picture each
    {"Noto Serif CJK SC", 32, "送你🌹\uFE0F我爱你😘", false},
    {"Noto Sans CJK SC", 29, "国旗🇨🇳 点赞👍🏽 握手🧑‍🤝‍🧑", false}, // what the face lacks: one box a character
    {"Noto Serif CJK SC", 24, "𬌗𠀀字", false},                    // beyond the basic plane, one glyph each
};

class Win32Platform : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        QFile in(dir_->filePath("text.in"));
        in.open(QIODevice::WriteOnly);
        in.write("Noto Serif CJK SC|20|我爱你，亲爱的 ABC\nNoto Sans CJK SC|29|结束语 xyz\n"
                 "Noto Serif CJK SC|32|献花之后的话\n");
        for (const EmojiCase &c : kEmojiCases)
            in.write(QStringLiteral("%1|%2|%3\n").arg(c.family).arg(c.pixels).arg(c.text).toUtf8());
        in.close();
        QFile gb(dir_->filePath("gb18030.in"));
        gb.open(QIODevice::WriteOnly);
        gb.write(Sample());
        gb.close();
        run_ = new wine::Run(wine::Exe(kProbe, {QStringLiteral("all")}, dir_->path()));
    }
    static void TearDownTestSuite()
    {
        delete run_;
        delete dir_;
    }
    // Chinese text, characters outside GBK (4 bytes: emoji and their joiners and
    // selectors among them), one outside the BMP, then every character of the basic
    // plane from U+0080 on (the surrogates aside).
    static QByteArray Sample()
    {
        QString text = QStringLiteral("我爱你，亲爱的！ABC 亅億 😀 € ❤️‍🔥✨⭐☀|");
        for (char16_t c = 0x80; c != 0; ++c)
            if (c < 0xD800 || c >= 0xE000)
                text += QChar(c);
        return amor::EncodeText(text);
    }
    static QString file(const char *name) { return dir_->filePath(QString::fromLatin1(name)); }
    static QTemporaryDir *dir_;
    static wine::Run *run_;
};

QTemporaryDir *Win32Platform::dir_ = nullptr;
wine::Run *Win32Platform::run_ = nullptr;

TEST_F(Win32Platform, CarriesTheSameMediaBytes)
{
    ASSERT_EQ(run_->code, 0) << run_->err.constData();
    const auto files = CarriedFiles();
    std::map<QString, std::pair<qint64, QString>> listed;
    for (const QByteArray &line : wine::ReadAll(file("media.txt")).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 3)
            listed[QString::fromUtf8(f[0])] = {f[1].toLongLong(), QString::fromLatin1(f[2])};
    }
    ASSERT_EQ(listed.size(), files.size());
    for (const auto &[name, path] : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = wine::ReadAll(path);
        ASSERT_TRUE(listed.count(name));
        EXPECT_EQ(listed[name].first, bytes.size());
        EXPECT_EQ(listed[name].second, QStringLiteral("%1").arg(Fnv(bytes), 8, 16, QLatin1Char('0')));
    }
}

TEST_F(Win32Platform, PicturesDecodeToQtsPixels)
{
    ASSERT_EQ(run_->code, 0) << run_->err.constData();
    const auto files = CarriedFiles();
    int pictures = 0;
    for (const QByteArray &line : wine::ReadAll(file("pictures.txt")).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 4)
            continue;
        const QString name = QString::fromUtf8(f[0]);
        SCOPED_TRACE(name.toStdString());
        ++pictures;
        QImageReader reader(files.at(name));
        reader.setAllocationLimit(512);
        const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage got = ReadRaw(file(f[1].constData()));
        ASSERT_FALSE(got.isNull());
        ASSERT_EQ(got.size(), expected.size());
        // Every pixel of PNG and GIF exactly; JPEG decoders may round the colour
        // transform differently: at most 2 levels per channel.
        const bool jpeg = files.at(name).endsWith(QStringLiteral(".jpg"));
        int worst = 0;
        qint64 differing = 0;
        for (int y = 0; y < got.height(); ++y) {
            const auto *a = reinterpret_cast<const quint32 *>(got.constScanLine(y));
            const auto *b = reinterpret_cast<const quint32 *>(expected.constScanLine(y));
            for (int x = 0; x < got.width(); ++x) {
                if (a[x] == b[x])
                    continue;
                ++differing;
                for (int s = 0; s < 32; s += 8)
                    worst = std::max(worst, std::abs(int((a[x] >> s) & 255) - int((b[x] >> s) & 255)));
            }
        }
        if (jpeg)
            EXPECT_LE(worst, 2);
        else
            EXPECT_EQ(differing, 0);
    }
    EXPECT_EQ(pictures, 16);
}

TEST_F(Win32Platform, CarriedFontsLoadAndMeasure)
{
    ASSERT_EQ(run_->code, 0) << run_->err.constData();
    const QList<QByteArray> lines = wine::ReadAll(file("text.txt")).split('\n');
    ASSERT_GE(lines.size(), 4);
    // The prefix has no fonts of its own (an empty font configuration): the sizes
    // come from the carried faces.
    EXPECT_EQ(lines[0], "fonts 1");
    // The same faces measure as Qt measures them on Linux: the same height (ascent
    // + descent), and an advance within a few pixels (hinting and rounding differ).
    amor::RegisterEmbeddedFonts();
    const QList<std::tuple<QString, int, QString>> styles = {
        {QStringLiteral("Noto Serif CJK SC"), 20, QStringLiteral("我爱你，亲爱的 ABC")},
        {QStringLiteral("Noto Sans CJK SC"), 29, QStringLiteral("结束语 xyz")},
        {QStringLiteral("Noto Serif CJK SC"), 32, QStringLiteral("献花之后的话")}};
    for (int i = 0; i < styles.size(); ++i) {
        const auto &[family, px, text] = styles[i];
        QFont f(family);
        f.setPixelSize(px);
        f.setWeight(QFont::Bold);
        const QFontMetrics fm(f);
        const QList<QByteArray> got = lines[i + 1].split(' ');
        ASSERT_EQ(got.size(), 3);
        EXPECT_EQ(got[2].toInt(), fm.height()) << text.toStdString();
        EXPECT_NEAR(got[1].toInt(), fm.horizontalAdvance(text), 3) << text.toStdString();
    }
    const QList<QByteArray> a = lines[1].split(' ');
    // The drawn caption: red, its coverage as alpha, some pixels fully opaque.
    const QImage text = ReadRaw(file("text.raw"));
    ASSERT_EQ(text.width(), a[1].toInt());
    int opaque = 0, partial = 0, other = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            const QRgb p = text.pixel(x, y);
            if (qAlpha(p) == 255 && p == qRgb(255, 0, 0))
                ++opaque;
            else if (qAlpha(p) > 0 && qAlpha(p) < 255)
                ++partial;
            else if (qAlpha(p) != 0)
                ++other;
        }
    EXPECT_GT(opaque, 300);
    EXPECT_GT(partial, 100);
    EXPECT_EQ(other, 0);
}

// The caption as the Linux show draws it: the family, then the colour emoji face.
QImage QtCaption(const EmojiCase &c, int width, int height)
{
    QFont f(QString::fromUtf8(c.family));
    f.setPixelSize(c.pixels);
    f.setWeight(QFont::Bold);
    f.setFamilies({QString::fromUtf8(c.family), QStringLiteral("Noto Color Emoji")});
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setFont(f);
    p.setPen(QColor(255, 0, 0));
    p.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(c.text));
    return img;
}

// The bounds of the pixels more than half opaque.
QRect Opaque(const QImage &img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 128)
                r |= QRect(x, y, 1, 1);
    return r;
}

TEST_F(Win32Platform, EmojiAndRareCharactersAreDrawnAsOnLinux)
{
    ASSERT_EQ(run_->code, 0) << run_->err.constData();
    amor::RegisterEmbeddedFonts();
    const QList<QByteArray> lines = wine::ReadAll(file("text.txt")).split('\n');
    for (std::size_t i = 0; i < std::size(kEmojiCases); ++i) {
        const EmojiCase &c = kEmojiCases[i];
        SCOPED_TRACE(c.text);
        QFont f(QString::fromUtf8(c.family));
        f.setPixelSize(c.pixels);
        f.setWeight(QFont::Bold);
        f.setFamilies({QString::fromUtf8(c.family), QStringLiteral("Noto Color Emoji")});
        const QFontMetrics fm(f);
        const int line = 4 + int(i);
        ASSERT_GT(lines.size(), line);
        const QList<QByteArray> got = lines[line].split(' ');
        ASSERT_GE(got.size(), 3);
        // The characters drawn as boxes are those the generator warns about for a
        // Windows show, each a whole character (never half of a pair).
        QString boxes;
        for (qsizetype k = 3; k < got.size(); ++k) {
            const char32_t code = char32_t(got[k].toUInt(nullptr, 16));
            if (!boxes.contains(QString::fromUcs4(&code, 1)))
                boxes += QString::fromUcs4(&code, 1);
        }
        EXPECT_EQ(boxes, amor::UncoveredCharacters(QString::fromUtf8(c.text), u"windows"));
        // The same advance (a surrogate pair is one character, a joined sequence one
        // picture) and the same height.
        EXPECT_NEAR(got[1].toInt(), fm.horizontalAdvance(QString::fromUtf8(c.text)), 3);
        EXPECT_EQ(got[2].toInt(), fm.height());
        const QImage drawn = ReadRaw(file(QStringLiteral("text%1.raw").arg(line - 1).toUtf8().constData()));
        ASSERT_FALSE(drawn.isNull());
        int coloured = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor p = QColor::fromRgba(drawn.pixel(x, y));
                coloured += p.alpha() > 128 && (p.green() > 60 || p.blue() > 60);
            }
        const bool hasEmoji = QString::fromUtf8(c.text).contains(QRegularExpression(QStringLiteral("[🌹😘👍🤝]")));
        if (hasEmoji || c.pictureOnly)
            EXPECT_GT(coloured, 40); // in colour, not in the text's red
        if (!c.pictureOnly)
            continue;
        // Nothing but pictures: the same pictures, at the same size and on the same
        // baseline (the scaling filters differ at the edges).
        const QImage expected = QtCaption(c, drawn.width(), drawn.height());
        double diff = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b))
                        + std::abs(qAlpha(a) - qAlpha(b));
            }
        EXPECT_LT(diff / (4.0 * drawn.width() * drawn.height()), 12.0);
        // Their outlines agree within a pixel on every side.
        const QRect a = Opaque(drawn), b = Opaque(expected);
        EXPECT_NEAR(a.left(), b.left(), 1);
        EXPECT_NEAR(a.top(), b.top(), 1);
        EXPECT_NEAR(a.right(), b.right(), 1);
        EXPECT_NEAR(a.bottom(), b.bottom(), 1);
    }
}

TEST_F(Win32Platform, TextCodecAgreesWithTheLinuxOne)
{
    ASSERT_EQ(run_->code, 0) << run_->err.constData();
    const QString text = amor::DecodeText(Sample());
    const QString got = QString::fromUtf8(wine::ReadAll(file("gb18030.out")));
    // Exactly, with or without code page 54936 (Wine 8 lacks it: the layer then
    // decodes by hand, four-byte characters of the basic plane included, such as
    // the symbols, joiners and selectors of emoji).
    ASSERT_EQ(got.size(), text.size());
    int differing = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (got[i] != text[i] && ++differing <= 5)
            ADD_FAILURE() << "U+" << std::hex << unsigned(text[i].unicode()) << " decoded as U+"
                          << unsigned(got[i].unicode());
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(got.startsWith(QStringLiteral("我爱你，亲爱的！ABC 亅億 😀 € ❤️‍🔥✨⭐☀|")));
    // And back to the very bytes.
    const QByteArray back = wine::ReadAll(file("gb18030.back"));
    EXPECT_EQ(back.size(), Sample().size());
    EXPECT_TRUE(back == Sample());
}

TEST_F(Win32Platform, ContentSlotHoldsThePlaceholder)
{
    ASSERT_EQ(run_->code, 0) << run_->err.constData();
    const QByteArray placeholder = wine::ReadAll(QStringLiteral(AMOR_BIN_DIR "/../placeholder.bin"));
    ASSERT_EQ(placeholder.size(), 19340);
    EXPECT_EQ(wine::ReadAll(file("slot.txt")).trimmed(),
              QByteArray::number(placeholder.size()) + ' '
                  + QStringLiteral("%1").arg(Fnv(placeholder), 8, 16, QLatin1Char('0')).toLatin1());
}

TEST_F(Win32Platform, ClockWaitsAndTicks)
{
    ASSERT_EQ(run_->code, 0) << run_->err.constData();
    std::map<QByteArray, qint64> v;
    for (const QByteArray &line : wine::ReadAll(file("clock.txt")).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 2)
            v[f[0]] = f[1].toLongLong();
    }
    // 200 chained waits of 10 ms never return early; lower bounds only (the
    // machine is shared).
    EXPECT_GE(v["waits"], 200);
    EXPECT_GE(v["elapsed"], 2000);
    EXPECT_GE(v["mean_late_us"], 0);
    EXPECT_EQ(v["single"], 1);
    EXPECT_GE(v["repeating"], 1);
    EXPECT_LE(v["repeating"], v["elapsed"] / 25 + 1);
    EXPECT_GT(v["busy"], 30);
}

} // namespace
