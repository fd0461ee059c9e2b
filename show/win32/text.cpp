// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

#include "gb18030.h"

#include "carriedmedia.h"

#include <windows.h>

#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace amor::win32 {

// Registers each carried font except the emoji face with GDI as a private memory font, once per
// process: the lambda runs only on the first call, and every later call returns its stored result.
// The result is true only when at least one face was found and each face registered with at least
// one font in it.
bool LoadCarriedFonts()
{
    static const bool loaded = [] {
        bool all = true;
        int faces = 0;
        ForEachCarriedMedia([&](std::string_view name, Blob blob) {
            // The colour emoji face holds bitmaps only, which GDI cannot draw: this
            // layer draws them itself (below).
            if (name.substr(0, 8) != ":/fonts/" || name == ":/fonts/emoji")
                return;
            ++faces;
            DWORD count = 0;
            HANDLE h = AddFontMemResourceEx(const_cast<std::uint8_t *>(blob.data), DWORD(blob.size),
                                            nullptr, &count);
            all = all && h && count > 0;
        });
        return all && faces > 0;
    }();
    return loaded;
}

namespace {

// ------------------------------------------------------------ font tables

// Big-endian reads inside one font file; every read is bounds-checked and gives 0
// past the end, so a damaged table draws nothing rather than reading astray.
struct Sfnt {
    const std::uint8_t *d = nullptr;
    std::size_t n = 0;

    std::uint32_t u8(std::size_t at) const { return at < n ? d[at] : 0; }
    std::uint32_t u16(std::size_t at) const { return at + 2 <= n ? (std::uint32_t(d[at]) << 8) | d[at + 1] : 0; }
    std::uint32_t u32(std::size_t at) const
    {
        return at + 4 <= n ? (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16)
                                 | (std::uint32_t(d[at + 2]) << 8) | d[at + 3]
                           : 0;
    }
    // Checks at <= n first and then compares len with n - at, so a huge length cannot overflow a
    // sum.
    bool fits(std::size_t at, std::size_t len) const { return at <= n && len <= n - at; }
    // Offset of a table, 0 when the font has none.
    std::size_t table(const char *tag) const
    {
        // The table directory holds the table count at offset 4, then 16-byte records from offset
        // 12 with the tag, a checksum, the offset at +8 and the length at +12. A table whose range
        // leaves the file is treated as absent; 0 can mean absent because the header occupies that
        // offset.
        const std::uint32_t count = u16(4);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t rec = 12 + 16 * std::size_t(i);
            if (fits(rec, 16) && std::memcmp(d + rec, tag, 4) == 0) {
                const std::size_t at = u32(rec + 8), len = u32(rec + 12);
                return fits(at, len) ? at : 0;
            }
        }
        return 0;
    }
};

