// SPDX-License-Identifier: GPL-3.0-or-later
#include "coverage.h"

#include <QFile>

#include <algorithm>

namespace amor {

namespace {

quint32 Be(const QByteArray &d, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(d[at + i]);
    return v;
}

bool Fits(const QByteArray &d, qint64 at, qint64 bytes)
{
    return at >= 0 && bytes >= 0 && at + bytes <= d.size();
}

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

void AddCode(Ranges &r, char32_t c)
{
    if (!r.empty() && r.back().second + 1 == c)
        r.back().second = c;
    else
        r.emplace_back(c, c);
}

// Format 4: segments of the Basic Multilingual Plane.
bool ReadFormat4(const QByteArray &d, qsizetype at, Ranges &out)
{
    if (!Fits(d, at, 14))
        return false;
    const int segCount = int(Be(d, at + 6, 2) / 2);
    const qsizetype ends = at + 14, starts = ends + 2 * segCount + 2, deltas = starts + 2 * segCount,
                    rangeOffsets = deltas + 2 * segCount;
    if (!Fits(d, ends, 8 * qint64(segCount) + 2))
        return false;
    for (int s = 0; s < segCount; ++s) {
        const quint32 end = Be(d, ends + 2 * s, 2), start = Be(d, starts + 2 * s, 2);
        const quint32 delta = Be(d, deltas + 2 * s, 2), rangeOffset = Be(d, rangeOffsets + 2 * s, 2);
        for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
            quint32 glyph;
            if (rangeOffset == 0) {
                glyph = (c + delta) & 0xFFFF;
            } else {
                const qsizetype g = rangeOffsets + 2 * s + rangeOffset + 2 * (c - start);
                if (!Fits(d, g, 2))
                    return false;
                glyph = Be(d, g, 2);
                if (glyph)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            if (glyph)
                AddCode(out, char32_t(c));
        }
    }
    return true;
}

// Format 12: groups over the whole code space.
bool ReadFormat12(const QByteArray &d, qsizetype at, Ranges &out)
{
    if (!Fits(d, at, 16))
        return false;
    const quint32 groups = Be(d, at + 12, 4);
    if (!Fits(d, at + 16, 12 * qint64(groups)))
        return false;
    for (quint32 i = 0; i < groups; ++i) {
        const qsizetype g = at + 16 + 12 * qsizetype(i);
        quint32 start = Be(d, g, 4);
        const quint32 end = std::min<quint32>(Be(d, g + 4, 4), 0x10FFFF);
        if (Be(d, g + 8, 4) == 0)
            ++start; // the first code of the group maps to the missing glyph
        if (start <= end)
            out.emplace_back(char32_t(start), char32_t(end));
    }
    return true;
}

Ranges Normalise(Ranges r)
{
    std::sort(r.begin(), r.end());
    Ranges out;
    for (const auto &[a, b] : r) {
        if (!out.empty() && a <= out.back().second + 1)
            out.back().second = std::max(out.back().second, b);
        else
            out.emplace_back(a, b);
    }
    return out;
}

// Characters that draw nothing of their own: control characters (a line break
// starts a new line, the others show as spaces) and the default-ignorable marks
// that only steer other characters (joiners, direction marks, variation selectors).
bool DrawsNothing(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180F)
           || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)
           || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE0FFF);
}

QByteArray ReadResource(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

bool ReadCharacterMap(const QByteArray &d, Ranges *ranges)
{
    ranges->clear();
    if (!Fits(d, 0, 12))
        return false;
    const int tables = int(Be(d, 4, 2));
    if (!Fits(d, 12, 16 * qint64(tables)))
        return false;
    qsizetype cmap = -1;
    for (int i = 0; i < tables; ++i)
        if (d.mid(12 + 16 * i, 4) == "cmap")
            cmap = qsizetype(Be(d, 12 + 16 * i + 8, 4));
    if (cmap < 0 || !Fits(d, cmap, 4))
        return false;
    const int subtables = int(Be(d, cmap + 2, 2));
    if (!Fits(d, cmap + 4, 8 * qint64(subtables)))
        return false;
    Ranges all;
    bool any = false;
    for (int i = 0; i < subtables; ++i) {
        const qsizetype rec = cmap + 4 + 8 * i;
        const quint32 platform = Be(d, rec, 2), encoding = Be(d, rec + 2, 2);
        // Unicode subtables: platform 0 (any but the variation sequences, 5), or
        // Windows Unicode BMP (1) and full repertoire (10).
        if (!((platform == 0 && encoding != 5) || (platform == 3 && (encoding == 1 || encoding == 10))))
            continue;
        const qsizetype at = cmap + qsizetype(Be(d, rec + 4, 4));
        if (!Fits(d, at, 2))
            return false;
        const quint32 format = Be(d, at, 2);
        if (format == 4) {
            if (!ReadFormat4(d, at, all))
                return false;
            any = true;
        } else if (format == 12) {
            if (!ReadFormat12(d, at, all))
                return false;
            any = true;
        }
    }
    *ranges = Normalise(std::move(all));
    return any;
}

FontCoverage::FontCoverage(const QList<QByteArray> &textFaces, const QByteArray &fallback)
{
    for (const QByteArray &face : textFaces) {
        Ranges r;
        valid_ = ReadCharacterMap(face, &r) && valid_;
        text_.push_back(std::move(r));
    }
    valid_ = !textFaces.isEmpty() && ReadCharacterMap(fallback, &fallback_) && valid_;
}

const FontCoverage &FontCoverage::Carried()
{
    // The faces the show's texts are drawn with and the emoji face they fall back to.
    static const FontCoverage carried({ReadResource(":/fonts/sans-bold"), ReadResource(":/fonts/serif-bold")},
                                      ReadResource(":/fonts/emoji"));
    return carried;
}

bool FontCoverage::inRanges(const Ranges &r, char32_t c)
{
    auto it = std::upper_bound(r.begin(), r.end(), c,
                               [](char32_t v, const std::pair<char32_t, char32_t> &g) { return v < g.first; });
    return it != r.begin() && c <= std::prev(it)->second;
}

bool FontCoverage::covers(char32_t c) const
{
    if (DrawsNothing(c))
        return true;
    if (!valid_)
        return false;
    if (inRanges(fallback_, c))
        return true;
    return std::all_of(text_.begin(), text_.end(), [c](const Ranges &r) { return inRanges(r, c); });
}

QString FontCoverage::uncovered(QStringView text) const
{
    QString out;
    std::vector<char32_t> seen;
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        if (covers(c) || std::find(seen.begin(), seen.end(), c) != seen.end())
            continue;
        seen.push_back(c);
        out += QString::fromUcs4(&c, 1);
    }
    return out;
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
        parts << QStringLiteral("%1 (U+%2)").arg(QString::fromUcs4(&c, 1))
                     .arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace amor
