// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's windows on Windows: frameless windows that the user cannot close
// (close, Alt+F4 and Esc are refused). A layered window shows a premultiplied
// picture with per-pixel alpha (UpdateLayeredWindow); its whole-window alpha
// multiplies every pixel. An opaque window (the stage that composes the
// full-screen layers) shows its picture as it is, and only the changed
// rectangles are copied to the screen.
#include "canvas.h"

#include <windows.h>

#include <string>
#include <vector>

namespace amor::win32 {

class LayerWindow {
public:
    enum class Kind { Layered, Opaque };
    // topmost: above other windows and without a taskbar button (a tool window);
    // otherwise an ordinary window with a taskbar button and `title`.
    LayerWindow(const Rect &geometry, bool topmost, const std::wstring &title = L"", Kind kind = Kind::Layered);
    ~LayerWindow();
    LayerWindow(const LayerWindow &) = delete;
    LayerWindow &operator=(const LayerWindow &) = delete;

    HWND handle() const { return hwnd_; }
    // The picture the window shows, window-sized; draw into it, then present().
    Image &surface() { return surface_; }
    // Puts the changed areas of the surface on screen (the whole window when none
    // is given).
    void present(const std::vector<Rect> &dirty = {});
    // Whole-window alpha 0..255 of a layered window, applied at once.
    void setAlpha(int alpha);
    int alpha() const { return alpha_; }
    // Puts the window on the screen (the whole picture first). A layered window
    // appears without being activated; an opaque one comes to the front and is
    // activated, above every window of its band, as a newly opened window is.
    void show();
    void hide();
    void raise();
    // From now on in the topmost band (taken when it is shown or raised next).
    void keepOnTop() { topmost_ = true; }
    bool visible() const { return visible_; }

    // Counts the close requests refused (tests).
    int refusedCloses() const { return refused_; }
    // Pixels handed to the system by present() so far (measurements).
    std::uint64_t presentedPixels() const { return presentedPixels_; }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    void update(const std::vector<Rect> &dirty);
    void updateLayered(const Rect &bound);
    void blit(HDC dc, const Rect &r);

    HWND hwnd_ = nullptr;
    Rect geometry_;
    bool topmost_;
    Kind kind_;
    Image surface_;
    HDC memDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    std::uint32_t *bits_ = nullptr;
    int alpha_ = 255;
    bool visible_ = false;
    bool shownOnce_ = false;
    int refused_ = 0;
    std::uint64_t presentedPixels_ = 0;
};

// The primary screen's size.
Rect ScreenRect();

// What the primary screen shows now, opaque (a null image when it cannot be read).
Image ScreenSnapshot();

// True when the program runs under Wine, whose layered windows cost a pass over
// the whole window for each update.
bool UnderWine();

} // namespace amor::win32
