// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's core on Windows: the Platform the core runs on, made of the Win32
// pieces (layer windows, carried pictures and fonts, GDI text, MCI music, files in
// the show's folder, the GB18030 codec, the waitable-timer clock).
//
// On screen the colour-keyed layers are layered windows drawn on transparent
// pixels (the key colour itself stays fully transparent, text edges keep their
// anti-aliased alpha), and the picture windows are opaque with a whole-window
// alpha. Once the backdrop is shown, the start window becomes the stage: an opaque
// full-screen window that composes the backdrop, the petals and the show itself
// (and only the rectangles that changed), the full-screen layers' own windows
// hidden. Per-pixel translucent full-screen windows cost the system a pass over
// the whole screen for each update under Wine, which the show cannot afford sixty
// times a second: there the stage shows the first petals too, over a picture of
// the screen taken before the show. Headless (the render tool) there are no
// windows and the screen is composed into pictures.
#include "canvas.h"
#include "clock.h"
#include "image.h"
#include "show/win32/music.h"
#include "platform.h"
#include "window.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace amor::win32 {

// The carried pictures and animations by the core's ids ("show/backdrop", ...),
// decoded on first use.
class PictureStore {
public:
    const Image &picture(const std::string &id);
    // Frame `frame` of an animation (decoded in order; going back starts over).
    const Image &animationFrame(const std::string &id, int frame);
    // The picture stretched to size, kept until another size is asked for.
    const Image &stretched(const std::string &id, Size size);
    void drop(const std::string &id);
    // Makes the bytes of a JPEG or PNG the picture id; false when they do not decode.
    bool add(const std::string &id, const std::string &bytes);

private:
    struct Animation;
    std::map<std::string, Image> pictures_;
    std::map<std::string, std::shared_ptr<Animation>> animations_;
    std::map<std::string, std::pair<Size, Image>> stretched_;
    std::map<std::string, std::string> added_; // the bytes of pictures given by add()
};

// Draws into a premultiplied picture whose pixel (0, 0) is at coordinates (0, 0).
class ImagePainter : public Painter {
public:
    ImagePainter(Image &target, PictureStore &pictures);
    // Fills of exactly this colour (opaque) write transparent pixels instead (the
    // colour-keyed layers).
    void setTransparentKey(bool on) { keyed_ = on; }
    void setDesktop(const Image *desktop) { desktop_ = desktop; }

    void save() override;
    void restore() override;
    void clipTo(const Rect &r) override;
    void setOpacity(double opacity) override;
    void fillRect(const Rect &r, Colour c) override;
    void drawPicture(const std::string &id, const Rect &target, const Rect &visible) override;
    void drawStretchedPicture(const std::string &id, const Rect &target, const Rect &visible) override;
    void drawAnimationFrame(const std::string &id, int frame, const Rect &target) override;
    void drawText(const TextStyle &style, const std::string &text, Point at, Size box, double scaleX,
                  double scaleY) override;
    void drawDesktop(const Rect &area) override;

private:
    struct State {
        Rect clip;
        double opacity = 1;
    };
    int alpha255() const;
    Image &target_;
    PictureStore &pictures_;
    State state_;
    std::vector<State> stack_;
    bool keyed_ = false;
    const Image *desktop_ = nullptr;
};

class Win32Platform : public Platform {
public:
    enum class Mode { Screen, Headless };
    // runDir: the show's folder (UTF-16). Headless: `screen` is the screen's size.
    Win32Platform(Mode mode, std::wstring runDir, Size screen = {});
    ~Win32Platform() override;

    // Metrics.
    Size measureText(const TextStyle &style, const std::string &text) const override;
    Size pictureSize(const std::string &id) const override;
    void pictureUnused(const std::string &id) const override;

    // Platform.
    EventClock &clock() override { return clock_; }
    std::int64_t wallClockMs() const override;
    Date today() const override;
    Size screenSize() const override;
    void setScene(const Scene *scene) override { scene_ = scene; }
    void createWindow(WindowId id, const WindowSpec &spec) override;
    void showWindow(WindowId id) override;
    void hideWindow(WindowId id) override;
    void destroyWindow(WindowId id) override;
    void setWindowAlpha(WindowId id, int alpha) override;
    void refreshColourKey(WindowId id) override;
    void invalidate(WindowId id, const Rect &area) override;
    void message(const std::string &title, const std::string &text) override;
    void trimMemory() override;
    void playMusic(const std::string &file, bool inRunFolder) override;
    void stopMusic() override;
    bool entryExists(const std::string &name) const override;
    bool regularFileHolds(const std::string &name, const std::string &bytes) const override;
    bool writeFile(const std::string &name, const std::string &bytes) override;
    bool removeFile(const std::string &name) override;
    std::string writePrivateFile(const std::string &bytes) override;
    bool removePrivateFile(const std::string &path) override;
    std::optional<std::string> readRegularFile(const std::string &name, std::size_t maxBytes) const override;
    bool addPicture(const std::string &id, const std::string &bytes) override;
    std::string decodeText(const std::string &gb18030) const override;
    std::string encodeText(const std::string &utf8) const override;

    Win32EventClock &eventClock() { return clock_; }
    PictureStore &pictures() const { return pictures_; }
    // Paints what changed in every window, at most once a frame (the event loop
    // calls it on each pass); returns when it wants to run again (microseconds on
    // the event clock, INT64_MAX when nothing waits). force: paint now. late: the
    // show is behind its schedule; painting waits (up to a tenth of a second) so
    // that it catches up instead of painting every step it is late for.
    std::int64_t repaintWindows(bool force = false, bool late = false);
    // The screen as composed by the scene (headless frames).
    Image composeScreen();
    // Milliseconds spent painting windows: total and the longest single repaint.
    double paintMsTotal() const { return paintMsTotal_; }
    double paintMsMax() const { return paintMsMax_; }
    // Pixels handed to the system for the windows so far.
    std::uint64_t presentedPixels() const { return presentedPixels_; }
    // True once the start window composes the full-screen layers.
    bool staging() const { return staging_; }
    // Whether the stage shows the petals from the first one on (under Wine by
    // default); to be set before the start window is created.
    void setStageFromStart(bool on) { earlyStage_ = on; }

private:
    struct Win {
        std::unique_ptr<LayerWindow> window;
        WindowSpec spec;
        std::vector<Rect> dirty;
    };
    std::wstring path(const std::string &name) const;
    // A handle on the entry `name` of the show's folder when it is the folder's
    // own regular file (never through a link), or INVALID_HANDLE_VALUE.
    HANDLE openOwnFile(const std::string &name, DWORD access) const;
    static void addDirty(Win &w, const Rect &r, std::size_t most);
    bool composedOnStage(WindowId id) const;
    void showStage();

    Mode mode_;
    std::wstring runDir_;
    Size screen_;
    Win32EventClock clock_;
    mutable PictureStore pictures_;
    const Scene *scene_ = nullptr;
    std::array<Win, 5> windows_;
    LoopPlayer player_;
    std::int64_t lastPaintUs_ = -1000000;
    double paintMsTotal_ = 0;
    double paintMsMax_ = 0;
    bool staging_ = false;
    bool earlyStage_ = false; // the stage from the first petal on (Wine)
    Image desktop_;           // the screen before the show, while the stage shows it
    std::uint64_t presentedPixels_ = 0;
    std::vector<std::uint32_t> before_; // the stage's pixels of an area before it is composed again
};

// The folder this program runs from (UTF-16, no trailing separator).
std::wstring ProgramFolder();

} // namespace amor::win32