// The font's Unicode character map (formats 4 and 12): code point -> glyph.
std::unordered_map<char32_t, std::uint16_t> ReadCharMap(const Sfnt &f)
{
    std::unordered_map<char32_t, std::uint16_t> map;
    const std::size_t cmap = f.table("cmap");
    if (!cmap)
        return map;
    const std::uint32_t subtables = f.u16(cmap + 2);
    for (int pass = 0; pass < 2; ++pass) // the BMP subtable first, the full one over it
        for (std::uint32_t i = 0; i < subtables; ++i) {
            const std::size_t rec = cmap + 4 + 8 * std::size_t(i);
            const std::uint32_t platform = f.u16(rec), encoding = f.u16(rec + 2);
            // Only Unicode subtables count: platform 0 except encoding 5, whose subtable holds
            // variation sequences, and the Windows platform's encodings 1 and 10.
            if (!((platform == 0 && encoding != 5) || (platform == 3 && (encoding == 1 || encoding == 10))))
                continue;
            const std::size_t at = cmap + f.u32(rec + 4);
            const std::uint32_t format = f.u16(at);
            // Format 4 layout: the segment count doubled at +6, the end codes from +14, two
            // reserved bytes, then the start codes, the deltas and the range offsets, each array
            // taking 2*segs bytes.
            if (pass == 0 && format == 4) {
                const std::uint32_t segs = f.u16(at + 6) / 2;
                const std::size_t ends = at + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                                  ranges = deltas + 2 * segs;
                for (std::uint32_t s = 0; s < segs; ++s) {
                    const std::uint32_t end = f.u16(ends + 2 * s), first = f.u16(starts + 2 * s);
                    const std::uint32_t delta = f.u16(deltas + 2 * s), ro = f.u16(ranges + 2 * s);
                    // The loop stops below 0xFFFF, so the closing 0xFFFF segment adds nothing.
                    for (std::uint32_t c = first; c <= end && c < 0xFFFF; ++c) {
                        // A nonzero range offset counts from its own slot in the range array, so
                        // the glyph is read at that slot plus the offset plus two bytes for each
                        // code past the start. With a zero offset the glyph is the code plus the
                        // delta.
                        std::uint32_t g = ro ? f.u16(ranges + 2 * s + ro + 2 * (c - first)) : c;
                        if (ro && !g)
                            continue;
                        // The delta wraps modulo 65536: code 0x41 with delta 0xFFE3 gives 0x24.
                        // Glyph 0, the missing glyph, is never stored.
                        g = (g + delta) & 0xFFFF;
                        if (g)
                            map[char32_t(c)] = std::uint16_t(g);
                    }
                }
            } else if (pass == 1 && format == 12) {
                // Format 12 keeps its group count at +12 and 12-byte groups from +16: first code,
                // last code and first glyph. A group array that leaves the file makes the loop
                // skip this subtable.
                const std::uint32_t groups = f.u32(at + 12);
                if (!f.fits(at + 16, 12 * std::size_t(groups)))
                    continue;
                for (std::uint32_t i2 = 0; i2 < groups; ++i2) {
                    const std::size_t g = at + 16 + 12 * std::size_t(i2);
                    const std::uint32_t first = f.u32(g), end = std::min<std::uint32_t>(f.u32(g + 4), 0x10FFFF);
                    const std::uint32_t glyph = f.u32(g + 8);
                    // Codes map to consecutive glyphs, so a group from 0x1F600 to 0x1F602 starting
                    // at glyph 100 gives glyphs 100, 101 and 102. A group is clamped to U+10FFFF
                    // and to 65536 codes, and glyphs past 65535 are dropped.
                    for (std::uint32_t c = first; c <= end && c - first < 0x10000; ++c)
                        if (glyph + (c - first) != 0 && glyph + (c - first) < 0x10000)
                            map[char32_t(c)] = std::uint16_t(glyph + (c - first));
                }
            }
        }
    return map;
}

// Whether a coverage table lists the glyph.
bool Covers(const Sfnt &f, std::size_t cov, std::uint16_t glyph, std::uint32_t *index)
{
    // Format 1 lists glyphs one by one, and the index is the glyph's position in the list. Format
    // 2 lists six-byte ranges: first glyph, last glyph and the coverage index of the first. For a
    // range 10 to 20 starting at index 5, glyph 13 gives index 8. Any other format covers nothing.
    const std::uint32_t format = f.u16(cov), count = f.u16(cov + 2);
    if (format == 1) {
        for (std::uint32_t i = 0; i < count; ++i)
            if (f.u16(cov + 4 + 2 * std::size_t(i)) == glyph) {
                *index = i;
                return true;
            }
    } else if (format == 2) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t r = cov + 4 + 6 * std::size_t(i);
            const std::uint32_t first = f.u16(r), last = f.u16(r + 2);
            if (glyph >= first && glyph <= last) {
                *index = f.u16(r + 4) + (glyph - first);
                return true;
            }
        }
    }
    return false;
}

