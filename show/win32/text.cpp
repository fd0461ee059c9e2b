// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

#include "carriedmedia.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace amor::win32 {

bool LoadCarriedFonts()
{
    static const bool loaded = [] {
        bool all = true;
        int faces = 0;
        ForEachCarriedMedia([&](std::string_view name, Blob blob) {
            if (name.substr(0, 8) != ":/fonts/")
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

// One GDI font per style, kept for the whole run; one memory DC to measure and draw.
struct Gdi {
    HDC dc = CreateCompatibleDC(nullptr);
    std::map<std::tuple<std::wstring, int, bool>, HFONT> fonts;

    HFONT font(const FontSpec &s)
    {
        auto key = std::make_tuple(s.family, s.pixelSize, s.bold);
        auto it = fonts.find(key);
        if (it != fonts.end())
            return it->second;
        LOGFONTW lf{};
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

} // namespace

TextSize MeasureText(const FontSpec &style, std::wstring_view text)
{
    LoadCarriedFonts();
    Gdi &g = TheGdi();
    HGDIOBJ old = SelectObject(g.dc, g.font(style));
    TEXTMETRICW tm{};
    GetTextMetricsW(g.dc, &tm);
    SIZE size{};
    if (!text.empty())
        GetTextExtentPoint32W(g.dc, text.data(), int(text.size()), &size);
    SelectObject(g.dc, old);
    return TextSize{int(size.cx), int(tm.tmAscent + tm.tmDescent)};
}

Image RenderText(const FontSpec &style, std::wstring_view text, std::uint32_t rgb)
{
    const TextSize size = MeasureText(style, text);
    Image out;
    if (size.width <= 0 || size.height <= 0)
        return out;
    Gdi &g = TheGdi();
    // GDI writes no alpha: draw white on black and read the coverage from the grey.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = size.width;
    bi.bmiHeader.biHeight = -size.height; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(g.dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp)
        return out;
    std::fill_n(static_cast<std::uint32_t *>(bits), std::size_t(size.width) * size.height, 0u);
    HGDIOBJ oldBmp = SelectObject(g.dc, bmp);
    HGDIOBJ oldFont = SelectObject(g.dc, g.font(style));
    SetTextColor(g.dc, RGB(255, 255, 255));
    SetBkMode(g.dc, TRANSPARENT);
    SetTextAlign(g.dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    ExtTextOutW(g.dc, 0, 0, 0, nullptr, text.data(), UINT(text.size()), nullptr);
    GdiFlush();

    out.width = size.width;
    out.height = size.height;
    out.pixels.resize(std::size_t(size.width) * size.height);
    const auto *src = static_cast<const std::uint32_t *>(bits);
    const std::uint32_t r = (rgb >> 16) & 0xff, gr = (rgb >> 8) & 0xff, b = rgb & 0xff;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const std::uint32_t p = src[i];
        const std::uint32_t a = std::max({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff});
        out.pixels[i] = a == 0 ? 0u
                               : (a << 24) | ((r * a + 127) / 255 << 16) | ((gr * a + 127) / 255 << 8)
                                     | ((b * a + 127) / 255);
    }
    SelectObject(g.dc, oldFont);
    SelectObject(g.dc, oldBmp);
    DeleteObject(bmp);
    return out;
}

namespace {

std::wstring Decode(UINT codePage, std::string_view bytes)
{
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
    const int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

namespace {

// GB18030 by hand, for systems without code page 54936 (Wine 8): one-byte ASCII,
// two-byte characters through the GBK code page (936), four-byte sequences of the
// supplementary planes computed; four-byte sequences of the basic plane (characters
// outside GBK) need the standard's table and become U+FFFD here.
std::wstring DecodeGb18030ByHand(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = b[i];
        if (c < 0x80) {
            out += wchar_t(c);
            ++i;
            continue;
        }
        if (c >= 0x81 && c <= 0xFE && i + 1 < n) {
            const unsigned c2 = b[i + 1];
            if (c2 >= 0x30 && c2 <= 0x39) {
                if (i + 3 < n && b[i + 2] >= 0x81 && b[i + 2] <= 0xFE && b[i + 3] >= 0x30 && b[i + 3] <= 0x39) {
                    const unsigned linear = (((c - 0x81) * 10 + (c2 - 0x30)) * 126 + (b[i + 2] - 0x81)) * 10
                                            + (b[i + 3] - 0x30);
                    const unsigned planeStart = 15u * 10 * 126 * 10; // 0x90308130
                    if (c >= 0x90 && linear - planeStart <= 0xFFFFF) {
                        const unsigned offset = linear - planeStart; // code point - 0x10000
                        out += wchar_t(0xD800 + (offset >> 10));
                        out += wchar_t(0xDC00 + (offset & 0x3FF));
                    } else {
                        out += wchar_t(0xFFFD);
                    }
                    i += 4;
                    continue;
                }
            } else if (c2 >= 0x40 && c2 <= 0xFE && c2 != 0x7F) {
                wchar_t w = 0;
                // Where GB18030 gives a real character and code page 936 a private one.
                if (c == 0xA2 && c2 == 0xE3)
                    out += wchar_t(0x20AC); // €
                else if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, reinterpret_cast<const char *>(b + i), 2, &w, 1) == 1)
                    out += w;
                else
                    out += wchar_t(0xFFFD);
                i += 2;
                continue;
            }
        }
        out += wchar_t(0xFFFD);
        ++i;
    }
    return out;
}

std::string EncodeGb18030ByHand(std::wstring_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            unsigned linear = 15u * 10 * 126 * 10 + (cp - 0x10000);
            const char b4 = char(0x30 + linear % 10);
            linear /= 10;
            const char b3 = char(0x81 + linear % 126);
            linear /= 126;
            const char b2 = char(0x30 + linear % 10);
            const char b1 = char(0x81 + linear / 10);
            out += {b1, b2, b3, b4};
            continue;
        }
        if (cp < 0x80) {
            out += char(cp);
            continue;
        }
        if (cp == 0x20AC) { // €: two bytes in GB18030, one (0x80) in code page 936
            out += "\xA2\xE3";
            continue;
        }
        char buf[4];
        BOOL lost = FALSE;
        const wchar_t w = wchar_t(cp);
        const int n = WideCharToMultiByte(936, 0, &w, 1, buf, 4, nullptr, &lost);
        if (n > 0 && !lost)
            out.append(buf, std::size_t(n));
        else
            out += '?';
    }
    return out;
}

bool HasCodePage54936()
{
    static const bool has = IsValidCodePage(54936) != 0;
    return has;
}

} // namespace

std::wstring DecodeGb18030(std::string_view bytes)
{
    return HasCodePage54936() ? Decode(54936, bytes) : DecodeGb18030ByHand(bytes);
}

std::string EncodeGb18030(std::wstring_view text)
{
    return HasCodePage54936() ? Encode(54936, text) : EncodeGb18030ByHand(text);
}

std::wstring FromUtf8(std::string_view utf8) { return Decode(CP_UTF8, utf8); }
std::string ToUtf8(std::wstring_view text) { return Encode(CP_UTF8, text); }

} // namespace amor::win32
