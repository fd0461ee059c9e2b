// SPDX-License-Identifier: GPL-3.0-or-later
#include "genwindows.h"

#include "backend.h"
#include "canvas.h"
#include "surface.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <cstring>
#include <memory>

namespace amor::wingen {

namespace {

// --- Program-wide state ----------------------------------------------------------

// The saved texts and the texts of this run (loaded when the main window is
// created, replaced when the configuration window saves).
Store *g_store = nullptr;
// Texts that GenerateShow writes: taken from the store when the main window is created, and
// replaced by the configuration window on saving, even when the save to disk fails, so edits hold
// for the rest of the run.
Texts g_current;
// Both windows call OpenStoreForWindows; this flag lets the two-second wait happen only in the
// first of those calls in a run.
bool g_storeWaitDone = false;

// The windows' answer to a store that did not open: its notice, then the end.
bool GiveUp(StoreProblem problem)
{
    // Shows the notice, ends the program with code 0, and gives false, so callers can write
    // `return GiveUp(...)` as their own failure result.
    const StoreNoticeText n = StoreNotice(problem);
    ShowNotice(n.title, n.text, n.error);
    EndProgram(0);
    return false;
}

// Claim, wait once, then open; once the store is open, later windows skip all three. The claim
// comes before the wait, so a folder held by another generator is reported without the delay.
bool OpenStoreForWindows()
{
    if (g_store->isOpen())
        return true;
    if (auto problem = g_store->claim())
        return GiveUp(*problem);
    // Every first open waits, whether or not the store is about to be made, while
    // the windows keep painting.
    if (!g_storeWaitDone) {
        g_storeWaitDone = true;
        // When Ending() is true after the wait, this returns false without a notice, and the
        // calling window gives up quietly.
        PumpedWait(2000);
        if (Ending())
            return false;
    }
    if (auto problem = g_store->open())
        return GiveUp(*problem);
    return true;
}

// Loads the four state pictures (index 0 normal, 1 hover, 2 pressed, 3 disabled), preferring the
// window's own copy and falling back to the shared one. Example: window "main", resource
// "图形按钮_关闭", state hover tries ":/generator/main/图形按钮_关闭/hover", then ":/generator/图形按钮_关闭/hover".
Item PictureButton(const std::wstring &name, const std::string &window, const std::string &resource, RECT rect,
                   std::function<void()> onClick)
{
    Item it;
    it.kind = Item::Kind::PictureButton;
    it.name = name;
    it.rect = rect;
    static const char *const kStates[] = {"normal", "hover", "pressed", "disabled"};
    for (int s = 0; s < 4; ++s) {
        const Image &own = Picture(":/generator/" + window + "/" + resource + "/" + kStates[s]);
        it.pictures[s] = own.isNull() ? Picture(":/generator/" + resource + "/" + kStates[s]) : own;
    }
    it.onClick = std::move(onClick);
    return it;
}

// Sets only the common label fields; callers adjust middle, centred, tight and drags on the
// returned Item before adding it.
Item Label(const std::wstring &name, RECT rect, const std::wstring &text, HFONT font, Rgb colour, bool wrap)
{
    Item it;
    it.kind = Item::Kind::Label;
    it.name = name;
    it.rect = rect;
    it.text = text;
    it.font = font;
    it.colour = colour;
    it.wrap = wrap;
    return it;
}

Item Shape(const std::wstring &name, RECT rect, Rgb fill)
{
    Item it;
    it.kind = Item::Kind::Shape;
    it.name = name;
    it.rect = rect;
    it.fill = fill;
    return it;
}

// Every text button uses the 12-point sans face, black text, centred, with its own colour for each
// of the normal, hover and pressed states.
Item TextButton(const std::wstring &name, RECT rect, const std::wstring &text, Rgb normal, Rgb hover, Rgb pressed,
                std::function<void()> onClick)
{
    Item it;
    it.kind = Item::Kind::TextButton;
    it.name = name;
    it.rect = rect;
    it.text = text;
    it.centred = true;
    it.font = SansFont(12);
    it.colour = 0x000000;
    it.normal = normal;
    it.hover = hover;
    it.pressed = pressed;
    it.onClick = std::move(onClick);
    return it;
}

// Converts x, y, width and height into a RECT's edges: R(8, 8, 304, 24) is {8, 8, 312, 32}.
RECT R(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// The buffer has room for the terminator (n + 1), and the result is cut to the count actually
// copied; a negative count gives an empty string.
std::wstring WindowText(HWND h)
{
    const int n = GetWindowTextLengthW(h);
    std::wstring s(std::size_t(n) + 1, L'\0');
    const int got = GetWindowTextW(h, s.data(), n + 1);
    s.resize(std::size_t(std::max(got, 0)));
    return s;
}

// Declared here because the splash, the main window and the configuration window each load another
// of these windows.
void LoadMainWindow();
void LoadConfigWindow();

// --- Message windows -----------------------------------------------------------------

constexpr Rgb kBoxFill = 0x232323;
constexpr Rgb kBoxBorder = 0x9b9b9b;
constexpr Rgb kGrey = 0xc0c0c0;
constexpr Rgb kGlyph = 0x5f5f5f;

} // namespace

// Gives 1 for the first button, 2 for the second, and 0 for the close button, Escape, or a program
// that is already ending (in which case nothing is shown).
int ShowMessageBox(const Message &m)
{
    if (Ending())
        return 0;
    Surface w(L"", 376, 192);
    int outcome = 0;
    auto finish = [&](int which) {
        outcome = which;
        w.close();
    };
    // The frame is dark red for errors, and the frame and title both drag the window, which has no
    // caption of its own.
    Item box = Shape(L"外形框1", R(0, 0, 376, 192), m.kind == MessageKind::Error ? 0x750000 : kBoxFill);
    box.border = true;
    box.borderColour = kBoxBorder;
    box.drags = true;
    w.add(box);
    Item title = Label(L"透明标签2", R(8, 8, 304, 24), m.title, SansFont(12), kGrey, false);
    title.middle = true;
    title.drags = true;
    w.add(title);
    if (m.minimiseButton)
        w.add(PictureButton(L"图形按钮2", "msgbox", "图形按钮2", R(317, 2, 26, 26), [&] { w.minimise(); }));
    w.add(PictureButton(L"图形按钮3", "msgbox", "图形按钮3", R(343, 2, 26, 26), [&] { finish(0); }));
    w.add(Shape(L"外形框6", R(1, 30, 374, 1), 0x3d3d3d));
    const bool plain = m.kind == MessageKind::Plain;
    // A plain message has no glyph, so its text starts at x 17 instead of 72 and gets the glyph's
    // width too.
    w.add(Label(L"透明标签1", plain ? R(17, 40, 352, 104) : R(72, 40, 296, 104), m.text, SansFont(12), kGrey, true));
    // The glyphs of the notice and the warning, in their 40 x 40 area at (24, 72).
    if (m.kind == MessageKind::Info) {
        // Info draws a dot above a bar (y 77 to 83, then 89 to 110), while Warning draws the bar
        // above the dot; each plays its own sound, and Error plays a sound without a glyph.
        w.add(Shape(L"外形框4", R(24 + 16, 72 + 5, 6, 6), kGlyph));
        w.add(Shape(L"外形框3", R(24 + 16, 72 + 17, 6, 21), kGlyph));
        PlayCarriedSound(":/generator/sounds/notice");
    } else if (m.kind == MessageKind::Warning) {
        w.add(Shape(L"外形框5", R(24 + 16, 72 + 1, 6, 21), kGlyph));
        w.add(Shape(L"外形框2", R(24 + 16, 72 + 29, 6, 6), kGlyph));
        PlayCarriedSound(":/generator/sounds/warning");
    } else if (m.kind == MessageKind::Error) {
        PlayCarriedSound(":/generator/sounds/error");
    }
    auto face = [](const char *name, const char *state) {
        return Picture(std::string(":/generator/msgbox/") + name + "/" + state);
    };
    // An empty firstButton shows 确认; the drawn look comes from the msgbox face pictures, with the
    // text in grey.
    Item first = TextButton(L"超级按钮1", R(288, 157, 80, 26), m.firstButton.empty() ? L"确认" : m.firstButton, 0, 0,
                            0, [&] { finish(1); });
    first.faceNormal = face("超级按钮1", "normal");
    first.faceHover = face("超级按钮1", "hover");
    first.colour = kGrey;
    // The outcome is taken when the button goes down, and the window closes at once.
    first.actOnPress = true;
    w.add(first);
    if (!m.secondButton.empty()) {
        Item second = TextButton(L"超级按钮2", R(200, 157, 80, 26), m.secondButton, 0, 0, 0, [&] { finish(2); });
        second.faceNormal = face("超级按钮2", "normal");
        second.faceHover = face("超级按钮2", "hover");
        second.colour = kGrey;
        second.actOnPress = true;
        w.add(second);
    }
    // Escape counts as closing, outcome 0.
    w.onEscape = [&] { finish(0); };
    w.centre();
    // The lambdas capture `w` and `outcome` by reference, which holds only because they run inside
    // this modal loop, before the function returns.
    RunModal(w);
    return outcome;
}

// A fixed light layout with a green title strip; an empty title shows 提示, and `error` only chooses
// the icon.
void ShowNotice(const std::wstring &title, const std::wstring &text, bool error)
{
    if (Ending())
        return;
    Surface w(L"", 368, 160, true);
    w.setBackgroundColour(0xfafafa);
    w.setDragAnywhere(true);
    w.add(Shape(L"外形框1", R(0, 0, 368, 160), 0xf6f6f6));
    w.add(Shape(L"标签1", R(0, 0, 372, 30), 0x55b746));
    w.add(Shape(L"标签2", R(284, 0, 56, 30), 0x55b746));
    Item strip = Label(L"标签1", R(0, 0, 372, 30), L"   " + (title.empty() ? std::wstring(L"提示") : title),
                       SansFont(12), 0x000000, false);
    strip.middle = true;
    w.add(strip);
    // The close face shows both marks; the minimise button lies over its left half.
    w.add(PictureButton(L"图形按钮1", "notice", "图形按钮1", R(311, 0, 60, 30), [&] { w.close(); }));
    w.add(PictureButton(L"图形按钮2", "notice", "图形按钮2", R(310, 0, 32, 30), [&] { w.minimise(); }));
    // The icon: white is transparent.
    Item icon;
    icon.kind = Item::Kind::Picture;
    icon.name = L"图形按钮3";
    icon.rect = R(32, 49, 64, 56);
    icon.pictures[0] = Picture(error ? ":/generator/icons/notice2" : ":/generator/icons/notice1");
    // Only exact white (all three colour bytes 0xff) is cleared to zero, alpha included, so
    // near-white edge pixels stay visible.
    for (std::uint32_t &p : icon.pictures[0].pixels)
        if ((p & 0xffffffu) == 0xffffffu)
            p = 0;
    w.add(icon);
    w.add(Label(L"透明标签1", R(88, 56, 256, 48), text, SansFont(12), 0x000000, true));
    w.add(PictureButton(L"图形按钮4", "notice", "图形按钮4", R(272, 120, 85, 30), [&] { w.close(); }));
    w.centre();
    RunModal(w);
}

// The system message box, task-modal and without an owner; the non-error case shows no icon.
void ShowStandardMessage(bool error, const std::wstring &title, const std::wstring &text)
{
    if (Ending())
        return;
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_TASKMODAL | (error ? MB_ICONERROR : 0));
}

namespace {

// --- Splash ------------------------------------------------------------------------------

// The splash: a screen-sized layered window with per-pixel alpha, in which only
// the title pictures show (the rest is fully transparent).
class Splash {
public:
    // The window class is registered once per process through the static initialiser. The window
    // spans the primary screen, frame_ starts all zero (fully transparent), and the DIB's negative
    // height makes it top-down, so frame row y copies straight to DIB row y.
    Splash()
    {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &Splash::Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = L"AmorboxSplash";
            return RegisterClassExW(&wc) != 0;
        }();
        (void)registered;
        width_ = GetSystemMetrics(SM_CXSCREEN);
        height_ = GetSystemMetrics(SM_CYSCREEN);
        hwnd_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, L"AmorboxSplash", L"", WS_POPUP, 0, 0, width_,
                                height_, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        // Set after creation, so messages sent while the window is being created find no object
        // and go to DefWindowProcW.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, LONG_PTR(this));
        frame_.width = width_;
        frame_.height = height_;
        frame_.pixels.assign(std::size_t(width_) * std::size_t(height_), 0);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = width_;
        bi.bmiHeader.biHeight = -height_;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        mem_ = CreateCompatibleDC(screen);
        dib_ = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
        ReleaseDC(nullptr, screen);
        old_ = SelectObject(mem_, dib_);
        // Paired with WindowGone in the WM_DESTROY handler.
        WindowOpened();
    }
    // Destroying a window that is still there runs WM_DESTROY, and so WindowGone, before the GDI
    // objects are freed.
    ~Splash()
    {
        if (hwnd_)
            DestroyWindow(hwnd_);
        SelectObject(mem_, old_);
        DeleteObject(dib_);
        DeleteDC(mem_);
    }

