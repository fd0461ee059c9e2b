// SPDX-License-Identifier: GPL-3.0-or-later
#include "surface.h"

#include "backend.h"
#include "canvas.h"
#include "carriedmedia.h"

#include <windowsx.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace amor::wingen {

// --- Carried media ---------------------------------------------------------------

std::string_view CarriedFile(std::string_view name)
{
    // Gives a view straight into the carried bytes, with no copy; an empty view when the name is
    // not carried.
    const win32::Blob blob = win32::CarriedMedia(name);
    return blob ? std::string_view(reinterpret_cast<const char *>(blob.data), blob.size) : std::string_view();
}

const Image &Picture(std::string_view name)
{
    // The transparent comparator lets a string_view name be looked up without building a string,
    // and map nodes never move, so each returned reference stays valid for the whole run.
    static std::map<std::string, Image, std::less<>> cache;
    auto it = cache.find(name);
    // A name that is not carried is cached as a null image too, so it is looked up and decoded
    // only once.
    if (it == cache.end()) {
        const win32::Blob blob = win32::CarriedMedia(name);
        it = cache.emplace(std::string(name), blob ? win32::DecodePicture(blob.data, blob.size) : Image()).first;
    }
    return it->second;
}

void LoadFonts()
{
    // Registering twice would add the faces twice; the flag makes later calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    win32::ForEachCarriedMedia([](std::string_view name, win32::Blob blob) {
        // Only carried entries under ":/fonts/" are fonts; they are added for this process only,
        // and the count is filled in but not used.
        if (name.substr(0, 8) != ":/fonts/")
            return;
        DWORD count = 0;
        AddFontMemResourceEx(const_cast<std::uint8_t *>(blob.data), DWORD(blob.size), nullptr, &count);
    });
    // The bold serif face is the carried show's copy.
    if (const std::string_view serif = ShowSerifFace(); !serif.empty()) {
        DWORD count = 0;
        AddFontMemResourceEx(const_cast<char *>(serif.data()), DWORD(serif.size()), nullptr, &count);
    }
}

namespace {

HFONT MakeFont(const wchar_t *family, int pixelSize, bool bold)
{
    // Fonts are cached by family, pixel size and weight and never deleted, so callers may keep the
    // handles and must not delete them.
    static std::map<std::tuple<std::wstring, int, bool>, HFONT> fonts;
    const auto key = std::make_tuple(std::wstring(family), pixelSize, bold);
    auto it = fonts.find(key);
    if (it != fonts.end())
        return it->second;
    LOGFONTW lf{};
    // A negative height asks GDI for that character (em) height in pixels rather than a cell
    // height.
    lf.lfHeight = -pixelSize;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // At most LF_FACESIZE - 1 characters are copied; the zeroed LOGFONTW keeps the name
    // terminated.
    wcsncpy(lf.lfFaceName, family, LF_FACESIZE - 1);
    HFONT f = CreateFontIndirectW(&lf);
    fonts.emplace(key, f);
    return f;
}

} // namespace

HFONT SansFont(int pixelSize, bool bold) { return MakeFont(L"Noto Sans CJK SC", pixelSize, bold); }
HFONT SerifFont(int pixelSize, bool bold) { return MakeFont(L"Noto Serif CJK SC", pixelSize, bold); }

