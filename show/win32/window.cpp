// SPDX-License-Identifier: GPL-3.0-or-later
#include "window.h"

#include <algorithm>
#include <cstring>

namespace amor::win32 {

namespace {

const wchar_t kClassName[] = L"AmorLayerWindow";

// Registers the window class the first time it is called; the function-local static makes later
// calls do nothing. A failed registration is ignored here: CreateWindowExW then returns null, and
// every LayerWindow method checks hwnd_ first.
void RegisterClassOnce()
{
    static const bool done = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        // Messages sent while CreateWindowExW runs reach DefWindowProcW, since Proc is installed
        // only after the window exists.
        wc.lpfnWndProc = DefWindowProcW; // replaced per window below
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)done;
}

} // namespace

// The primary screen's size from the system metrics, with its origin at (0, 0).
Rect ScreenRect()
{
    return Rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Copies the primary screen into an opaque Image. It returns an empty Image (size 0 by 0, no
// pixels) when the screen size is empty or BitBlt fails.
Image ScreenSnapshot()
{
    const Rect screen = ScreenRect();
    Image img;
    if (screen.isEmpty())
        return img;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = screen.w;
    // A negative height makes the DIB top-down, so row 0 of the bits is the screen's top row, as
    // in Image.
    bi.bmiHeader.biHeight = -screen.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(dc);
    void *bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && mem) {
        HGDIOBJ old = SelectObject(mem, bmp);
        if (BitBlt(mem, 0, 0, screen.w, screen.h, dc, 0, 0, SRCCOPY)) {
            // Makes sure the BitBlt has finished writing the DIB before its bits are read
            // directly.
            GdiFlush();
            img.width = screen.w;
            img.height = screen.h;
            const auto *p = static_cast<const std::uint32_t *>(bits);
            img.pixels.assign(p, p + std::size_t(screen.w) * std::size_t(screen.h));
            // A 32-bit BI_RGB copy leaves the top byte without a defined alpha; setting it to 0xff
            // makes each pixel opaque (0x00336699 becomes 0xff336699), and opaque premultiplied
            // pixels keep their colour unchanged.
            for (std::uint32_t &px : img.pixels)
                px |= 0xff000000u;
        }
        SelectObject(mem, old);
    }
    if (bmp)
        DeleteObject(bmp);
    if (mem)
        DeleteDC(mem);
    ReleaseDC(nullptr, dc);
    return img;
}

// Wine's ntdll.dll exports wine_get_version and Windows' does not, so finding that export
// identifies Wine.
bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Creates the popup window, a surface Image of the same size, and a top-down 32-bit DIB selected
// into a memory DC; the system reads pixels only from that DC. Topmost windows are tool windows
// with no taskbar button, and the others are app windows.
LayerWindow::LayerWindow(const Rect &geometry, bool topmost, const std::wstring &title, Kind kind)
    : geometry_(geometry), topmost_(topmost), kind_(kind)
{
    RegisterClassOnce();
    DWORD ex = kind == Kind::Layered ? WS_EX_LAYERED : 0;
    if (topmost)
        ex |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    else
        ex |= WS_EX_APPWINDOW;
    hwnd_ = CreateWindowExW(ex, kClassName, title.c_str(), WS_POPUP, geometry.x, geometry.y, geometry.w,
                            geometry.h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd_) {
        // USERDATA is set before the procedure is swapped, so Proc finds this object from the
        // first message it handles.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LayerWindow::Proc));
    }
    // The surface and DIB are at least 1 by 1, so a zero-sized geometry still gets a valid bitmap.
    surface_.width = std::max(geometry.w, 1);
    surface_.height = std::max(geometry.h, 1);
    surface_.pixels.assign(std::size_t(surface_.width) * surface_.height, 0u);

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = surface_.width;
    bi.bmiHeader.biHeight = -surface_.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    memDc_ = CreateCompatibleDC(screen);
    void *bits = nullptr;
    bitmap_ = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    bits_ = static_cast<std::uint32_t *>(bits);
    // The DC's own bitmap is kept so that the destructor can select it back before deleting the
    // DC.
    if (bitmap_)
        oldBitmap_ = SelectObject(memDc_, bitmap_);
}

LayerWindow::~LayerWindow()
{
    if (hwnd_) {
        // Cleared first: messages sent during DestroyWindow then find no object in Proc and touch
        // nothing of the dying window.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (memDc_) {
        if (oldBitmap_)
            SelectObject(memDc_, oldBitmap_);
        DeleteDC(memDc_);
    }
    if (bitmap_)
        DeleteObject(bitmap_);
}

LRESULT CALLBACK LayerWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *self = reinterpret_cast<LayerWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_CLOSE:
        // Closing is refused: the show ends only by itself.
        if (self)
            ++self->refused_;
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off before the
        // command is compared.
        if ((wp & 0xFFF0) == SC_CLOSE) {
            if (self)
                ++self->refused_;
            return 0;
        }
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Escape and Alt+F4 are swallowed; any other key gets the default handling.
        if (wp == VK_ESCAPE || (wp == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)))
            return 0;
        break;
    case WM_ERASEBKGND:
        // Claiming the background erased keeps the system from painting over the window before
        // WM_PAINT copies the bitmap.
        return 1;
    case WM_PAINT:
        // Layered windows are drawn only through UpdateLayeredWindow, so their paint messages get
        // the default handling.
        if (self && self->kind_ == Kind::Opaque) {
            // Uncovered parts of the stage: what it showed last.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            self->blit(dc, Rect{int(ps.rcPaint.left), int(ps.rcPaint.top), int(ps.rcPaint.right - ps.rcPaint.left),
                                int(ps.rcPaint.bottom - ps.rcPaint.top)});
            EndPaint(hwnd, &ps);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void LayerWindow::blit(HDC dc, const Rect &r)
{
    // Clipped to the surface: r = {-10, 0, 20, 5} on a 100 by 50 surface copies {0, 0, 10, 5}.
    const Rect area = r.intersected(Rect{0, 0, surface_.width, surface_.height});
    if (!area.isEmpty())
        BitBlt(dc, area.x, area.y, area.w, area.h, memDc_, area.x, area.y, SRCCOPY);
}

