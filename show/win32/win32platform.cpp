// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32platform.h"

#include "ownfiles.h"

#include "carriedmedia.h"
#include "gifdecoder.h"
#include "text.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <list>

namespace amor::win32 {

// ------------------------------------------------------------------ pictures

struct PictureStore::Animation {
    Blob blob;
    std::unique_ptr<gif::Decoder> decoder;
    Image frame;
    int index = -1;
};

namespace {

Blob BlobOf(const std::string &id) { return CarriedMedia(":/" + id); }

Image FromCanvas(const gif::Decoder &d)
{
    Image img;
    img.width = d.width();
    img.height = d.height();
    img.pixels = d.canvas();
    return img;
}

} // namespace

const Image &PictureStore::picture(const std::string &id)
{
    auto it = pictures_.find(id);
    if (it != pictures_.end())
        return it->second;
    if (auto own = added_.find(id); own != added_.end())
        return pictures_
            .emplace(id, DecodePicture(reinterpret_cast<const std::uint8_t *>(own->second.data()), own->second.size()))
            .first->second;
    const Blob b = BlobOf(id);
    return pictures_.emplace(id, b ? DecodePicture(b.data, b.size) : Image{}).first->second;
}

bool PictureStore::add(const std::string &id, const std::string &bytes)
{
    Image img = DecodePicture(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    if (img.isNull())
        return false;
    added_[id] = bytes;
    stretched_.erase(id);
    pictures_[id] = std::move(img);
    return true;
}

const Image &PictureStore::animationFrame(const std::string &id, int frame)
{
    auto &slot = animations_[id];
    if (!slot) {
        slot = std::make_shared<Animation>();
        slot->blob = BlobOf(id);
        if (slot->blob)
            slot->decoder = std::make_unique<gif::Decoder>(slot->blob.data, slot->blob.size);
    }
    Animation &a = *slot;
    if (!a.decoder || !a.decoder->valid())
        return a.frame;
    if (frame < a.index) {
        a.decoder->rewind();
        a.index = -1;
    }
    while (a.index < frame) {
        if (!a.decoder->next()) {
            // Fewer frames than asked for: start over (the animation loops).
            if (a.index < 0)
                break;
            a.decoder->rewind();
            frame -= a.index + 1;
            a.index = -1;
            continue;
        }
        ++a.index;
    }
    a.frame = FromCanvas(*a.decoder);
    return a.frame;
}

const Image &PictureStore::stretched(const std::string &id, Size size)
{
    auto &slot = stretched_[id];
    if (slot.first == size && !slot.second.isNull())
        return slot.second;
    const Image &src = picture(id);
    Image out;
    out.width = size.w;
    out.height = size.h;
    out.pixels.assign(std::size_t(std::max(size.w, 0)) * std::size_t(std::max(size.h, 0)), 0u);
    const Rect all{0, 0, size.w, size.h};
    DrawImage(out, all, src, 255, all);
    slot = {size, std::move(out)};
    drop(id); // the stretched copy is all that is drawn from now on
    return slot.second;
}

void PictureStore::drop(const std::string &id) { pictures_.erase(id); }

// ------------------------------------------------------------------ painter

ImagePainter::ImagePainter(Image &target, PictureStore &pictures) : target_(target), pictures_(pictures)
{
    state_.clip = Rect{0, 0, target.width, target.height};
}

void ImagePainter::save() { stack_.push_back(state_); }

void ImagePainter::restore()
{
    if (stack_.empty())
        return;
    state_ = stack_.back();
    stack_.pop_back();
}

void ImagePainter::clipTo(const Rect &r) { state_.clip = state_.clip.intersected(r); }

void ImagePainter::setOpacity(double opacity) { state_.opacity = std::clamp(opacity, 0.0, 1.0); }

int ImagePainter::alpha255() const { return int(std::lround(state_.opacity * 255)); }

void ImagePainter::fillRect(const Rect &r, Colour c)
{
    const Rect area = r.intersected(state_.clip);
    if (area.isEmpty())
        return;
    const int a = c.a * alpha255() / 255;
    if (keyed_ && c == kColourKey && a == 255) {
        Fill(target_, area, 0u);
        return;
    }
    auto pm = [a](int v) { return std::uint32_t((v * a + 127) / 255); };
    const std::uint32_t px = (std::uint32_t(a) << 24) | (pm(c.r) << 16) | (pm(c.g) << 8) | pm(c.b);
    if (a == 255) {
        Fill(target_, area, px);
        return;
    }
    Image one;
    one.width = one.height = 1;
    one.pixels = {px};
    DrawImage(target_, area, one, 255, area);
}

void ImagePainter::drawPicture(const std::string &id, const Rect &target, const Rect &visible)
{
    const Image &img = pictures_.picture(id);
    DrawImage(target_, target, img, alpha255(), state_.clip.intersected(visible));
}

void ImagePainter::drawStretchedPicture(const std::string &id, const Rect &target, const Rect &visible)
{
    const Image &img = pictures_.stretched(id, target.size());
    DrawImage(target_, target, img, alpha255(), state_.clip.intersected(visible));
}

void ImagePainter::drawAnimationFrame(const std::string &id, int frame, const Rect &target)
{
    const Image &img = pictures_.animationFrame(id, frame);
    DrawImage(target_, target, img, alpha255(), state_.clip);
}

namespace {

// Drawn captions, kept while they are drawn again and again (a few hundred at most).
struct TextCache {
    struct Key {
        std::string family;
        int size;
        bool bold;
        std::uint32_t rgb;
        std::string text;
        bool operator<(const Key &o) const
        {
            return std::tie(family, size, bold, rgb, text) < std::tie(o.family, o.size, o.bold, o.rgb, o.text);
        }
    };
    std::map<Key, Image> images;
    const Image &get(const TextStyle &style, const std::string &text)
    {
        const std::uint32_t rgb = (std::uint32_t(style.colour.r) << 16) | (std::uint32_t(style.colour.g) << 8)
                                  | style.colour.b;
        Key key{style.family, style.pixelSize, style.bold, rgb, text};
        auto it = images.find(key);
        if (it != images.end())
            return it->second;
        if (images.size() > 400)
            images.clear();
        return images
            .emplace(std::move(key), RenderText(FontSpec{FromUtf8(style.family), style.pixelSize, style.bold},
                                                FromUtf8(text), rgb))
            .first->second;
    }
};

TextCache &Captions()
{
    static TextCache cache;
    return cache;
}

} // namespace

void ImagePainter::drawText(const TextStyle &style, const std::string &text, Point at, Size box,
                            double scaleX, double scaleY)
{
    const Image &img = Captions().get(style, text);
    if (img.isNull())
        return;
    const int a = style.colour.a * alpha255() / 255;
    if (scaleX == 1.0 && scaleY == 1.0) {
        const Rect where{at.x, at.y, img.width, img.height};
        DrawImage(target_, where, img, a, state_.clip.intersected(Rect{at.x, at.y, box.w, box.h}));
        return;
    }
    const Rect where{at.x, at.y, int(std::lround(img.width * scaleX)), int(std::lround(img.height * scaleY))};
    const Rect boxScaled{at.x, at.y, int(std::lround(box.w * scaleX)), int(std::lround(box.h * scaleY))};
    DrawImage(target_, where, img, a, state_.clip.intersected(boxScaled));
}

void ImagePainter::drawDesktop(const Rect &area)
{
    const Rect r = area.intersected(state_.clip);
    if (desktop_ && !desktop_->isNull()) {
        DrawImage(target_, Rect{0, 0, desktop_->width, desktop_->height}, *desktop_, 255, r);
        return;
    }
    Fill(target_, r, 0xff3a6ea5); // a plain desktop blue
}

// ------------------------------------------------------------------ platform

std::wstring ProgramFolder()
{
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    buf.resize(n);
    const std::size_t slash = buf.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : buf.substr(0, slash);
}

Win32Platform::Win32Platform(Mode mode, std::wstring runDir, Size screen)
    : mode_(mode), runDir_(std::move(runDir)), screen_(screen)
{
    LoadCarriedFonts();
    if (mode_ == Mode::Screen) {
        screen_ = Size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        clock_.setIdleHook([this](bool late) { return repaintWindows(false, late); });
        earlyStage_ = UnderWine();
    }
}

Win32Platform::~Win32Platform()
{
    player_.stop();
    for (Win &w : windows_)
        w.window.reset();
}

Size Win32Platform::measureText(const TextStyle &style, const std::string &text) const
{
    const TextSize s = MeasureText(FontSpec{FromUtf8(style.family), style.pixelSize, style.bold}, FromUtf8(text));
    return Size{s.width, s.height};
}

Size Win32Platform::pictureSize(const std::string &id) const
{
    const Image &img = pictures_.picture(id);
    return img.isNull() ? Size{} : Size{img.width, img.height};
}

void Win32Platform::pictureUnused(const std::string &id) const { pictures_.drop(id); }

std::int64_t Win32Platform::wallClockMs() const
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const std::uint64_t t = (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return std::int64_t(t / 10000 - 11644473600000ull);
}

Date Win32Platform::today() const
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return Date{st.wYear, st.wMonth, st.wDay};
}

Size Win32Platform::screenSize() const { return screen_; }

bool Win32Platform::composedOnStage(WindowId id) const
{
    return staging_ && (id == WindowId::Petal || id == WindowId::Show);
}

void Win32Platform::createWindow(WindowId id, const WindowSpec &spec)
{
    Win &w = windows_[std::size_t(id)];
    w.spec = spec;
    w.dirty = {Rect{0, 0, spec.geometry.w, spec.geometry.h}};
    if (mode_ != Mode::Screen || composedOnStage(id))
        return;
    // The start window is the stage: opaque, hidden until the backdrop is shown.
    const auto kind = id == WindowId::Start ? LayerWindow::Kind::Opaque : LayerWindow::Kind::Layered;
    w.window = std::make_unique<LayerWindow>(spec.geometry, spec.topmost, FromUtf8(spec.title), kind);
    if (id == WindowId::Start && w.window && earlyStage_) {
        // Under Wine a full-screen layered window costs too much to keep the
        // petals' pace: the stage shows them from the start, over a picture of
        // the screen as it was before the show (nothing of it is up yet).
        desktop_ = ScreenSnapshot();
        staging_ = true;
    }
}

void Win32Platform::showStage()
{
    Win &w = windows_[std::size_t(WindowId::Start)];
    if (!w.window)
        return;
    // From now on the stage shows the screen beneath the picture windows: what
    // lies under the petals (the backdrop, or a picture of the desktop before
    // it), the petals and the show, composed. It carries the topmost layers, so
    // it joins their band, in front of every other window.
    staging_ = true;
    w.dirty = {Rect{0, 0, w.spec.geometry.w, w.spec.geometry.h}};
    repaintWindows(true);
    if (!w.window->visible()) {
        w.window->keepOnTop();
        w.window->show();
    }
    // The layers' own windows go once the stage shows what they showed.
    for (WindowId layer : {WindowId::Petal, WindowId::Show}) {
        Win &l = windows_[std::size_t(layer)];
        if (l.window)
            l.window->hide();
        l.dirty.clear();
    }
}

void Win32Platform::showWindow(WindowId id)
{
    Win &w = windows_[std::size_t(id)];
    if (id == WindowId::Start || composedOnStage(id)) {
        showStage();
        if (id == WindowId::Start)
            desktop_ = Image{}; // the backdrop covers it for good
    } else if (w.window) {
        repaintWindows(true); // the first picture is ready before the window appears
        w.window->show();
    } else {
        return;
    }
    // The topmost windows keep their order, bottom to top: the stage (or the
    // petals and the show), the picture window (a newly mapped window may land
    // on top of them all).
    for (WindowId layer : {WindowId::Start, WindowId::Petal, WindowId::Show, WindowId::Opening, WindowId::Closing}) {
        LayerWindow *lw = windows_[std::size_t(layer)].window.get();
        if (lw && lw->visible() && (layer != WindowId::Start || staging_))
            lw->raise();
    }
}

void Win32Platform::hideWindow(WindowId id)
{
    Win &w = windows_[std::size_t(id)];
    if (w.window)
        w.window->hide();
}

void Win32Platform::destroyWindow(WindowId id)
{
    Win &w = windows_[std::size_t(id)];
    w.window.reset();
    w.dirty.clear();
}

void Win32Platform::setWindowAlpha(WindowId id, int alpha)
{
    Win &w = windows_[std::size_t(id)];
    if (w.window)
        w.window->setAlpha(alpha);
}

void Win32Platform::refreshColourKey(WindowId) {}

void Win32Platform::addDirty(Win &w, const Rect &area, std::size_t most)
{
    const Rect r = area.intersected(Rect{0, 0, w.spec.geometry.w, w.spec.geometry.h});
    if (r.isEmpty())
        return;
    // Scattered small areas are painted one by one; past `most`, their bounding
    // rectangle costs less.
    for (Rect &d : w.dirty)
        if (d.intersects(r)) {
            d = d.united(r);
            return;
        }
    w.dirty.push_back(r);
    if (w.dirty.size() > most) {
        Rect bound;
        for (const Rect &d : w.dirty)
            bound = bound.united(d);
        w.dirty = {bound};
    }
}

void Win32Platform::invalidate(WindowId id, const Rect &area)
{
    if (composedOnStage(id)) {
        // The layer's window coordinates are screen coordinates moved by its origin.
        const Rect &g = windows_[std::size_t(id)].spec.geometry;
        // Each petal moves on its own: the stage keeps a few hundred areas apart
        // (composing and copying them costs far less than the whole screen).
        addDirty(windows_[std::size_t(WindowId::Start)], Rect{area.x + g.x, area.y + g.y, area.w, area.h}, 256);
        return;
    }
    Win &w = windows_[std::size_t(id)];
    if (w.window)
        addDirty(w, area, 48);
}

std::int64_t Win32Platform::repaintWindows(bool force, bool late)
{
    if (!scene_)
        return INT64_MAX;
    auto paints = [this](std::size_t i) {
        const Win &w = windows_[i];
        return w.window && !w.dirty.empty() && (i != std::size_t(WindowId::Start) || staging_);
    };
    bool pending = false;
    for (std::size_t i = 0; i < windows_.size(); ++i)
        pending = pending || paints(i);
    if (!pending)
        return INT64_MAX;
    // At most one repaint a frame (about 60 a second): the petals alone change
    // every 10 ms, and each change need not reach the screen on its own.
    constexpr std::int64_t kFrameUs = 16000;
    constexpr std::int64_t kLateFrameUs = 100000;
    const std::int64_t now = clock_.nowUs();
    const std::int64_t frame = late ? kLateFrameUs : kFrameUs;
    if (!force && now - lastPaintUs_ < frame)
        return lastPaintUs_ + frame;
    lastPaintUs_ = now;
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        if (!paints(i))
            continue;
        Win &w = windows_[i];
        const std::vector<Rect> dirty = std::move(w.dirty);
        w.dirty.clear();
        const auto t0 = std::chrono::steady_clock::now();
        const bool stage = i == std::size_t(WindowId::Start);
        std::vector<Rect> changed;
        for (const Rect &d : dirty) {
            ImagePainter p(w.window->surface(), pictures_);
            p.setDesktop(&desktop_);
            if (stage) {
                // The stage is the whole screen at (0, 0): its window coordinates
                // are screen coordinates. Of a large area (a box asked to redraw
                // whole) only what really changed goes to the screen.
                constexpr std::int64_t kCompareArea = 128 * 128;
                const bool compare = std::int64_t(d.w) * d.h >= kCompareArea;
                if (compare)
                    CopyArea(w.window->surface(), d, before_);
                scene_->paintScreen(p, d, false);
                if (!compare) {
                    changed.push_back(d);
                    continue;
                }
                for (const Rect &c : ChangedAreas(w.window->surface(), d, before_))
                    changed.push_back(c);
                continue;
            }
            p.setTransparentKey(w.spec.colourKeyed);
            p.clipTo(d);
            scene_->paintWindow(WindowId(i), p, d);
            if (w.spec.colourKeyed)
                KeyOut(w.window->surface(), 0x808000, d);
        }
        const std::uint64_t before = w.window->presentedPixels();
        if (!stage)
            w.window->present(dirty);
        else if (!changed.empty())
            w.window->present(changed);
        presentedPixels_ += w.window->presentedPixels() - before;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        paintMsTotal_ += ms;
        paintMsMax_ = std::max(paintMsMax_, ms);
    }
    return INT64_MAX;
}