void PlayCarriedSound(std::string_view name)
{
    // One copy per sound for the whole run: an asynchronous sound plays from the
    // memory it was given until it ends.
    static std::map<std::string, std::string, std::less<>> sounds;
    auto it = sounds.find(name);
    // A name that is not carried stores an empty copy, so the lookup is not repeated and the call
    // returns silently.
    if (it == sounds.end())
        it = sounds.emplace(std::string(name), std::string(CarriedFile(name))).first;
    if (it->second.empty())
        return;
    // With SND_MEMORY the pointer is to the sound's bytes, passed as LPCWSTR as PlaySoundW wants;
    // SND_NODEFAULT keeps the system from beeping when the data cannot be played.
    PlaySoundW(reinterpret_cast<LPCWSTR>(it->second.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT);
}

// --- Program state -----------------------------------------------------------------

namespace {

// The count of ordinary windows still open; when it reaches zero the program quits with
// g_exitCode.
int g_windows = 0;
int g_modalDepth = 0;
bool g_ending = false;
int g_exitCode = 0;

// Forces alpha to 255 for the buffer pixels, keeping the 0xRRGGBB bits.
std::uint32_t Opaque(Rgb c) { return 0xff000000u | (c & 0xffffffu); }
// COLORREF keeps red in its lowest byte, so 0x336699 becomes RGB(0x33, 0x66, 0x99).
COLORREF Ref(Rgb c) { return RGB((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff); }

// Esc anywhere in a window of ours (its controls included) is the window's Esc.
bool HandleEscape(const MSG &msg)
{
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_ESCAPE)
        return false;
    // A key message goes to the focused control, so its root window is the one whose Esc it is;
    // non-Surface windows give null and are dispatched as usual.
    Surface *s = Surface::OfWindow(GetAncestor(msg.hwnd, GA_ROOT));
    // A window disabled by RunModal ignores Esc, so only the modal window reacts to it.
    if (!s || !IsWindowEnabled(s->handle()))
        return false;
    if (s->onEscape)
        s->onEscape();
    else
        s->close();
    // The key is consumed here, so neither the control nor the window procedure sees it.
    return true;
}

void Dispatch(MSG &msg)
{
    // Escape is checked before TranslateMessage, so no character message is made from it.
    if (HandleEscape(msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

} // namespace

void WindowOpened() { ++g_windows; }

void WindowGone()
{
    // The quit code is whatever EndProgram last set, 0 when it was never called.
    if (--g_windows <= 0)
        PostQuitMessage(g_exitCode);
}

bool Ending() { return g_ending; }

void EndProgram(int code)
{
    // Ending() turns true from here, and RunMessageLoop gives this code rather than the quit
    // message's.
    g_ending = true;
    g_exitCode = code;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM) -> BOOL {
            // Every window of this thread is hidden at once, before the quit message is handled.
            ShowWindow(w, SW_HIDE);
            return TRUE;
        },
        0);
    PostQuitMessage(code);
}

int RunMessageLoop()
{
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; the loop ends on either.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        Dispatch(msg);
    return g_ending ? g_exitCode : int(msg.wParam);
}

void RunModal(Surface &window)
{
    // Every other window of the program takes no input while this one is open;
    // their timers and paints go on.
    std::vector<HWND> disabled;
    // Only windows that are visible and enabled now are listed, so windows that were already
    // disabled stay disabled after the modal loop.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto *list = reinterpret_cast<std::vector<HWND> *>(p);
            if (IsWindowVisible(w) && IsWindowEnabled(w))
                list->push_back(w);
            return TRUE;
        },
        LPARAM(&disabled));
    // The modal window itself is never disabled, even when it was already visible.
    disabled.erase(std::remove(disabled.begin(), disabled.end(), window.handle()), disabled.end());
    for (HWND w : disabled)
        EnableWindow(w, FALSE);
    ++g_modalDepth;
    window.show();
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    // The loop ends when the window is destroyed; any window's messages are still dispatched, so
    // timers and paints elsewhere go on.
    while (!window.closed()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // On WM_QUIT the modal loop stops and remembers the code, so it can post it again for the
        // outer loop.
        if (got <= 0) {
            quit = true;
            quitCode = int(msg.wParam);
            break;
        }
        Dispatch(msg);
    }
    --g_modalDepth;
    // A window destroyed while the modal one was open is skipped.
    for (HWND w : disabled)
        if (IsWindow(w))
            EnableWindow(w, TRUE);
    // Destroys the window when the loop ended by a quit message rather than by its closing;
    // otherwise it does nothing.
    window.close();
    // The WM_QUIT taken by this loop is posted again, so the enclosing loop ends too.
    if (quit)
        PostQuitMessage(quitCode);
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is put back and pumping stops, so the loop that called this still sees the quit.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return;
        }
        Dispatch(msg);
    }
}