// Copies the changed rectangles from surface_ into the DIB, then hands them to the system. An
// empty list, or any call before the first show, copies the whole surface. Rectangles are clipped
// to the surface, and those wholly outside it are dropped; if none remain, nothing happens and
// shownOnce_ stays unchanged.
void LayerWindow::update(const std::vector<Rect> &dirtyIn)
{
    if (!hwnd_ || !bits_)
        return;
    const Rect all{0, 0, surface_.width, surface_.height};
    std::vector<Rect> dirty;
    if (dirtyIn.empty() || !shownOnce_)
        dirty.push_back(all);
    else
        for (const Rect &r : dirtyIn)
            if (!r.intersected(all).isEmpty())
                dirty.push_back(r.intersected(all));
    if (dirty.empty())
        return;
    // Only the changed rectangles go into the bitmap the system reads.
    Rect bound;
    for (const Rect &d : dirty) {
        for (int y = d.y; y < d.bottom(); ++y)
            std::memcpy(bits_ + std::size_t(y) * surface_.width + d.x, surface_.row(y) + d.x,
                        std::size_t(d.w) * 4);
        // A layered window gets one rectangle spanning all the changes: {0, 0, 10, 10} and {90,
        // 90, 10, 10} give {0, 0, 100, 100}.
        bound = bound.united(d);
        // Overlapping rectangles are counted once for each rectangle.
        presentedPixels_ += std::uint64_t(d.w) * std::uint64_t(d.h);
    }
    GdiFlush();
    if (kind_ == Kind::Layered) {
        updateLayered(bound);
    } else if (visible_) {
        // Each rectangle on its own: scattered sprites never cost a whole-screen copy.
        HDC dc = GetDC(hwnd_);
        for (const Rect &d : dirty)
            blit(dc, d);
        ReleaseDC(hwnd_, dc);
    }
    shownOnce_ = true;
}

// Hands the whole DIB to the system with per-pixel alpha (AC_SRC_ALPHA expects premultiplied
// pixels) scaled by alpha_. prcDirty tells the system which part changed.
void LayerWindow::updateLayered(const Rect &bound)
{
    POINT src{0, 0};
    POINT dst{geometry_.x, geometry_.y};
    SIZE size{surface_.width, surface_.height};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, BYTE(alpha_), AC_SRC_ALPHA};
    RECT r{bound.x, bound.y, bound.right(), bound.bottom()};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof(info);
    info.pptDst = &dst;
    info.psize = &size;
    info.hdcSrc = memDc_;
    info.pptSrc = &src;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = &r;
    if (!UpdateLayeredWindowIndirect(hwnd_, &info)) {
        // Older systems: the whole window at once.
        UpdateLayeredWindow(hwnd_, nullptr, &dst, &size, memDc_, &src, 0, &blend, ULW_ALPHA);
    }
}

void LayerWindow::present(const std::vector<Rect> &dirty) { update(dirty); }

void LayerWindow::setAlpha(int alpha)
{
    // Values out of range become fully opaque: both -1 and 300 give 255.
    alpha_ = alpha < 0 || alpha > 255 ? 255 : alpha;
    // Before the first show only the value is stored; the first update applies it.
    if (!hwnd_ || !shownOnce_ || kind_ != Kind::Layered)
        return;
    // The picture is handed over again with the new blend constant: a blend-only
    // update reports success on some systems (Wine) yet leaves the window as it
    // was, since they apply the constant to the pixels they are given.
    updateLayered(Rect{0, 0, surface_.width, surface_.height});
}

void LayerWindow::show()
{
    if (!hwnd_)
        return;
    // The whole surface is handed over before the first show, so the window never appears with
    // uninitialised contents.
    if (!shownOnce_)
        update({});
    if (kind_ == Kind::Opaque) {
        // In front of every window of its band and activated, as a newly opened
        // full-screen window is, then painted from the picture at once.
        ShowWindow(hwnd_, SW_SHOW);
        SetWindowPos(hwnd_, topmost_ ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(hwnd_);
        visible_ = true;
        HDC dc = GetDC(hwnd_);
        blit(dc, Rect{0, 0, surface_.width, surface_.height});
        ReleaseDC(hwnd_, dc);
        return;
    }
    // Non-opaque windows appear without taking activation from the window that has it.
    if (topmost_)
        ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    else
        ShowWindow(hwnd_, SW_SHOWNA);
    visible_ = true;
}

void LayerWindow::hide()
{
    if (hwnd_)
        ShowWindow(hwnd_, SW_HIDE);
    // While this is false, update() on an opaque window writes only to its bitmap and draws
    // nothing on screen.
    visible_ = false;
}

void LayerWindow::raise()
{
    if (!hwnd_)
        return;
    constexpr UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (topmost_) {
        // Out of the topmost band and back in: the window really goes to the top,
        // even where the system thinks it is there already (Wine without a window
        // manager, after another window was mapped over it).
        SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
        SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, flags);
    } else {
        SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, flags);
    }
}

} // namespace amor::win32
