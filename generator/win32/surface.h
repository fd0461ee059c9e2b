// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The building blocks of the Windows generator's windows: a frameless window that
// draws its own face (a background picture or colour, shapes, transparent labels,
// picture buttons with four pictures, text buttons with per-state colours or face
// pictures), cut to its picture's outline where asked, and the program's message
// loops (the main one and the modal ones of the message windows).
#include "image.h"

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace amor::wingen {

using win32::Image;

// A carried picture by its resource name (":/generator/main/background"),
// decoded once; a null image when it is not carried.
const Image &Picture(std::string_view name);
// A carried file's bytes (sounds); empty when it is not carried.
std::string_view CarriedFile(std::string_view name);

// Loads the carried faces ("Noto Sans CJK SC", "Noto Serif CJK SC") for this
// process and gives fonts of them by em size in pixels.
void LoadFonts();
HFONT SansFont(int pixelSize, bool bold = false);
HFONT SerifFont(int pixelSize, bool bold = false);

// Plays a carried sound (":/generator/sounds/notice") once, without waiting.
void PlayCarriedSound(std::string_view name);

// 0xRRGGBB for the items below.
using Rgb = std::uint32_t;

struct Item {
    enum class Kind { Shape, Label, PictureButton, TextButton, Picture };
    Kind kind = Kind::Shape;
    std::wstring name;
    RECT rect{};
    bool visible = true;
    bool enabled = true;
    // Shape: fill and an optional one-pixel border.
    Rgb fill = 0;
    bool border = false;
    Rgb borderColour = 0;
    // Label and text button captions.
    std::wstring text;
    Rgb colour = 0;
    HFONT font = nullptr;
    bool wrap = false;
    bool centred = false;     // horizontally and vertically centred (one line)
    bool middle = false;      // vertically centred
    bool tight = false;       // lines 1.2 character heights apart
    int tightPixels = 0;      // the character height for tight lines
    // Picture button: normal, hover, pressed, disabled. Picture: pictures[0].
    Image pictures[4];
    // Text button: background colours, or face pictures when given.
    Rgb normal = 0xc0c0c0, hover = 0xc0c0c0, pressed = 0xc0c0c0;
    Image faceNormal, faceHover;
    // Clicked (released over the item), or already when the button goes down.
    std::function<void()> onClick;
    bool actOnPress = false;
    // Pressing the left button here moves the window.
    bool drags = false;
};

class Surface {
public:
    // A frameless window of that client size; topmost windows have no taskbar
    // button.
    Surface(const std::wstring &title, int width, int height, bool topmost = false);
    virtual ~Surface();
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    HWND handle() const { return hwnd_; }
    int width() const { return width_; }
    int height() const { return height_; }

    int add(Item item);
    Item &item(int id) { return items_[std::size_t(id)]; }
    int find(std::wstring_view name) const;
    void changed() { InvalidateRect(hwnd_, nullptr, FALSE); }

    // The window's face under everything: a picture (tiled from the top-left
    // corner, or once at natural size) or a colour.
    void setBackground(const Image &picture, bool tiled);
    void setBackgroundColour(Rgb colour);
    // Cuts the outline from the background as drawn: pure white and transparent
    // pixels become holes, and clicks there reach whatever lies behind.
    void cutOutline();
    // Pressing anywhere on the face (not on a button) moves the window.
    void setDragAnywhere(bool on) { dragAnywhere_ = on; }

    void centre();
    void show();
    void minimise() { ShowWindow(hwnd_, SW_MINIMIZE); }
    // Closes (destroys) the window; safe to call more than once.
    void close();
    bool closed() const { return hwnd_ == nullptr; }

    // Called when Esc is pressed in the window or any of its controls (default:
    // close), when the window is gone, and for WM_COMMAND / WM_NOTIFY of controls.
    std::function<void()> onEscape;
    std::function<void()> onDestroyed;
    std::function<LRESULT(UINT, WPARAM, LPARAM, bool *)> onMessage;

    // The window whose Esc handling a key message belongs to.
    static Surface *OfWindow(HWND hwnd);

protected:
    // Draws over the face before the captions (GDI on the window's picture).
    virtual void paintFace(HDC) {}

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle(UINT, WPARAM, LPARAM);
    void paint();
    int hit(POINT p) const;
    bool interactive(const Item &it) const;
    void drawPictures(Image &buffer);
    void drawCaptions(HDC dc);

    HWND hwnd_ = nullptr;
    int width_, height_;
    std::vector<Item> items_;
    Image background_;
    bool tiled_ = false;
    Rgb backgroundColour_ = 0xffffff;
    bool dragAnywhere_ = false;
    int hover_ = -1;
    int pressed_ = -1;
    bool tracking_ = false;
    HBRUSH whiteBrush_ = nullptr;
};

// The whole picture tiled (or placed once) into a window-sized image.
Image BackgroundImage(const Image &picture, int width, int height, bool tiled);

// Counts the program's ordinary windows: when the last one is gone the program
// ends (the message loop returns).
void WindowOpened();
void WindowGone();

// Runs the program's message loop until it ends; gives the exit code.
int RunMessageLoop();
// Runs a modal loop for window: every other window of the program is disabled
// until window has closed.
void RunModal(Surface &window);
// Lets pending messages run (the window stays live during long work).
void PumpMessages();
// Waits ms milliseconds while messages keep being dispatched.
void PumpedWait(int ms);
// Ends the program with code: windows hidden, no more message windows opened.
void EndProgram(int code);
bool Ending();

} // namespace amor::wingen