void PumpedWait(int ms)
{
    // For ms = 200 the end lies 200 ticks ahead; each pass pumps, then sleeps until the rest of
    // the time runs out or any input arrives.
    const ULONGLONG end = GetTickCount64() + ULONGLONG(ms);
    for (;;) {
        PumpMessages();
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(end - now), QS_ALLINPUT);
    }
}

// --- Surface --------------------------------------------------------------------------

namespace {

const wchar_t kClass[] = L"AmorboxSurface";

void RegisterSurfaceClass()
{
    // The static is initialised once, so the class is registered on the first Surface only.
    static const bool done = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        // The class starts with the default procedure; the constructor switches to Surface::Proc
        // after storing its pointer, so messages sent during creation take the default path.
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The window icon is resource number 1 of the executable.
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)done;
}

// Lines of a paragraph cut to width (between any two characters, or at a space
// inside Latin text), as GDI measures them in dc's font.
std::vector<std::wstring> WrapLines(HDC dc, const std::wstring &text, int width, bool wrap)
{
    std::vector<std::wstring> lines;
    std::wstring normal;
    // CR LF pairs become single LF; a lone CR is kept.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        normal += text[i];
    }
    std::size_t start = 0;
    // The `<=` gives a final empty line after a trailing newline, and an empty text yields one
    // empty line.
    while (start <= normal.size()) {
        std::size_t end = normal.find(L'\n', start);
        if (end == std::wstring::npos)
            end = normal.size();
        std::wstring para = normal.substr(start, end - start);
        if (!wrap) {
            lines.push_back(para);
        } else {
            do {
                int fit = 0;
                SIZE size{};
                // fit receives how many UTF-16 units of para fit in width pixels in dc's current
                // font.
                GetTextExtentExPointW(dc, para.c_str(), int(para.size()), width, &fit, nullptr, &size);
                if (fit >= int(para.size())) {
                    lines.push_back(para);
                    break;
                }
                // At least one unit goes on each line, so the loop always makes progress even when
                // width is narrower than one character.
                if (fit < 1)
                    fit = 1;
                // Never cut a character's two halves apart.
                if (fit < int(para.size()) && para[fit] >= 0xDC00 && para[fit] <= 0xDFFF && fit > 1)
                    --fit;
                // Latin words break at a space when there is one.
                int cut = fit;
                // For example "hello world" with eight units fitting: para[8] is 'r', the scan
                // back finds the space at 5 and cuts at 6, giving "hello " and "world"; a CJK
                // character met on the way keeps the cut at fit.
                if (para[fit] < 0x2E80 && para[fit] != L' ') {
                    for (int k = fit - 1; k > 0; --k) {
                        if (para[k] == L' ') {
                            cut = k + 1;
                            break;
                        }
                        if (para[k] >= 0x2E80)
                            break;
                    }
                }
                lines.push_back(para.substr(0, std::size_t(cut)));
                para.erase(0, std::size_t(cut));
            } while (!para.empty());
        }
        // Moves past the newline; when end was the text's size, start exceeds it and the loop
        // ends.
        start = end + 1;
    }
    return lines;
}

} // namespace