// The colour emoji face the show carries: its character map, its joined
// sequences (ligatures of its substitution table) and its colour pictures (PNG
// bitmaps at one size, drawn scaled to the text's size as the Linux show does).
class EmojiFace {
public:
    EmojiFace()
    {
        // With no carried emoji face every table stays empty, so glyph() answers 0 for each
        // character and no emoji run ever forms.
        const Blob b = CarriedMedia(":/fonts/emoji");
        f_ = Sfnt{b.data, b.size};
        if (!b)
            return;
        cmap_ = ReadCharMap(f_);
        readLigatures();
        readStrike();
    }

    std::uint16_t glyph(char32_t c) const
    {
        // 0 means the face has no picture for the character.
        const auto it = cmap_.find(c);
        return it == cmap_.end() ? 0 : it->second;
    }

    // Joins the sequences the face draws as one picture, in place.
    void join(std::vector<std::uint16_t> &glyphs) const
    {
        // Applies each ligature subtable in turn over the whole sequence: the coverage offset is
        // at +2, the set count at +4 and the set offsets from +6. A ligature gives its result
        // glyph, a component count and the components after the first, because the first is the
        // covered glyph itself. The first matching ligature in the set replaces its components
        // with its one glyph, so [a, joiner, b] under a ligature a+joiner+b becomes one glyph, and
        // the scan continues after it.
        for (const std::size_t sub : ligatureSubtables_) {
            const std::size_t cov = sub + f_.u16(sub + 2);
            const std::uint32_t sets = f_.u16(sub + 4);
            for (std::size_t i = 0; i < glyphs.size(); ++i) {
                std::uint32_t index = 0;
                if (!Covers(f_, cov, glyphs[i], &index) || index >= sets)
                    continue;
                const std::size_t set = sub + f_.u16(sub + 6 + 2 * std::size_t(index));
                const std::uint32_t count = f_.u16(set);
                for (std::uint32_t l = 0; l < count; ++l) {
                    const std::size_t lig = set + f_.u16(set + 2 + 2 * std::size_t(l));
                    const std::uint32_t parts = f_.u16(lig + 2);
                    // A ligature longer than what remains of the sequence cannot match.
                    if (parts == 0 || i + parts > glyphs.size())
                        continue;
                    bool match = true;
                    for (std::uint32_t k = 1; k < parts && match; ++k)
                        match = glyphs[i + k] == f_.u16(lig + 4 + 2 * std::size_t(k - 1));
                    if (!match)
                        continue;
                    glyphs[i] = std::uint16_t(f_.u16(lig));
                    glyphs.erase(glyphs.begin() + std::ptrdiff_t(i) + 1, glyphs.begin() + std::ptrdiff_t(i + parts));
                    break;
                }
            }
        }
    }

    struct Picture {
        Image image;  // scaled to the text's size, premultiplied
        int left = 0; // from the pen position
        int top = 0;  // from the baseline, upwards
        int advance = 0;
    };

    // The glyph's picture for a font of `pixelSize` pixels (kept once made).
    const Picture &picture(std::uint16_t glyph, int pixelSize)
    {
        // Each glyph is cached at each size. Past 2000 entries the whole cache is emptied, so a
        // returned reference may not outlive the next call.
        const auto key = std::make_pair(glyph, pixelSize);
        auto it = pictures_.find(key);
        if (it != pictures_.end())
            return it->second;
        if (pictures_.size() > 2000)
            pictures_.clear();
        return pictures_.emplace(key, makePicture(glyph, pixelSize)).first->second;
    }

private:
    void readLigatures()
    {
        // Collects format-1 ligature substitution subtables, lookup type 4, and also follows
        // extension lookups, type 7, whose wrapped type is 4 to the subtable their 32-bit offset
        // names. The lookup list offset sits at +8 of the GSUB header; each lookup keeps its type
        // at 0, its subtable count at +4 and its subtable offsets from +6.
        const std::size_t gsub = f_.table("GSUB");
        if (!gsub)
            return;
        const std::size_t list = gsub + f_.u16(gsub + 8);
        const std::uint32_t lookups = f_.u16(list);
        for (std::uint32_t i = 0; i < lookups; ++i) {
            const std::size_t lookup = list + f_.u16(list + 2 + 2 * std::size_t(i));
            std::uint32_t type = f_.u16(lookup);
            const std::uint32_t subs = f_.u16(lookup + 4);
            for (std::uint32_t s = 0; s < subs; ++s) {
                std::size_t sub = lookup + f_.u16(lookup + 6 + 2 * std::size_t(s));
                if (type == 7) { // an extension: the real subtable is further on
                    if (f_.u16(sub + 2) != 4)
                        continue;
                    sub += f_.u32(sub + 4);
                } else if (type != 4) {
                    continue;
                }
                if (f_.u16(sub) == 1)
                    ligatureSubtables_.push_back(sub);
            }
        }
    }

