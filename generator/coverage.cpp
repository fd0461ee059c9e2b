// SPDX-License-Identifier: GPL-3.0-or-later
#include "coverage.h"

#include <QFile>

#include <algorithm>

namespace amor {

namespace {

std::string_view View(const QByteArray &b) { return std::string_view(b.constData(), size_t(b.size())); }

QByteArray ReadResource(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

bool ReadCharacterMap(const QByteArray &font, std::vector<std::pair<char32_t, char32_t>> *ranges)
{
    return gen::ReadCharacterMap(View(font), ranges);
}

namespace {

std::vector<std::string_view> Views(const QList<QByteArray> &faces)
{
    std::vector<std::string_view> out;
    for (const QByteArray &face : faces)
        out.push_back(View(face));
    return out;
}

} // namespace

FontCoverage::FontCoverage(const QList<QByteArray> &textFaces, const QByteArray &fallback)
    : core_(Views(textFaces), View(fallback))
{
}

const FontCoverage &FontCoverage::Carried()
{
    // The faces the show's texts are drawn with and the emoji face they fall back to.
    static const FontCoverage carried({ReadResource(":/fonts/sans-bold"), ReadResource(":/fonts/serif-bold")},
                                      ReadResource(":/fonts/emoji"));
    return carried;
}

bool FontCoverage::covers(char32_t c) const { return core_.covers(c); }

QString FontCoverage::uncovered(QStringView text) const
{
    const QList<uint> codes = text.toUcs4();
    const std::u32string found =
        core_.uncovered(std::u32string_view(reinterpret_cast<const char32_t *>(codes.constData()), size_t(codes.size())));
    return QString::fromUcs4(found.data(), qsizetype(found.size()));
}

const FontCoverage *FontCoverage::ForTarget(QStringView target)
{
    // The Linux show draws with Qt from the carried faces; the Windows one embeds the
    // very same files and draws what they hold itself (GDI for the text faces, the
    // emoji face's own pictures), with the same fallback.
    if (target == u"linux" || target == u"windows")
        return &Carried();
    return nullptr;
}

QString UncoveredCharacters(QStringView text, QStringView target)
{
    const FontCoverage *coverage = FontCoverage::ForTarget(target);
    return (coverage ? *coverage : FontCoverage::Carried()).uncovered(text);
}

QString DescribeCharacters(QStringView chars)
{
    QStringList parts;
    for (const uint code : chars.toUcs4()) {
        const char32_t c = code;
        // Only the code point is upper-cased: the character itself is named as typed.
        parts << QStringLiteral("%1 (U+%2)").arg(QString::fromUcs4(&c, 1),
                                                QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper());
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace amor