Image BackgroundImage(const Image &picture, int width, int height, bool tiled)
{
    Image out;
    out.width = width;
    out.height = height;
    // The image starts fully transparent, so parts the picture does not cover stay transparent.
    out.pixels.assign(std::size_t(width) * std::size_t(height), 0);
    if (picture.isNull())
        return out;
    for (int y = 0; y < height; ++y) {
        if (!tiled && y >= picture.height)
            break;
        // Tiling repeats from the top-left: a 100x50 picture places its pixel (30,10) at window
        // pixel (230,110); untiled, only the picture's own area is copied and anything larger is
        // cut off.
        const std::uint32_t *src = picture.row(y % picture.height);
        std::uint32_t *dst = out.row(y);
        for (int x = 0; x < width; ++x) {
            if (!tiled && x >= picture.width)
                break;
            dst[x] = src[x % picture.width];
        }
    }
    return out;
}

Surface::Surface(const std::wstring &title, int width, int height, bool topmost) : width_(width), height_(height)
{
    RegisterSurfaceClass();
    // Topmost windows are tool windows and so have no taskbar button; others always get one.
    const DWORD ex = topmost ? WS_EX_TOPMOST | WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    hwnd_ = CreateWindowExW(ex, kClass, title.c_str(), WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_SYSMENU,
                            0, 0, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The pointer is stored before the procedure is switched, so Proc always finds the Surface
    // once it is in use.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, LONG_PTR(this));
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, LONG_PTR(&Surface::Proc));
    // This brush is what WM_CTLCOLORSTATIC gives back for static controls.
    whiteBrush_ = CreateSolidBrush(RGB(255, 255, 255));
}

Surface::~Surface()
{
    // Destroying the window clears its pointer to this object in WM_DESTROY, so Proc stops
    // reaching it before it is freed.
    close();
    DeleteObject(whiteBrush_);
}

Surface *Surface::OfWindow(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    wchar_t cls[64];
    // The class check means only windows of this class have their user data read as a Surface.
    if (!GetClassNameW(hwnd, cls, 64) || wcscmp(cls, kClass) != 0)
        return nullptr;
    // A destroyed Surface window has user data 0, so this gives null then.
    return reinterpret_cast<Surface *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

int Surface::add(Item item)
{
    items_.push_back(std::move(item));
    // The id is the item's index; ids stay stable since items are never removed, but references
    // from item() may be invalidated by a later add.
    return int(items_.size()) - 1;
}

int Surface::find(std::wstring_view name) const
{
    // Gives the first item with that name; names are not required to be unique.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].name == name)
            return int(i);
    return -1;
}

void Surface::setBackground(const Image &picture, bool tiled)
{
    // The picture is rendered to window size now, so painting copies it without rescaling; a later
    // size change would not be followed.
    background_ = BackgroundImage(picture, width_, height_, tiled);
    tiled_ = tiled;
}

void Surface::setBackgroundColour(Rgb colour)
{
    // Clearing the picture makes paint fill with the colour instead.
    background_ = Image();
    backgroundColour_ = colour;
}

void Surface::cutOutline()
{
    // Without a background picture the window keeps its full rectangle.
    if (background_.isNull())
        return;
    // One rectangle for every run of kept pixels on a row.
    std::vector<RECT> rects;
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t *row = background_.row(y);
        int x = 0;
        while (x < width_) {
            auto hole = [&](int i) {
                const std::uint32_t p = row[i];
                // A pixel is a hole when fully transparent or when its colour bits are pure white,
                // whatever its alpha.
                return (p >> 24) == 0 || (p & 0xffffffu) == 0xffffffu;
            };
            while (x < width_ && hole(x))
                ++x;
            const int start = x;
            while (x < width_ && !hole(x))
                ++x;
            // A row of holes, pixels, holes, pixels adds two one-pixel-high rectangles, one per
            // run of kept pixels.
            if (x > start)
                rects.push_back(RECT{start, y, x, y + 1});
        }
    }
    std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto *rd = reinterpret_cast<RGNDATA *>(data.data());
    rd->rdh.dwSize = sizeof(RGNDATAHEADER);
    rd->rdh.iType = RDH_RECTANGLES;
    rd->rdh.nCount = DWORD(rects.size());
    rd->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    rd->rdh.rcBound = RECT{0, 0, width_, height_};
    std::memcpy(rd->Buffer, rects.data(), rects.size() * sizeof(RECT));
    // An empty list of rectangles still builds a region, one with nothing in it.
    HRGN region = ExtCreateRegion(nullptr, DWORD(data.size()), rd);
    if (region)
        SetWindowRgn(hwnd_, region, TRUE); // the window owns the region from here on
}