    // The first present() sends the whole transparent frame before the window shows, and the
    // one-second timer then starts the animation.
    void show()
    {
        present();
        ShowWindow(hwnd_, SW_SHOW);
        SetForegroundWindow(hwnd_);
        SetTimer(hwnd_, 1, 1000, nullptr);
    }

private:
    // `zoom` is in thousandths of the picture's size (1000 is full size), `transparency` in
    // percent (0 is opaque), and `scaled` caches the picture at its current drawn size.
    struct Object {
        const Image *picture;
        int x = 0, y = 0, zoom = 1000, transparency = 0;
        Image scaled;
        // Widened to 64 bits so that width times zoom cannot overflow int.
        int width() const { return int(std::int64_t(picture->width) * zoom / 1000); }
        int height() const { return int(std::int64_t(picture->height) * zoom / 1000); }
    };

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto *self = reinterpret_cast<Splash *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            switch (msg) {
            case WM_TIMER:
                // The tick runs once; it is stopped first so that it cannot come
                // back while the animation waits.
                KillTimer(hwnd, 1);
                self->animate();
                return 0;
            case WM_KEYDOWN:
                if (wp == VK_ESCAPE) {
                    DestroyWindow(hwnd);
                    return 0;
                }
                break;
            case WM_CLOSE: DestroyWindow(hwnd); return 0;
            // Clearing hwnd_ makes waitAlive return false, so a running animate() stops at its
            // next wait; the Splash object itself stays owned by RunGeneratorWindows.
            case WM_DESTROY:
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                self->hwnd_ = nullptr;
                WindowGone();
                return 0;
            default: break;
            }
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    // Waits, then tells whether the splash is still there to go on with.
    // The drawing counts into the wait, so the animation keeps its pace where
    // drawing is slow.
    bool waitAlive(int ms)
    {
        const ULONGLONG start = GetTickCount64();
        present();
        const ULONGLONG spent = GetTickCount64() - start;
        // Example: for a 50 ms step whose drawing took 12 ms, the wait is 38 ms; drawing that took
        // 60 ms gives no wait.
        PumpedWait(spent >= ULONGLONG(ms) ? 0 : ms - int(spent));
        return hwnd_ != nullptr && !Ending();
    }

