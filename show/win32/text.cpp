// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

#include "media.h"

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

    HFONT font(const TextStyle &s)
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

TextSize MeasureText(const TextStyle &style, std::wstring_view text)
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

Image RenderText(const TextStyle &style, std::wstring_view text, std::uint32_t rgb)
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

std::wstring DecodeGb18030(std::string_view bytes) { return Decode(54936, bytes); }
std::string EncodeGb18030(std::wstring_view text) { return Encode(54936, text); }
std::wstring FromUtf8(std::string_view utf8) { return Decode(CP_UTF8, utf8); }
std::string ToUtf8(std::wstring_view text) { return Encode(CP_UTF8, text); }

} // namespace amor::win32