    void readStrike()
    {
        // Of the strikes listed in CBLC, each a 48-byte record after a 32-bit count at +4, keeps
        // the one whose pixels-per-em byte at +45 is largest; a later strike of equal size does
        // not replace it. With no CBLC or CBDT table, or no strike at all, strike_ stays 0 and
        // every picture is empty.
        const std::size_t cblc = f_.table("CBLC");
        cbdt_ = f_.table("CBDT");
        if (!cblc || !cbdt_)
            return;
        const std::uint32_t sizes = f_.u32(cblc + 4);
        for (std::uint32_t i = 0; i < sizes; ++i) {
            const std::size_t rec = cblc + 8 + 48 * std::size_t(i);
            const int ppem = int(f_.u8(rec + 45));
            if (ppem > ppem_) {
                ppem_ = ppem;
                strike_ = rec;
                cblc_ = cblc;
            }
        }
    }

    // The PNG bytes of a glyph and its metrics at the strike's size.
    bool locate(std::uint16_t glyph, std::size_t *png, std::size_t *len, int *bearingX, int *bearingY,
                int *advance) const
    {
        // The strike's first field is the offset of its index subtable array within CBLC, and its
        // count sits at +8. Each 8-byte array entry gives a glyph range and the offset of its
        // index subtable from the array. That subtable names the index and image formats and the
        // data's offset in CBDT. Index format 1 holds 32-bit offsets and format 3 holds 16-bit
        // ones; a glyph's data runs from its own offset to the next glyph's.
        if (!strike_)
            return false;
        const std::size_t array = cblc_ + f_.u32(strike_);
        const std::uint32_t subtables = f_.u32(strike_ + 8);
        for (std::uint32_t i = 0; i < subtables; ++i) {
            const std::size_t rec = array + 8 * std::size_t(i);
            const std::uint32_t first = f_.u16(rec), last = f_.u16(rec + 2);
            if (glyph < first || glyph > last)
                continue;
            const std::size_t sub = array + f_.u32(rec + 4);
            const std::uint32_t indexFormat = f_.u16(sub), imageFormat = f_.u16(sub + 2);
            const std::size_t data = cbdt_ + f_.u32(sub + 4);
            std::size_t at = 0, end = 0;
            if (indexFormat == 1) {
                at = data + f_.u32(sub + 8 + 4 * std::size_t(glyph - first));
                end = data + f_.u32(sub + 8 + 4 * std::size_t(glyph - first + 1));
            } else if (indexFormat == 3) {
                at = data + f_.u16(sub + 8 + 2 * std::size_t(glyph - first));
                end = data + f_.u16(sub + 8 + 2 * std::size_t(glyph - first + 1));
            } else {
                return false;
            }
            if (end <= at || !f_.fits(at, end - at))
                return false;
            std::size_t metrics = 0;
            // Image formats 17 and 18 carry small (5-byte) or big (8-byte) metrics, followed by a
            // 32-bit PNG length and the PNG itself. Both formats keep the bearings and the advance
            // at bytes 2 to 4, and any other format yields no picture.
            if (imageFormat == 17) {
                metrics = 5;
                *bearingX = int(std::int8_t(f_.u8(at + 2)));
                *bearingY = int(std::int8_t(f_.u8(at + 3)));
                *advance = int(f_.u8(at + 4));
            } else if (imageFormat == 18) {
                metrics = 8;
                *bearingX = int(std::int8_t(f_.u8(at + 2)));
                *bearingY = int(std::int8_t(f_.u8(at + 3)));
                *advance = int(f_.u8(at + 4));
            } else {
                return false;
            }
            *len = f_.u32(at + metrics);
            *png = at + metrics + 4;
            // The PNG must lie inside the file and inside the glyph's own data range.
            return f_.fits(*png, *len) && *png + *len <= end;
        }
        return false;
    }