    // Runs inside the WM_TIMER handler and keeps messages flowing through the waits. Fifty 50 ms
    // steps grow the title and the second picture from zoom 20 to 1000; a 3 s hold follows, then
    // the third picture at half size fades in over 100 steps (transparency 99 down to 0), and
    // after another 3 s the main window is loaded. Escape or closing ends it at the next wait.
    void animate()
    {
        const Image &title = Picture(":/generator/splash/动画物体1");
        const Image &qixi = Picture(":/generator/splash/动画物体2");
        const Image &moon = Picture(":/generator/splash/动画物体3");
        objects_ = {Object{&title}, Object{&qixi}};
        for (int i = 1; i <= 50; ++i) {
            Object &a = objects_[0], &b = objects_[1];
            a.zoom = b.zoom = 20 * i;
            const double W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
            const double wA = a.width(), hA = a.height(), wB = b.width(), hB = b.height();
            a.x = int(W / 2 - wA / 2);
            a.y = int(H / 2 - hA / 2);
            b.x = int(W / 2 - wB / 2);
            // The second picture's centre lies one title height below the screen's centre, so it
            // sits under the title.
            b.y = int(H / 2 - hB / 2 + hA);
            if (!waitAlive(50))
                return;
        }
        if (!waitAlive(3000))
            return;
        objects_ = {Object{&moon}};
        Object &c = objects_[0];
        c.zoom = 500;
        {
            const double W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
            c.x = int(W / 2 - c.width() / 2.0);
            c.y = int(H / 2 - c.height() / 2.0);
        }
        for (int i = 1; i <= 100; ++i) {
            objects_[0].transparency = 100 - i;
            if (!waitAlive(50))
                return;
        }
        if (!waitAlive(3000))
            return;
        // The main window comes first, so that a window always remains open.
        LoadMainWindow();
        // Loading the main window waits for the store while messages are pumped, so the splash may
        // already be gone.
        if (hwnd_)
            DestroyWindow(hwnd_);
    }