void Surface::centre()
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Centres on the primary screen by its full size, not its work area.
    SetWindowPos(hwnd_, nullptr, (sw - width_) / 2, (sh - height_) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Surface::show()
{
    ShowWindow(hwnd_, SW_SHOW);
    // UpdateWindow paints at once rather than waiting for the next WM_PAINT in the queue.
    SetForegroundWindow(hwnd_);
    UpdateWindow(hwnd_);
}

void Surface::close()
{
    if (hwnd_) {
        // DestroyWindow's WM_DESTROY sets hwnd_ to null, so the handle is kept in a local and a
        // second call finds nothing to do.
        HWND h = hwnd_;
        DestroyWindow(h);
    }
}

bool Surface::interactive(const Item &it) const
{
    // Disabled buttons still count, so they stay under the mouse for hover and hit tests and never
    // start a window drag.
    return it.visible && (it.kind == Item::Kind::PictureButton || it.kind == Item::Kind::TextButton);
}

int Surface::hit(POINT p) const
{
    // Searches from the last item added, so an item added later over an earlier one gets the
    // click.
    for (int i = int(items_.size()) - 1; i >= 0; --i) {
        const Item &it = items_[std::size_t(i)];
        if (interactive(it) && PtInRect(&it.rect, p))
            return i;
    }
    return -1;
}

void Surface::drawPictures(Image &buffer)
{
    auto toRect = [](const RECT &r) { return Rect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)}; };
    // Pictures and shapes first (into the buffer), captions after (by GDI).
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item &it = items_[i];
        if (!it.visible)
            continue;
        const Rect r = toRect(it.rect);
        switch (it.kind) {
        case Item::Kind::Shape:
            // A bordered shape is filled in the border colour, then its inside, inset by one pixel
            // on each side, in the fill colour.
            if (it.border) {
                win32::Fill(buffer, r, Opaque(it.borderColour));
                win32::Fill(buffer, Rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2}, Opaque(it.fill));
            } else {
                win32::Fill(buffer, r, Opaque(it.fill));
            }
            break;
        case Item::Kind::Picture:
            if (!it.pictures[0].isNull()) {
                const Image &p = it.pictures[0];
                // The picture is centred in its rectangle and clipped to it, so a larger picture
                // shows only its middle.
                win32::DrawImage(buffer, Rect{r.x + (r.w - p.width) / 2, r.y + (r.h - p.height) / 2, p.width, p.height},
                                 p, 255, r);
            }
            break;
        case Item::Kind::PictureButton: {
            // State picks the picture: 3 disabled, 2 pressed while still under the mouse, 1
            // hovered, 0 otherwise; a missing state picture falls back to pictures[0].
            int state = 0;
            if (!it.enabled)
                state = 3;
            else if (pressed_ == int(i) && hover_ == int(i))
                state = 2;
            else if (hover_ == int(i))
                state = 1;
            const Image &p = it.pictures[state].isNull() ? it.pictures[0] : it.pictures[state];
            if (!p.isNull())
                win32::DrawImage(buffer, Rect{r.x, r.y, p.width, p.height}, p, 255, r);
            break;
        }
        case Item::Kind::TextButton: {
            const bool down = pressed_ == int(i) && hover_ == int(i);
            const bool over = hover_ == int(i) && !down;
            if (!it.faceNormal.isNull()) {
                // With face pictures a pressed button shows its normal face; only the colour
                // variant has a pressed look.
                const Image &p = over && !it.faceHover.isNull() ? it.faceHover : it.faceNormal;
                win32::DrawImage(buffer, Rect{r.x, r.y, p.width, p.height}, p, 255, r);
            } else {
                win32::Fill(buffer, r, Opaque(down ? it.pressed : over ? it.hover : it.normal));
            }
            break;
        }
        case Item::Kind::Label: break;
        }
    }
}