    Picture makePicture(std::uint16_t glyph, int pixelSize) const
    {
        Picture p;
        std::size_t png = 0, len = 0;
        int bx = 0, by = 0, adv = 0;
        // A glyph without data gives an empty picture with zero advance, which adds no width and
        // draws nothing.
        if (!locate(glyph, &png, &len, &bx, &by, &adv))
            return p;
        const Image full = DecodePicture(f_.d + png, len);
        // The Linux show's rule: the strike's line height (ascender - descender)
        // becomes the font's pixel size, the factor kept in 1/64 of a pixel
        // (truncated); the advance rounded, the picture's size rounded up.
        const int lineHeight = int(std::int8_t(f_.u8(strike_ + 16))) - int(std::int8_t(f_.u8(strike_ + 17)));
        // A 32-pixel font with a line height of 136 gives 32*64/136 = 15, a scale of 15/64, and an
        // advance of 136 then becomes (136*15+32)>>6 = 32. When the line height is not positive
        // the strike's ppem is used instead.
        const int scale64 = pixelSize * 64 / (lineHeight > 0 ? lineHeight : ppem_);
        const double scale = scale64 / 64.0;
        p.advance = (adv * scale64 + 32) >> 6;
        p.left = int(std::floor(bx * scale));
        p.top = int(std::ceil(by * scale));
        // A PNG that does not decode keeps its metrics but leaves the image empty.
        if (full.isNull())
            return p;
        p.image = ScaleDown(full, int(full.width * scale + 0.9999), int(full.height * scale + 0.9999));
        return p;
    }

    // Area-averaged scaling (each target pixel the mean of the source area it
    // covers), premultiplied: a picture many times its size stays smooth.
    static Image ScaleDown(const Image &src, int w, int h)
    {
        // Each target pixel averages the source pixels under its footprint, weighted by how much
        // of each it overlaps, one byte channel at a time, with rounding. Scaling 136 pixels down
        // to 32 gives a footprint of 4.25: target pixel 0 takes source pixels 0 to 3 whole and a
        // quarter of pixel 4. A zero target size gives an empty image.
        Image out;
        if (w <= 0 || h <= 0)
            return out;
        out.width = w;
        out.height = h;
        out.pixels.assign(std::size_t(w) * h, 0);
        const double sx = double(src.width) / w, sy = double(src.height) / h;
        for (int y = 0; y < h; ++y) {
            const double y0 = y * sy, y1 = std::min<double>((y + 1) * sy, src.height);
            for (int x = 0; x < w; ++x) {
                const double x0 = x * sx, x1 = std::min<double>((x + 1) * sx, src.width);
                double acc[4] = {0, 0, 0, 0}, area = 0;
                // The footprint's last row and column end at the source's edge, so no read runs
                // past it.
                for (int yy = int(y0); yy < y1; ++yy) {
                    const double wy = std::min<double>(yy + 1, y1) - std::max<double>(yy, y0);
                    const std::uint32_t *row = src.row(yy);
                    for (int xx = int(x0); xx < x1; ++xx) {
                        const double wgt = wy * (std::min<double>(xx + 1, x1) - std::max<double>(xx, x0));
                        const std::uint32_t px = row[xx];
                        for (int c = 0; c < 4; ++c)
                            acc[c] += wgt * double((px >> (8 * c)) & 0xff);
                        area += wgt;
                    }
                }
                std::uint32_t v = 0;
                for (int c = 0; c < 4; ++c)
                    v |= std::uint32_t(std::min(255.0, std::floor(acc[c] / area + 0.5))) << (8 * c);
                out.pixels[std::size_t(y) * w + x] = v;
            }
        }
        return out;
    }