    // The object's picture at its drawn size, scaled once per size.
    const Image &scaled(Object &o)
    {
        // Rebuilt only when the size changes: each step of the growth makes a new copy, while the
        // fade keeps one size and reuses it.
        if (o.scaled.width != o.width() || o.scaled.height != o.height()) {
            o.scaled = Image();
            o.scaled.width = o.width();
            o.scaled.height = o.height();
            o.scaled.pixels.assign(std::size_t(o.width()) * std::size_t(o.height()), 0);
            win32::DrawImage(o.scaled, Rect{0, 0, o.width(), o.height()}, *o.picture, 255,
                             Rect{0, 0, o.width(), o.height()});
        }
        return o.scaled;
    }

    // Draws the objects and hands the system only the area that changed (what
    // the objects cover now and covered before).
    void present()
    {
        if (!hwnd_)
            return;
        const Rect screen{0, 0, width_, height_};
        Rect now{0, 0, 0, 0};
        for (const Object &o : objects_)
            now = Union(now, Rect{o.x, o.y, o.width(), o.height()});
        Rect dirty = Union(now, drawn_);
        if (!shown_)
            dirty = screen;
        dirty = Intersect(dirty, screen);
        drawn_ = now;
        if (dirty.w <= 0 || dirty.h <= 0)
            return;
        win32::Fill(frame_, dirty, 0u);
        for (Object &o : objects_) {
            if (o.picture->isNull() || o.width() <= 0 || o.height() <= 0)
                continue;
            // Transparency 40 gives (100 - 40) * 255 / 100 = 153.
            const int opacity = (100 - o.transparency) * 255 / 100;
            const Image &picture = scaled(o);
            win32::DrawImage(frame_, Rect{o.x, o.y, picture.width, picture.height}, picture, opacity, dirty);
        }
        auto *bits = static_cast<std::uint32_t *>(bits_);
        for (int y = dirty.y; y < dirty.y + dirty.h; ++y)
            std::memcpy(bits + std::size_t(y) * std::size_t(width_) + std::size_t(dirty.x), frame_.row(y) + dirty.x,
                        std::size_t(dirty.w) * 4);
        POINT origin{0, 0};
        SIZE size{width_, height_};
        POINT at{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        RECT rc{dirty.x, dirty.y, dirty.x + dirty.w, dirty.y + dirty.h};
        UPDATELAYEREDWINDOWINFO info{};
        info.cbSize = sizeof(info);
        info.pptDst = &at;
        info.psize = &size;
        info.hdcSrc = mem_;
        info.pptSrc = &origin;
        info.pblend = &blend;
        info.dwFlags = ULW_ALPHA;
        // The first update passes no dirty rectangle, so the system takes the whole frame; later
        // ones name only the changed area.
        info.prcDirty = shown_ ? &rc : nullptr;
        UpdateLayeredWindowIndirect(hwnd_, &info);
        shown_ = true;
    }

    // An empty rectangle (width or height at most 0) adds nothing, so the union starts from {0, 0,
    // 0, 0}.
    static Rect Union(const Rect &a, const Rect &b)
    {
        if (a.w <= 0 || a.h <= 0)
            return b;
        if (b.w <= 0 || b.h <= 0)
            return a;
        const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
        return Rect{x0, y0, x1 - x0, y1 - y0};
    }
    // A result with no overlap has a width or height of 0, which present() treats as nothing to
    // draw.
    static Rect Intersect(const Rect &a, const Rect &b)
    {
        const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
        return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }

    HWND hwnd_ = nullptr;
    int width_ = 0, height_ = 0;
    Image frame_;
    HDC mem_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void *bits_ = nullptr;
    std::vector<Object> objects_;
    // What the objects covered at the last present(), so that their old area is cleared even where
    // they no longer reach.
    Rect drawn_{0, 0, 0, 0};
    bool shown_ = false;
};

// --- Main window -------------------------------------------------------------------------

const wchar_t kFestivalTitle[] = L"关于七夕版：";
const wchar_t kFestivalText[] =
    L"本七夕版生成的表白程序中的七夕元素除背景图片外，其他元素仅农历7月1日到7日之间有效！，超过此段时间将不显示。";
const wchar_t kCustomTitle[] = L"信息：";
const wchar_t kCustomText[] =
    L"修改背景图片:只需将你要修改成背景图片名改成picture,如picture.jpg或picture都行,注图片格式必须为jpg格式才行!"
    L"然后直接跟生成的表白程序放在同一目录,再次运行表白程序背景图片将是你指定的图片.\r\n"
    L"修改背景音乐:只需将你要修改成的背景音乐名改为music.mp3或music都行,格式必须为mp3格式,"
    L"然后直接跟生成的表白程序放在同一目录,再次运行表白程序播放的音乐将是你指定的音乐.";
const wchar_t kHelpText[] =
    L"点击\"配置\"按钮会打开配置窗口,在那里可以修改表白的话,以及生成的告白宝盒里显示的所有文字:"
    L"献花之后的话、爱心内部语和结束语.\r\n改好后点配置窗口右上角的关闭按钮保存,再点\"生成告白宝盒\"就行啦!";
const wchar_t kAboutText[] =
    L"告白宝盒(Amorbox) 七夕专版\r\n写下你想对Ta说的话,一键生成属于你们的告白宝盒.\r\n愿天下有情人终成眷属!";
const wchar_t kTipText[] = L"这里为生成的告白宝盒保存的路径";
const wchar_t kSuccessText[] =
    L"恭喜你,成功生成告白宝盒,祝你表白\\泡妞成功!!!,发给你的表白对象时注意提醒她打开音响或戴上耳机哦!!";
const wchar_t kFailureText[] = L"不好意思,告白宝盒生成失败了,请你检查路径是否有效,对此我深感抱歉";

// Made by LoadMainWindow with new and deleted by its own onDestroyed handler. The constructor only
// builds the items; created() opens the store and fills in the texts, the save folder and the own
// media, and the window shows only when that succeeded.
class MainWindow {
public:
    MainWindow() : w_(L"Amorbox", 598, 497)
    {
        w_.setBackground(Picture(":/generator/main/background"), true);
        const std::string win = "main";
        // add() gives the item's index, which item() takes later to change its fields.
        label_ = w_.add(Label(L"透明标签1", R(152, 128, 56, 24), L"保存位置:", SerifFont(12, true), 0xff80c0, false));
        w_.item(label_).middle = true;
        w_.add(PictureButton(L"图形按钮_浏览", win, "图形按钮_浏览", R(386, 128, 26, 24), [this] { browse(); }));
        w_.add(PictureButton(L"图形按钮_生成表白软件", win, "图形按钮_生成表白软件", R(256, 168, 87, 24),
                             [this] { generate(); }));
        Item festivalLabel = Label(L"透明标签2", R(112, 168, 40, 144), L"七\n夕\n专\n版", SerifFont(29, true), 0xff5080,
                                   true);
        festivalLabel.tight = true;
        festivalLabel.tightPixels = 29;
        w_.add(festivalLabel);
        w_.add(TextButton(L"超级按钮2", R(256, 208, 88, 24), L"关于七夕版", 0xff80c0, 0xff00ff, 0xff80c0,
                          [] { ShowStandardMessage(false, kFestivalTitle, kFestivalText); }));
        w_.add(TextButton(L"超级按钮1", R(216, 280, 152, 24), L"关于修改背景音乐与图片", 0xffa8ff, 0xff80c0, 0xffa8ff,
                          [] { ShowStandardMessage(false, kCustomTitle, kCustomText); }));
        // The sender's own backdrop picture and song, carried inside amor.exe: two
        // small buttons between the festival note and the customisation note, and
        // a clear button beside them.
        pictureButton_ = w_.add(TextButton(L"按钮_背景照片", R(206, 246, 80, 24), L"选背景照片", 0xffd0e8, 0xff80c0,
                                           0xffd0e8, [this] { choosePicture(); }));
        musicButton_ = w_.add(TextButton(L"按钮_背景歌曲", R(290, 246, 80, 24), L"选背景歌曲", 0xffd0e8, 0xff80c0,
                                         0xffd0e8, [this] { chooseMusic(); }));
        // Hidden by showOwnMedia while neither a picture nor a song is chosen.
        clearButton_ = w_.add(TextButton(L"按钮_清除照片歌曲", R(374, 246, 24, 24), L"×", 0xffd0e8, 0xff80c0, 0xffd0e8,
                                         [this] { setOwn(OwnMediaChoice{}); }));
        w_.add(PictureButton(L"图形按钮_配置", win, "图形按钮_配置", R(200, 312, 56, 25), [this] { configure(); }));
        w_.add(PictureButton(L"图形按钮_帮助", win, "图形按钮_帮助", R(264, 312, 56, 25), [] {
            ShowMessageBox({.text = kHelpText, .title = L"帮助:", .kind = MessageKind::Info, .firstButton = L"呵呵!"});
        }));
        w_.add(PictureButton(L"图形按钮_关于", win, "图形按钮_关于", R(328, 312, 56, 25), [] {
            ShowMessageBox(
                {.text = kAboutText, .title = L"关于本软件:", .kind = MessageKind::Info, .firstButton = L"好的啦!"});
        }));
        w_.add(PictureButton(L"图形按钮_最小化窗口", win, "图形按钮_最小化窗口", R(368, 68, 23, 15),
                             [this] { w_.minimise(); }));
        // Ends the program at once: nothing is saved or asked.
        w_.add(PictureButton(L"图形按钮_关闭", win, "图形按钮_关闭", R(392, 68, 23, 15), [] { EndProgram(0); }));
        Item credit1 = Label(L"透明标签3", R(228, 386, 126, 24), L"告白宝盒 · 七夕专版", SerifFont(12, true), 0xff5080, false);
        credit1.centred = true;
        w_.add(credit1);
        Item credit2 = Label(L"透明标签4", R(223, 397, 129, 32), L"愿有情人终成眷属", SerifFont(12, true), 0xff5080, false);
        credit2.centred = true;
        w_.add(credit2);

        // Read-only, so the folder changes only through browse() and the corrections made in
        // generate(); child id 100.
        saveBox_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, 216, 128, 168,
                                   24, w_.handle(), HMENU(100), GetModuleHandleW(nullptr), nullptr);
        SendMessageW(saveBox_, WM_SETFONT, WPARAM(SansFont(12)), TRUE);
        // After this runs the object no longer exists, which is why browse() and the choosers
        // check w_.closed() after their modal dialogs before touching members.
        w_.onDestroyed = [this] {
            WindowGone();
            delete this;
        };
        WindowOpened();
    }