void Surface::drawCaptions(HDC dc)
{
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item &it = items_[i];
        if (!it.visible || it.text.empty() || (it.kind != Item::Kind::Label && it.kind != Item::Kind::TextButton))
            continue;
        RECT r = it.rect;
        // A pressed text button's caption moves one pixel right and down; the clip stays on the
        // unmoved rectangle.
        if (it.kind == Item::Kind::TextButton && pressed_ == int(i) && hover_ == int(i))
            OffsetRect(&r, 1, 1);
        // Items without a font get the 12-pixel sans face.
        HGDIOBJ old = SelectObject(dc, it.font ? it.font : SansFont(12));
        SetTextColor(dc, Ref(it.colour));
        HRGN clip = CreateRectRgnIndirect(&it.rect);
        SelectClipRgn(dc, clip);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        const int width = int(r.right - r.left);
        const std::vector<std::wstring> lines = WrapLines(dc, it.text, width, it.wrap);
        const int lineHeight = it.tight ? int(it.tightPixels * 1.2) : int(tm.tmHeight);
        const int total = lineHeight * int(lines.size());
        int y = int(r.top);
        if (it.centred || it.middle)
            y = int(r.top) + (int(r.bottom - r.top) - total) / 2;
        // Centres the font's cell in each tight line: a 27-pixel cell in 24-pixel lines gives a
        // shift of -1.
        const int shift = it.tight ? (lineHeight - int(tm.tmHeight)) / 2 : 0;
        for (const std::wstring &line : lines) {
            int x = int(r.left);
            if (it.centred) {
                SIZE size{};
                GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &size);
                x = int(r.left) + (width - int(size.cx)) / 2;
            }
            ExtTextOutW(dc, x, y + shift, 0, nullptr, line.c_str(), UINT(line.size()), nullptr);
            y += lineHeight;
        }
        SelectClipRgn(dc, nullptr);
        DeleteObject(clip);
        SelectObject(dc, old);
    }
}

void Surface::paint()
{
    PAINTSTRUCT ps;
    HDC screen = BeginPaint(hwnd_, &ps);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width_;
    // A negative height makes the DIB top-down, so its rows are in the same order as the buffer's.
    bi.bmiHeader.biHeight = -height_;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mem && bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        Image buffer;
        if (!background_.isNull()) {
            // background_ is the window's size, so the copy into the DIB below matches its bytes
            // exactly.
            buffer = background_;
            // Transparent parts of the picture show white.
            for (std::uint32_t &p : buffer.pixels) {
                const std::uint32_t a = p >> 24;
                if (a < 255) {
                    const std::uint32_t w = 255 - a;
                    // Each channel gets 255 minus alpha added and alpha becomes 255, so a fully
                    // transparent black pixel turns white.
                    p = 0xff000000u | (((p >> 16 & 0xff) + w) << 16) | (((p >> 8 & 0xff) + w) << 8) | ((p & 0xff) + w);
                }
            }
        } else {
            buffer.width = width_;
            buffer.height = height_;
            buffer.pixels.assign(std::size_t(width_) * std::size_t(height_), Opaque(backgroundColour_));
        }
        // Shapes and pictures into the buffer, the buffer into the DIB, and GDI
        // draws the captions over it.
        drawPictures(buffer);
        // The buffer's pixels fill the DIB directly; both are width times height 32-bit pixels.
        std::memcpy(bits, buffer.pixels.data(), buffer.pixels.size() * 4);
        paintFace(mem);
        drawCaptions(mem);
        // Finishes batched GDI drawing on the memory picture before it is copied to the screen.
        GdiFlush();
        // The whole face is built off screen and copied in one step, so the window never shows a
        // half-drawn frame.
        BitBlt(screen, 0, 0, width_, height_, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    }
    if (bmp)
        DeleteObject(bmp);
    if (mem)
        DeleteDC(mem);
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK Surface::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *self = reinterpret_cast<Surface *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages before the pointer is stored, or after WM_DESTROY cleared it, go to the default
    // procedure.
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(msg, wp, lp);
}