Image Win32Platform::composeScreen()
{
    Image img;
    img.width = screen_.w;
    img.height = screen_.h;
    img.pixels.assign(std::size_t(std::max(screen_.w, 0)) * std::size_t(std::max(screen_.h, 0)), 0xff000000u);
    if (scene_) {
        ImagePainter p(img, pictures_);
        scene_->paintScreen(p, Rect{0, 0, screen_.w, screen_.h});
    }
    return img;
}

void Win32Platform::message(const std::string &title, const std::string &text)
{
    if (mode_ == Mode::Headless) {
        std::fprintf(stderr, "message box: %s %s\n", title.c_str(), text.c_str());
        return;
    }
    MessageBoxW(nullptr, FromUtf8(text).c_str(), FromUtf8(title).c_str(), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

void Win32Platform::trimMemory()
{
    SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1));
}

void Win32Platform::playMusic(const std::string &file, bool inRunFolder)
{
    if (mode_ == Mode::Headless)
        return;
    player_.play(inRunFolder ? path(file) : FromUtf8(file));
}

void Win32Platform::stopMusic() { player_.stop(); }

std::wstring Win32Platform::path(const std::string &name) const { return runDir_ + L"\\" + FromUtf8(name); }

namespace {

// The path an open handle really refers to ("\\?\Z:\..."), or empty. Under Wine a
// Unix symbolic link looks like a plain file to every other call and is followed
// when opened: this is the one answer that names where the handle went.
std::wstring FinalPath(HANDLE h)
{
    std::wstring buf(512, L'\0');
    for (int tries = 0; tries < 2; ++tries) {
        const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0)
            return {};
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.assign(std::size_t(n) + 1, L'\0');
    }
    return {};
}