    // Returns false when the store could not be opened and the program is giving up; the caller
    // then closes and so deletes the window.
    bool created()
    {
        if (!OpenStoreForWindows())
            return false;
        g_current = g_store->texts();
        w_.cutOutline();
        // The save folder starts at the desktop in every run; it is not remembered.
        setSaveFolder(DesktopFolderText());
        attachTip();
        own_ = LoadOwnMediaChoice(g_store->folder());
        showOwnMedia();
        return true;
    }

    void show()
    {
        w_.centre();
        w_.show();
    }

    void close() { w_.close(); }

private:
    // The balloon over the save box: the sentence in red, shown while the
    // pointer rests on the box.
    void attachTip()
    {
        // The tip is a balloon shown over the save box even while the window is inactive; it is
        // subclassed onto the box by its window handle (TTF_IDISHWND | TTF_SUBCLASS).
        tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, w_.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!tip_)
            return;
        SetWindowTheme(tip_, L"", L""); // its own colours, not the theme's
        SendMessageW(tip_, WM_THEMECHANGED, 0, 0);
        TOOLINFOW ti{};
        ti.cbSize = sizeof(ti);
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = w_.handle();
        ti.uId = UINT_PTR(saveBox_);
        ti.lpszText = const_cast<wchar_t *>(kTipText);
        SendMessageW(tip_, TTM_ADDTOOLW, 0, LPARAM(&ti));
        SendMessageW(tip_, TTM_SETTIPTEXTCOLOR, RGB(255, 0, 0), 0);
        SendMessageW(tip_, TTM_SETTIPBKCOLOR, RGB(255, 255, 225), 0);
        SendMessageW(tip_, WM_SETFONT, WPARAM(SansFont(12)), TRUE);
        // Where the tip draws by a theme, its colours are set again as it paints.
        w_.onMessage = [this](UINT msg, WPARAM, LPARAM lp, bool *done) -> LRESULT {
            const auto *hdr = reinterpret_cast<const NMHDR *>(lp);
            if (msg != WM_NOTIFY || hdr->hwndFrom != tip_ || hdr->code != NM_CUSTOMDRAW)
                return 0;
            const auto *draw = reinterpret_cast<const NMCUSTOMDRAW *>(lp);
            *done = true;
            if (draw->dwDrawStage != CDDS_PREPAINT)
                return CDRF_DODEFAULT;
            SetTextColor(draw->hdc, RGB(255, 0, 0));
            return CDRF_NEWFONT;
        };
    }

