// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's windows on Windows: frameless layered windows that the user cannot
// close (close, Alt+F4 and Esc are refused). A layer window shows a premultiplied
// picture with per-pixel alpha (UpdateLayeredWindow, repainting only the dirty
// rectangle); its whole-window alpha multiplies every pixel.
#include "canvas.h"

#include <windows.h>

#include <string>
#include <vector>

namespace amor::win32 {

class LayerWindow {
public:
    // topmost: above other windows and without a taskbar button (a tool window);
    // otherwise an ordinary window with a taskbar button and `title`.
    LayerWindow(const Rect &geometry, bool topmost, const std::wstring &title = L"");
    ~LayerWindow();
    LayerWindow(const LayerWindow &) = delete;
    LayerWindow &operator=(const LayerWindow &) = delete;

    HWND handle() const { return hwnd_; }
    // The picture the window shows, window-sized; draw into it, then present().
    Image &surface() { return surface_; }
    // Puts the changed areas of the surface on screen (the whole window when none
    // is given).
    void present(const std::vector<Rect> &dirty = {});
    // Whole-window alpha 0..255, applied at once.
    void setAlpha(int alpha);
    int alpha() const { return alpha_; }
    void show();
    void hide();
    void raise();
    bool visible() const { return visible_; }

    // Counts the close requests refused (tests).
    int refusedCloses() const { return refused_; }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    void update(const std::vector<Rect> &dirty);

    HWND hwnd_ = nullptr;
    Rect geometry_;
    bool topmost_;
    Image surface_;
    HDC memDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    std::uint32_t *bits_ = nullptr;
    int alpha_ = 255;
    bool visible_ = false;
    bool shownOnce_ = false;
    int refused_ = 0;
};

// The primary screen's size.
Rect ScreenRect();

} // namespace amor::win32