    Sfnt f_;
    std::unordered_map<char32_t, std::uint16_t> cmap_;
    std::vector<std::size_t> ligatureSubtables_;
    // Offsets of the CBLC table, of the CBDT table and of the chosen strike's record; strike_ 0
    // means there is no strike.
    std::size_t cblc_ = 0, cbdt_ = 0, strike_ = 0;
    // Pixels per em of the chosen strike, 0 while none is chosen.
    int ppem_ = 0;
    std::map<std::pair<std::uint16_t, int>, Picture> pictures_;
};

EmojiFace &Emoji()
{
    // The face is read on first use and is shared by layout and drawing for the rest of the run.
    static EmojiFace face;
    return face;
}

// The character map of the carried text face a family names (the bold sans or
// serif face), read once.
const std::unordered_map<char32_t, std::uint16_t> &TextFaceMap(const std::wstring &family)
{
    // Both maps are read on the first call. A family name containing "Serif" anywhere selects the
    // serif face, and every other name selects the sans face.
    static const auto sans = ReadCharMap([] {
        const Blob b = CarriedMedia(":/fonts/sans-bold");
        return Sfnt{b.data, b.size};
    }());
    static const auto serif = ReadCharMap([] {
        const Blob b = CarriedMedia(":/fonts/serif-bold");
        return Sfnt{b.data, b.size};
    }());
    return family.find(L"Serif") != std::wstring::npos ? serif : sans;
}

// Characters that draw nothing of their own: joiners, direction marks, variation
// selectors and other default-ignorable marks.
bool Ignorable(char32_t c)
{
    return c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F)
           || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || (c >= 0xFE00 && c <= 0xFE0F)
           || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE0FFF);
}

// Covers both blocks of variation selectors: the basic block, which Ignorable also lists, and the
// supplementary one. LayOut tests this first, so those characters never reach the Ignorable
// branch.
bool IsVariationSelector(char32_t c) { return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF); }

// One GDI font per style, kept for the whole run; one memory DC to measure and draw.
struct Gdi {
    // The memory DC is made on the first use of TheGdi and is shared by measuring and drawing.
    // Fonts are keyed by family, pixel size and weight, and are never deleted during the run.
    HDC dc = CreateCompatibleDC(nullptr);
    std::map<std::tuple<std::wstring, int, bool>, HFONT> fonts;

    HFONT font(const FontSpec &s)
    {
        auto key = std::make_tuple(s.family, s.pixelSize, s.bold);
        auto it = fonts.find(key);
        if (it != fonts.end())
            return it->second;
        LOGFONTW lf{};
        // A negative height asks GDI for a character height of that many pixels, at least 1; the
        // face name is cut to GDI's face-name length.
        lf.lfHeight = -std::max(s.pixelSize, 1);
        lf.lfWeight = s.bold ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = ANTIALIASED_QUALITY;
        lstrcpynW(lf.lfFaceName, s.family.c_str(), LF_FACESIZE);
        HFONT f = CreateFontIndirectW(&lf);
        fonts.emplace(key, f);
        return f;
    }
};

Gdi &TheGdi()
{
    static Gdi gdi;
    return gdi;
}

// A line cut into runs: glyphs of the text face (drawn by GDI by glyph index, so
// a character beyond the basic plane is one glyph, never two halves) and emoji
// pictures. A character no carried face has is the text face's missing-glyph box,
// once per character.
struct Run {
    bool emoji = false;
    std::vector<std::uint16_t> glyphs;
    int x = 0;     // pen position of the run
    int width = 0; // its advance
};