    // BIF_EDITBOX lets the sender type a path as well; the chosen folder gets its trailing "\"
    // here.
    void browse()
    {
        BROWSEINFOW bi{};
        bi.hwndOwner = w_.handle();
        bi.lpszTitle = L"请选择保存Amorbox的文件夹:";
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
        PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
        if (!list)
            return;
        wchar_t path[MAX_PATH * 2] = {};
        const bool ok = SHGetPathFromIDListW(list, path);
        CoTaskMemFree(list);
        if (!ok || !path[0] || w_.closed())
            return;
        setSaveFolder(std::wstring(path) + L"\\");
    }

    // The folder's end (its own name) stays in sight when it is longer than the box.
    void setSaveFolder(const std::wstring &text)
    {
        SetWindowTextW(saveBox_, text.c_str());
        // Putting the caret at the end and scrolling to it keeps the folder's own name visible.
        SendMessageW(saveBox_, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
        SendMessageW(saveBox_, EM_SCROLLCARET, 0, 0);
    }

    void showOwnMedia()
    {
        // A chosen file turns its button into "照片 ✓" or "歌曲 ✓"; w_.changed() redraws the window
        // with the new labels.
        w_.item(pictureButton_).text = own_.picture.empty() ? L"选背景照片" : L"照片 ✓";
        w_.item(musicButton_).text = own_.music.empty() ? L"选背景歌曲" : L"歌曲 ✓";
        w_.item(clearButton_).visible = !own_.empty();
        w_.changed();
    }

    // Remembers a new choice (its files are checked when chosen and again when a
    // show is written).
    void setOwn(const OwnMediaChoice &choice)
    {
        own_ = choice;
        // A failed write of ownmedia.ini is not reported; the choice still holds in this window
        // for the run.
        SaveOwnMediaChoice(g_store->folder(), own_);
        showOwnMedia();
    }

    // The dialog opens in the folder of the current file: "C:\pics\a.jpg" gives "C:\pics", and a
    // path without "\" gives no starting folder. The filters end with a double null through the
    // embedded "\0" and the literal's own terminator; cancelling gives an empty string.
    std::wstring chooseFile(const wchar_t *prompt, const wchar_t *filter, const std::wstring &current)
    {
        wchar_t path[MAX_PATH * 4] = {};
        std::wstring folder = current.substr(0, current.find_last_of(L'\\') == std::wstring::npos
                                                    ? 0 : current.find_last_of(L'\\'));
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = w_.handle();
        ofn.lpstrFilter = filter;
        ofn.lpstrFile = path;
        ofn.nMaxFile = DWORD(std::size(path));
        ofn.lpstrTitle = prompt;
        ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
        return GetOpenFileNameW(&ofn) ? std::wstring(path) : std::wstring();
    }

    void choosePicture()
    {
        const std::wstring path = chooseFile(L"请选择背景照片 (JPEG 或 PNG, 最大 20 MB):",
                                             L"照片 (*.jpg;*.jpeg;*.png)\0*.jpg;*.jpeg;*.png\0所有文件 (*.*)\0*.*\0", own_.picture);
        if (path.empty() || w_.closed())
            return;
        std::string area;
        // Only the new file is checked; a refused file leaves the previous choice in place.
        if (const auto refused = PrepareOwnArea(OwnMediaChoice{path, L""}, &area)) {
            ShowStandardMessage(true, L"照片不能用:", refused->zh);
            return;
        }
        setOwn(OwnMediaChoice{path, own_.music});
    }

    void chooseMusic()
    {
        const std::wstring path = chooseFile(L"请选择背景歌曲 (MP3, 最大 20 MB):",
                                             L"歌曲 (*.mp3)\0*.mp3\0所有文件 (*.*)\0*.*\0", own_.music);
        if (path.empty() || w_.closed())
            return;
        std::string area;
        if (const auto refused = PrepareOwnArea(OwnMediaChoice{L"", path}, &area)) {
            ShowStandardMessage(true, L"歌曲不能用:", refused->zh);
            return;
        }
        setOwn(OwnMediaChoice{own_.picture, path});
    }

    // The configuration window is loaded before this one closes, so a window stays open; should it
    // give up, the program is ending already.
    void configure()
    {
        LoadConfigWindow();
        close();
    }

    // The box's handle, not `this`, is captured, because this window may be destroyed, and so
    // deleted, while GenerateShow pumps messages; the folder then falls back to the corrected text
    // read before.
    void generate()
    {
        // A folder given without its trailing separator gets one, visibly.
        const std::wstring corrected = CorrectFolderText(WindowText(saveBox_));
        if (corrected != WindowText(saveBox_))
            setSaveFolder(corrected);
        // The box is read again once the block is built: the window stays live
        // meanwhile, and may even be gone.
        HWND box = saveBox_;
        // The own picture and song are read and checked again now: the files may
        // have changed since they were chosen.
        std::string area;
        if (const auto refused = PrepareOwnArea(own_, &area)) {
            ShowStandardMessage(true, L"照片或歌曲不能用:", refused->zh);
            return;
        }
        const Generated g = GenerateShow(
            g_current, [box, corrected] { return IsWindow(box) ? WindowText(box) : corrected; }, [] { PumpMessages(); },
            area);
        // Success and failure both use the Info kind; a failure adds the one-line Chinese reason
        // under the general sentence.
        if (g.ok)
            ShowMessageBox({.text = kSuccessText, .title = L"恭喜!", .kind = MessageKind::Info, .firstButton = L"O(∩_∩)O~"});
        else
            ShowMessageBox({.text = std::wstring(kFailureText) + L"\r\n" + g.reasonZh, .title = L"失败!",
                            .kind = MessageKind::Info, .firstButton = L"o(╯□╰)o"});
    }

    Surface w_;
    int label_ = -1;
    int pictureButton_ = -1, musicButton_ = -1, clearButton_ = -1;
    OwnMediaChoice own_;
    HWND saveBox_ = nullptr;
    HWND tip_ = nullptr;
};

// close() destroys the window, whose onDestroyed deletes the object.
void LoadMainWindow()
{
    auto *w = new MainWindow;
    if (!w->created()) {
        w->close(); // deletes it
        return;
    }
    w->show();
}

// --- Configuration window --------------------------------------------------------------------

class ConfigWindow {
public:
    // The tab control holds one edit box per text. pageOf_ maps a tab's page to its TextId and
    // boxes_ is indexed by TextId, so the tab order can differ from content-block order.
    ConfigWindow() : w_(L"Amorbox", 955, 673)
    {
        w_.setBackground(Picture(":/generator/config/background"), false);
        w_.setDragAnywhere(true);
        const std::string win = "config";
        Item title = Label(L"透明标签2", R(168, 128, 376, 64), L"青岚告白宝盒--七夕专版\n祝你表白成功!!!",
                           SerifFont(29, true), 0xff5080, true);
        title.tight = true;
        title.tightPixels = 29;
        title.middle = true;
        w_.add(title);
        w_.add(PictureButton(L"图形按钮_默认表白语", win, "图形按钮_默认表白语", R(312, 216, 90, 35),
                             [this] { resetToDefaults(); }));
        w_.add(PictureButton(L"图形按钮2", win, "图形按钮2", R(808, 232, 23, 15), [this] { w_.minimise(); }));
        w_.add(PictureButton(L"图形按钮1", win, "图形按钮1", R(832, 232, 23, 15), [this] { checkSaveAndReturn(); }));

        tabs_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 280,
                                256, 576, 320, w_.handle(), HMENU(200), GetModuleHandleW(nullptr), nullptr);
        SendMessageW(tabs_, WM_SETFONT, WPARAM(SansFont(12)), TRUE);
        // The pages in their order; each box edits the text of its caption.
        for (const TextRow &row : kTextRows) {
            const std::wstring caption = KeyOf(row.id);
            pageOf_[row.pageIndex] = row.id;
            (void)caption;
        }
        for (int page = 0; page < int(kTextCount); ++page) {
            std::wstring caption = KeyOf(pageOf_[page]);
            TCITEMW tci{};
            tci.mask = TCIF_TEXT;
            tci.pszText = caption.data();
            SendMessageW(tabs_, TCM_INSERTITEMW, WPARAM(page), LPARAM(&tci));
        }
        // TCM_ADJUSTRECT with FALSE turns the control's window area into its page area; each box
        // sits 32 pixels in and 8 down, with a height of at most 304.
        RECT page{0, 0, 576, 320};
        SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, LPARAM(&page));
        const int boxHeight = std::min<int>(304, int(page.bottom - page.top) - 16);
        for (int i = 0; i < int(kTextCount); ++i) {
            HWND box = CreateWindowExW(0, L"EDIT", L"",
                                       WS_CHILD | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                       int(page.left) + 32, int(page.top) + 8,
                                       std::min<int>(536, int(page.right - page.left) - 40), boxHeight, tabs_,
                                       HMENU(INT_PTR(300 + i)), GetModuleHandleW(nullptr), nullptr);
            SendMessageW(box, WM_SETFONT, WPARAM(SansFont(12)), TRUE);
            // A limit of 0 raises the edit control's default length limit to the largest it
            // allows.
            SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
            SetWindowTextW(box, (L"编辑框_" + KeyOf(pageOf_[i])).c_str()); // replaced by the texts below
            boxes_[std::size_t(pageOf_[i])] = box;
        }
        // The boxes are created hidden; only page 0's box becomes visible.
        showPage(0);
        // Beside the boxes: which typed characters the show cannot draw, and where.
        Item hint = Label(L"提示标签_无法显示的字", R(128, 292, 144, 264), L"", SansFont(12), 0xb01030, true);
        hint_ = w_.add(hint);
        // The boxes tell their changes to the tab control, which passes them on here.
        SetWindowSubclass(tabs_, &ConfigWindow::ForwardCommands, 1, DWORD_PTR(w_.handle()));
        w_.onMessage = [this](UINT msg, WPARAM wp, LPARAM lp, bool *done) -> LRESULT {
            if (msg == WM_NOTIFY && reinterpret_cast<NMHDR *>(lp)->hwndFrom == tabs_
                && reinterpret_cast<NMHDR *>(lp)->code == TCN_SELCHANGE) {
                showPage(int(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
                *done = true;
            } else if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE) {
                refreshHint();
                *done = true;
            }
            return 0;
        };
        w_.onDestroyed = [this] {
            WindowGone();
            delete this;
        };
        WindowOpened();
    }