bool SamePath(const std::wstring &a, const std::wstring &b)
{
    return !a.empty() && CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    explicit operator bool() const { return h != INVALID_HANDLE_VALUE; }
};

} // namespace

bool Win32Platform::entryExists(const std::string &name) const
{
    // The entry itself, whatever it is. Under Wine a dangling link has neither
    // attributes nor a place in the folder's listing, but a new file of its name
    // cannot be made: try, and have a file made that way deleted again at once.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path(name).c_str(), GetFileExInfoStandard, &data))
        return true;
    const HANDLE h = CreateFileW(path(name).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

HANDLE Win32Platform::openOwnFile(const std::string &name, DWORD access) const
{
    // The show's folder as it really is (it may itself be reached through a link),
    // and the entry, opened without being swapped: the entry is the folder's own
    // regular file only when the handle ends there under its own name. A link (to a
    // file, a folder, anything) resolves elsewhere and is refused.
    const Handle folder(CreateFileW(runDir_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder)
        return INVALID_HANDLE_VALUE;
    std::wstring expected = FinalPath(folder.h);
    if (expected.empty())
        return INVALID_HANDLE_VALUE;
    if (expected.back() != L'\\')
        expected += L'\\';
    expected += FromUtf8(name);
    HANDLE h = CreateFileW(path(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    BY_HANDLE_FILE_INFORMATION info;
    if (SamePath(FinalPath(h), expected) && GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)
        && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return h;
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
}

bool Win32Platform::regularFileHolds(const std::string &name, const std::string &bytes) const
{
    const Handle h(openOwnFile(name, GENERIC_READ));
    if (!h)
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.h, &size) || std::uint64_t(size.QuadPart) != bytes.size())
        return false;
    std::string got(bytes.size(), '\0');
    std::size_t at = 0;
    DWORD n = 0;
    while (at < got.size()
           && ReadFile(h.h, got.data() + at, DWORD(std::min<std::size_t>(got.size() - at, 1 << 20)), &n, nullptr)
           && n > 0)
        at += n;
    return at == got.size() && got == bytes;
}

namespace {

bool WriteAll(const std::wstring &file, const std::string &bytes, DWORD disposition)
{
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::size_t at = 0;
    DWORD n = 0;
    bool ok = true;
    while (ok && at < bytes.size()) {
        ok = WriteFile(h, bytes.data() + at, DWORD(std::min<std::size_t>(bytes.size() - at, 1 << 20)), &n, nullptr)
             && n > 0;
        at += n;
    }
    ok = ok && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    return ok;
}

} // namespace

bool Win32Platform::writeFile(const std::string &name, const std::string &bytes)
{
    // Only a missing entry or the folder's own regular file is (re)placed: anything
    // else of that name (a link, even a dangling one, a folder) is left alone.
    const std::wstring target = path(name);
    bool reserved = false;
    if (entryExists(name)) {
        const Handle own(openOwnFile(name, GENERIC_READ));
        if (!own)
            return false;
    } else {
        // The name is taken by a file of our own first (a new file: never made
        // through a link), so the rename below replaces only that.
        const Handle mine(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
        if (!mine)
            return false;
        reserved = true;
    }
    wchar_t suffix[48];
    std::swprintf(suffix, 48, L".%lu-%llu.tmp", GetCurrentProcessId(),
                  static_cast<unsigned long long>(GetTickCount64()));
    const std::wstring temp = target + suffix;
    if (!WriteAll(temp, bytes, CREATE_NEW)
        || !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temp.c_str());
        if (reserved)
            removeFile(name);
        return false;
    }
    return true;
}

bool Win32Platform::removeFile(const std::string &name)
{
    // Deleted through the very handle that was checked: DeleteFileW on a link would
    // delete what it points to under Wine.
    const Handle h(openOwnFile(name, DELETE | GENERIC_READ));
    if (!h)
        return false;
    FILE_DISPOSITION_INFO del{};
    del.DeleteFile = TRUE;
    return SetFileInformationByHandle(h.h, FileDispositionInfo, &del, sizeof del) != 0;
}

std::string Win32Platform::writePrivateFile(const std::string &bytes)
{
    wchar_t dir[MAX_PATH + 1];
    wchar_t file[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, dir) || !GetTempFileNameW(dir, L"amr", 0, file))
        return {};
    if (!WriteAll(file, bytes, CREATE_ALWAYS)) {
        DeleteFileW(file);
        return {};
    }
    return ToUtf8(file);
}

bool Win32Platform::removePrivateFile(const std::string &p) { return DeleteFileW(FromUtf8(p).c_str()) != 0; }

std::optional<std::string> Win32Platform::readRegularFile(const std::string &name, std::size_t maxBytes) const
{
    return ReadRegularFile(runDir_, name, maxBytes);
}

bool Win32Platform::addPicture(const std::string &id, const std::string &bytes) { return pictures_.add(id, bytes); }

std::string Win32Platform::decodeText(const std::string &gb18030) const { return ToUtf8(DecodeGb18030(gb18030)); }

std::string Win32Platform::encodeText(const std::string &utf8) const { return EncodeGb18030(FromUtf8(utf8)); }

} // namespace amor::win32