struct Layout {
    std::vector<Run> runs;
    int width = 0;
    int ascent = 0;
    int height = 0;
    std::u32string missing; // characters drawn as the missing-glyph box
};

// Measures with the style's GDI font selected in the shared DC and restores the previous font at
// the end; the height is the ascent plus the descent. A character goes to the carried text face if
// that face's map has it, otherwise to the emoji face, and otherwise to the text face's glyph 0. A
// character that both faces have is therefore drawn as text.
Layout LayOut(const FontSpec &style, std::wstring_view text)
{
    LoadCarriedFonts();
    Layout out;
    Gdi &g = TheGdi();
    HGDIOBJ old = SelectObject(g.dc, g.font(style));
    TEXTMETRICW tm{};
    GetTextMetricsW(g.dc, &tm);
    out.ascent = int(tm.tmAscent);
    out.height = int(tm.tmAscent + tm.tmDescent);

    const auto &faceMap = TextFaceMap(style.family);
    EmojiFace &emoji = Emoji();
    // A new run starts whenever a glyph's kind differs from that of the last run, so runs
    // alternate between text and emoji.
    auto add = [&](bool isEmoji, std::uint16_t glyph) {
        if (out.runs.empty() || out.runs.back().emoji != isEmoji)
            out.runs.push_back(Run{isEmoji, {}, 0, 0});
        out.runs.back().glyphs.push_back(glyph);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair into one code point: D83D followed by DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD; // half of a pair alone
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            c = 0x20; // other control characters show as spaces
        if (IsVariationSelector(c))
            continue; // steers the character before it, draws nothing
        if (Ignorable(c)) {
            // Draws nothing, whatever glyph a face has for it; a joiner stays inside
            // an emoji sequence, where it joins pictures.
            const std::uint16_t e = emoji.glyph(c);
            if (e && !out.runs.empty() && out.runs.back().emoji)
                add(true, e);
            continue;
        }
        if (const auto in = faceMap.find(c); in != faceMap.end()) {
            add(false, in->second);
            continue;
        }
        if (const std::uint16_t e = emoji.glyph(c)) {
            add(true, e);
            continue;
        }
        // The character is also recorded in `missing`, which MissingCharacters returns.
        add(false, 0);
        out.missing += c;
    }
    // Runs are placed left to right. Emoji runs are joined first, so their width counts each
    // joined picture's advance once; text runs are measured by glyph index.
    int x = 0;
    for (Run &r : out.runs) {
        r.x = x;
        if (r.emoji) {
            emoji.join(r.glyphs);
            for (const std::uint16_t glyph : r.glyphs)
                r.width += emoji.picture(glyph, style.pixelSize).advance;
        } else {
            SIZE size{};
            GetTextExtentPointI(g.dc, r.glyphs.data(), int(r.glyphs.size()), &size);
            r.width = int(size.cx);
        }
        x += r.width;
    }
    out.width = x;
    SelectObject(g.dc, old);
    return out;
}

} // namespace

TextSize MeasureText(const FontSpec &style, std::wstring_view text)
{
    const Layout layout = LayOut(style, text);
    return TextSize{layout.width, layout.height};
}

std::u32string MissingCharacters(const FontSpec &style, std::wstring_view text)
{
    return LayOut(style, text).missing;
}