    // Only the confession decides which texts fill the boxes; returns false when the store could
    // not be opened.
    bool created()
    {
        if (!OpenStoreForWindows())
            return false;
        w_.cutOutline();
        // Only the confession decides: when it is stored empty, all four boxes
        // show the defaults and the current texts stay as they were.
        const Texts stored = g_store->texts();
        if (!stored.confession.empty()) {
            g_current = stored;
            setBoxTexts(stored);
        } else {
            setBoxTexts(DefaultTexts());
        }
        return true;
    }

    void show()
    {
        w_.centre();
        w_.show();
        // Focus goes to the box of the first page, the one showing.
        SetFocus(boxes_[std::size_t(pageOf_[0])]);
    }

    void close() { w_.close(); }

private:
    // Passes each EN_CHANGE on to the window and still gives every message to the tab control's
    // own handling.
    static LRESULT CALLBACK ForwardCommands(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR window)
    {
        if (msg == WM_COMMAND && HIWORD(wp) == EN_CHANGE)
            SendMessageW(HWND(window), msg, wp, lp);
        return DefSubclassProc(hwnd, msg, wp, lp);
    }

    // The hint beside the boxes: characters the Windows show draws as boxes, and a
    // "|" that starts a new line in the show.
    void refreshHint()
    {
        std::wstring lines, separators;
        for (int page = 0; page < int(kTextCount); ++page) {
            const std::wstring caption = L"「" + KeyOf(pageOf_[page]) + L"」";
            const std::wstring text = WindowText(boxes_[std::size_t(pageOf_[page])]);
            if (text.find(L'|') != std::wstring::npos)
                separators += (separators.empty() ? L"" : L"、") + caption;
            const std::wstring chars = UncoveredCharacters(text);
            if (!chars.empty())
                lines += (lines.empty() ? L"" : L"，") + caption + L"中的 " + DescribeCharacters(chars);
        }
        std::wstring hint;
        if (!lines.empty())
            hint = L"提示：Windows 版演示程序无法显示" + lines + L"，它们会显示为方框。";
        if (!separators.empty())
            hint += (hint.empty() ? L"" : L"\n") + std::wstring(L"提示：") + separators + L"中的“|”在演示程序里会换行。";
        Item &label = w_.item(hint_);
        if (label.text != hint) {
            label.text = hint;
            label.visible = !hint.empty();
            w_.changed();
        }
    }