LRESULT Surface::handle(UINT msg, WPARAM wp, LPARAM lp)
{
    if (onMessage) {
        bool done = false;
        // onMessage sees every message first; setting done makes its result final and skips the
        // handling below.
        const LRESULT r = onMessage(msg, wp, lp, &done);
        if (done)
            return r;
    }
    HWND hwnd = hwnd_;
    switch (msg) {
    // The paint covers the whole client area, so erasing is skipped to avoid a flash of the class
    // background.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(); return 0;
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ScreenToClient(hwnd, &p);
        // Buttons stay ordinary client area so they get mouse messages; HTCAPTION elsewhere lets
        // the system move the window.
        if (hit(p) >= 0)
            return HTCLIENT;
        if (dragAnywhere_)
            return HTCAPTION;
        for (const Item &it : items_)
            if (it.visible && it.drags && PtInRect(&it.rect, p))
                return HTCAPTION;
        return HTCLIENT;
    }
    case WM_NCLBUTTONDBLCLK: return 0; // no maximising by a double click on the face
    case WM_MOUSEMOVE: {
        const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        const int h = hit(p);
        if (!tracking_) {
            TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, hwnd, 0};
            // Leave tracking is one-shot, so it is asked for again after each WM_MOUSELEAVE.
            TrackMouseEvent(&t);
            tracking_ = true;
        }
        if (h != hover_) {
            hover_ = h;
            changed();
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        tracking_ = false;
        if (hover_ >= 0) {
            hover_ = -1;
            changed();
        }
        return 0;
    case WM_LBUTTONDOWN: {
        const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        const int h = hit(p);
        if (h < 0 || !items_[std::size_t(h)].enabled)
            return 0;
        hover_ = h;
        pressed_ = h;
        // Capture sends the button-up here even when released outside the window.
        SetCapture(hwnd);
        changed();
        // A button acting on press runs at once and drops its pressed look and the capture, so the
        // later button-up clicks nothing.
        if (items_[std::size_t(h)].actOnPress && items_[std::size_t(h)].onClick) {
            pressed_ = -1;
            ReleaseCapture();
            // The handler is copied first because it may change items_ or destroy this window
            // while it runs.
            auto f = items_[std::size_t(h)].onClick;
            f();
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        const int was = pressed_;
        pressed_ = -1;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        const int h = hit(p);
        changed();
        // A click counts only when released over the same enabled item that was pressed.
        if (was >= 0 && h == was && items_[std::size_t(h)].enabled && items_[std::size_t(h)].onClick) {
            auto f = items_[std::size_t(h)].onClick;
            f(); // may close (even destroy) this window
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture to another window drops the pressed look.
        if (pressed_ >= 0) {
            pressed_ = -1;
            changed();
        }
        return 0;
    case WM_CTLCOLORSTATIC:
        // The read-only save box stays black on white.
        SetTextColor(HDC(wp), RGB(0, 0, 0));
        SetBkColor(HDC(wp), RGB(255, 255, 255));
        return LRESULT(whiteBrush_);
    // Alt+F4 and the system menu close destroy the window like close().
    case WM_CLOSE: close(); return 0;
    case WM_DESTROY: {
        // The handle and the user data are cleared before onDestroyed runs, so a callback that
        // deletes this Surface leaves nothing pointing at it.
        hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (onDestroyed) {
            // Copied for the same reason as the click handlers: the callback may destroy this
            // object.
            auto f = onDestroyed;
            f();
        }
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace amor::wingen