Image RenderText(const FontSpec &style, std::wstring_view text, std::uint32_t rgb)
{
    // The image is as wide as the layout and as tall as the ascent plus the descent, and an empty
    // layout gives an empty image. Text runs are drawn first, then the emoji pictures over them.
    const Layout layout = LayOut(style, text);
    Image out;
    if (layout.width <= 0 || layout.height <= 0)
        return out;
    out.width = layout.width;
    out.height = layout.height;
    out.pixels.assign(std::size_t(out.width) * out.height, 0u);
    Gdi &g = TheGdi();
    const bool anyText = std::any_of(layout.runs.begin(), layout.runs.end(), [](const Run &r) { return !r.emoji; });
    if (anyText) {
        // GDI writes no alpha: draw white on black and read the coverage from the grey.
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = out.width;
        bi.bmiHeader.biHeight = -out.height; // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void *bits = nullptr;
        // When GDI cannot make the drawing surface, the call returns an empty image and draws no
        // emoji either.
        HBITMAP bmp = CreateDIBSection(g.dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bmp)
            return {};
        std::fill_n(static_cast<std::uint32_t *>(bits), out.pixels.size(), 0u);
        HGDIOBJ oldBmp = SelectObject(g.dc, bmp);
        HGDIOBJ oldFont = SelectObject(g.dc, g.font(style));
        SetTextColor(g.dc, RGB(255, 255, 255));
        SetBkMode(g.dc, TRANSPARENT);
        SetTextAlign(g.dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
        for (const Run &r : layout.runs)
            if (!r.emoji)
                ExtTextOutW(g.dc, r.x, 0, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(r.glyphs.data()),
                            UINT(r.glyphs.size()), nullptr);
        GdiFlush();
        const auto *src = static_cast<const std::uint32_t *>(bits);
        const std::uint32_t cr = (rgb >> 16) & 0xff, cg = (rgb >> 8) & 0xff, cb = rgb & 0xff;
        for (std::size_t i = 0; i < out.pixels.size(); ++i) {
            const std::uint32_t p = src[i];
            // The coverage is the brightest of the three channels, and the colour is premultiplied
            // by it. For rgb 0xFF0000 over a grey of 128, alpha is 128 and red is
            // (255*128+127)/255 = 128.
            const std::uint32_t a = std::max({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff});
            out.pixels[i] = a == 0 ? 0u
                                   : (a << 24) | ((cr * a + 127) / 255 << 16) | ((cg * a + 127) / 255 << 8)
                                         | ((cb * a + 127) / 255);
        }
        SelectObject(g.dc, oldFont);
        SelectObject(g.dc, oldBmp);
        DeleteObject(bmp);
    }
    // The emoji in their own colours, standing on the text's baseline.
    EmojiFace &emoji = Emoji();
    for (const Run &r : layout.runs) {
        if (!r.emoji)
            continue;
        int x = r.x;
        for (const std::uint16_t glyph : r.glyphs) {
            const EmojiFace::Picture &p = emoji.picture(glyph, style.pixelSize);
            // The picture's top sits p.top pixels above the baseline at layout.ascent. It is drawn
            // at full opacity and clipped to the image.
            if (!p.image.isNull())
                DrawImage(out, Rect{x + p.left, layout.ascent - p.top, p.image.width, p.image.height}, p.image, 255,
                          Rect{0, 0, out.width, out.height});
            x += p.advance;
        }
    }
    return out;
}

namespace {

std::wstring Decode(UINT codePage, std::string_view bytes)
{
    // Asks for the needed length first, then converts into a buffer of that size. Empty input, or
    // input the conversion rejects, gives an empty result.
    if (bytes.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring out(std::size_t(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), out.data(), n);
    return out;
}

std::string Encode(UINT codePage, std::wstring_view text)
{
    if (text.empty())
        return {};
    // Uses the same two-step sizing in the other direction, with no default character given.
    const int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

// GB18030 through the core's own codec, the same on every system (Wine lacks
// code page 54936, and the Linux show reads the texts with the same tables).
std::wstring DecodeGb18030(std::string_view bytes) { return FromUtf8(Gb18030ToUtf8(bytes)); }

// Encoding also passes through UTF-8 and the core's tables, as decoding does, so both directions
// use the same codec.
std::string EncodeGb18030(std::wstring_view text) { return Utf8ToGb18030(ToUtf8(text)); }

std::wstring FromUtf8(std::string_view utf8) { return Decode(CP_UTF8, utf8); }
std::string ToUtf8(std::wstring_view text) { return Encode(CP_UTF8, text); }

} // namespace amor::win32