    void showPage(int page)
    {
        for (int i = 0; i < int(kTextCount); ++i)
            ShowWindow(boxes_[std::size_t(pageOf_[i])], i == page ? SW_SHOW : SW_HIDE);
    }

    // Reads each box by TextId, the same indexing setBoxTexts writes with.
    Texts boxTexts() const
    {
        Texts t;
        for (const TextRow &row : kTextRows)
            t[row.id] = WindowText(boxes_[std::size_t(row.id)]);
        return t;
    }

    void setBoxTexts(const Texts &texts)
    {
        for (const TextRow &row : kTextRows)
            SetWindowTextW(boxes_[std::size_t(row.id)], texts[row.id].c_str());
        refreshHint();
    }

    // Only 好的 (outcome 1) refills the boxes; neither the store nor g_current changes until
    // checkSaveAndReturn.
    void resetToDefaults()
    {
        const int outcome = ShowMessageBox({.text = L"你确定要使用默认表白语?", .title = L"提示:",
                                            .kind = MessageKind::Info, .firstButton = L"好的",
                                            .secondButton = L"点错了"});
        if (outcome == 1 && !w_.closed())
            setBoxTexts(DefaultTexts());
    }

    // A text that fails its check keeps the window open with an error. Otherwise the texts become
    // current even if the save fails, and the main window is loaded before this one closes.
    void checkSaveAndReturn()
    {
        const Texts texts = boxTexts();
        // Box by box in the show's order: length, the show's marks, then
        // characters that cannot be carried.
        if (const auto fault = CheckTexts(texts)) {
            ShowStandardMessage(true, L"错误:", fault->chinese);
            return;
        }
        g_current = texts;
        if (!g_store->save(texts)) {
            // The texts stay current for this run.
            ShowNotice(L"错误:", L"配置保存失败,修改后的文字只在本次运行中有效,请检查程序所在的文件夹是否可写", true);
        }
        LoadMainWindow();
        close();
    }

    Surface w_;
    HWND tabs_ = nullptr;
    int hint_ = -1;
    // boxes_ is indexed by TextId and pageOf_ by tab page; both have kTextCount entries.
    HWND boxes_[kTextCount] = {};
    TextId pageOf_[kTextCount] = {};
};

void LoadConfigWindow()
{
    auto *w = new ConfigWindow;
    if (!w->created()) {
        w->close();
        return;
    }
    w->show();
}

} // namespace

// The store lives on this stack for the whole message loop, and g_store points to it only
// meanwhile. The folder is claimed before the splash, so a second generator shows its notice at
// once and ends; the splash is destroyed when this function returns.
int RunGeneratorWindows()
{
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    LoadFonts();
    Store store;
    g_store = &store;
    // A second generator learns at once that one is already running (notice,
    // then the program ends).
    if (auto problem = store.claim()) {
        GiveUp(*problem);
        return 0;
    }
    auto splash = std::make_unique<Splash>();
    splash->show();
    // Gives the loop's exit code as the program's.
    const int code = RunMessageLoop();
    g_store = nullptr;
    return code;
}

} // namespace amor::wingen
