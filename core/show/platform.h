// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the show's core asks of a platform (the Qt layer on Linux, the Win32 layer
// on Windows). The core decides everything the recipient sees and when; the
// platform only measures, draws, opens windows, plays music and touches files.
//
// Strings are UTF-8 unless said otherwise. Pictures are named by ids such as
// "show/动画物体_花瓣1" (media.h lists the show's pictures with their sizes); a
// platform maps an id to the picture it carries. Coordinates are whole pixels,
// window coordinates for window painting and screen coordinates for the screen.
#include "scheduler.h"
#include "types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace amor {

// ------------------------------------------------------------------ drawing

// The look of a caption: a font family drawn at a pixel size, bold or not, in a
// colour. Captions are one line of plain text, never markup, never wrapped.
struct TextStyle {
    std::string family; // e.g. "Noto Sans CJK SC"
    int pixelSize = 12;
    bool bold = false;
    Colour colour;
    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// Sizes the core needs before anything is drawn.
class Metrics {
public:
    virtual ~Metrics() = default;
    // Width (advance) and height (ascent + descent) of one line of text in style.
    virtual Size measureText(const TextStyle &style, const std::string &text) const = 0;
    // Natural size of a picture (the first frame of an animation); an empty size
    // when the platform has no such picture.
    virtual Size pictureSize(const std::string &id) const = 0;
    // No object shows this (large) picture any more: a platform may drop its
    // decoded copy and read it again when it is drawn next.
    virtual void pictureUnused(const std::string &id) const { (void)id; }
};

// Paints into a window, a frame or a layer. State (clip, opacity) is kept on a
// stack like a painter's: save() pushes, restore() pops.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void save() = 0;
    virtual void restore() = 0;
    // Limits what follows to r (intersected with the current clip).
    virtual void clipTo(const Rect &r) = 0;
    // 0 transparent .. 1 opaque, for what follows.
    virtual void setOpacity(double opacity) = 0;
    virtual void fillRect(const Rect &r, Colour c) = 0;
    // Picture `id` scaled to cover `target` exactly; only the part inside
    // `visible` (a part of target) needs painting. When target has the picture's
    // own size it is drawn pixel for pixel, otherwise smoothly scaled.
    virtual void drawPicture(const std::string &id, const Rect &target, const Rect &visible) = 0;
    // The same for a picture that stays stretched over the same target for a long
    // time (the backdrop): the platform may scale it once and keep that copy.
    virtual void drawStretchedPicture(const std::string &id, const Rect &target,
                                      const Rect &visible) = 0;
    // Frame `frame` (0 = first) of animation `id`, smoothly scaled to target.
    virtual void drawAnimationFrame(const std::string &id, int frame, const Rect &target) = 0;
    // One line of text with its top-left corner at `at`, laid out in a box of
    // `box` (its measured size), the whole scaled by scaleX, scaleY around `at`.
    virtual void drawText(const TextStyle &style, const std::string &text, Point at, Size box,
                          double scaleX, double scaleY) = 0;
    // What the screen showed before the show began (a snapshot the platform took),
    // or a plain fill when it has none. Screen coordinates.
    virtual void drawDesktop(const Rect &area) = 0;
};

// ------------------------------------------------------------------ windows

// The show's five windows, bottom to top as they stack while all are up.
enum class WindowId { Start, Petal, Show, Opening, Closing };
// "start", "petal", "show", "opening", "closing": the names in traces.
const char *WindowName(WindowId id);

struct WindowSpec {
    Rect geometry;              // screen coordinates
    bool topmost = false;       // above other windows, no taskbar button
    bool colourKeyed = false;   // pixels of exactly kColourKey are fully transparent
    std::string title;          // shown in the taskbar (start window only)
};

// The colour every full-screen layer is keyed on.
inline constexpr Colour kColourKey{128, 128, 0, 255};

// Paints what a window shows; the platform calls it whenever it (re)paints.
class Scene {
public:
    virtual ~Scene() = default;
    // The content of window `id` inside `area` (window coordinates), background
    // included (kColourKey where a keyed layer shows nothing).
    virtual void paintWindow(WindowId id, Painter &p, const Rect &area) const = 0;
    // The screen as the recipient sees it, inside `area` (screen coordinates): what
    // is under the petals, the petals, the show and, withPicture, the picture
    // window at its alpha. Platforms that cannot stack translucent windows compose
    // with it; frame renderers draw with it.
    virtual void paintScreen(Painter &p, const Rect &area, bool withPicture = true) const = 0;
};

// ---------------------------------------------------------------- platform

class Platform : public Metrics {
public:
    // Time: the real-time scheduler runs on this clock and its event loop.
    virtual EventClock &clock() = 0;
    // Milliseconds since 1970 by the wall clock (seeds the random numbers).
    virtual std::int64_t wallClockMs() const = 0;
    // Today's local date (the festival gate tests it).
    virtual Date today() const = 0;

    // Screen.
    virtual Size screenSize() const = 0;

    // Windows. Each is created hidden, shown later, painted through the scene, and
    // destroyed; an operation on a window that does not exist does nothing.
    virtual void setScene(const Scene *scene) = 0;
    virtual void createWindow(WindowId id, const WindowSpec &spec) = 0;
    virtual void showWindow(WindowId id) = 0;
    virtual void hideWindow(WindowId id) = 0;
    virtual void destroyWindow(WindowId id) = 0;
    // Whole-window alpha 0..255.
    virtual void setWindowAlpha(WindowId id, int alpha) = 0;
    // Sets the colour key of a keyed window once more (the show does so before
    // its timeline; a platform may have nothing to do).
    virtual void refreshColourKey(WindowId id) = 0;
    // The scene changed inside `area` (window coordinates) of window id: paint it
    // again soon (on the next pass of the event loop, not now).
    virtual void invalidate(WindowId id, const Rect &area) = 0;

    // The modal message box with an OK button; returns once it is dismissed.
    virtual void message(const std::string &title, const std::string &text) = 0;
    // Gives memory the program no longer uses back to the system.
    virtual void trimMemory() = 0;

    // Music: plays one file in an endless loop; any playback error is final and
    // silent. inRunFolder: `file` is a name in the show's folder, else a path.
    // A folder never plays.
    virtual void playMusic(const std::string &file, bool inRunFolder) = 0;
    virtual void stopMusic() = 0;

    // Files in the show's folder (the folder the program runs from), by name.
    // True when an entry of that name exists, whatever it is (a dangling link too).
    virtual bool entryExists(const std::string &name) const = 0;
    // True when the entry itself is a regular file (never a link, a folder, a
    // device...) holding exactly `bytes`. Never follows a link.
    virtual bool regularFileHolds(const std::string &name, const std::string &bytes) const = 0;
    // Writes through a temporary file in the folder and a rename: afterwards the
    // file is either complete or as it was. False when it cannot.
    virtual bool writeFile(const std::string &name, const std::string &bytes) = 0;
    virtual bool removeFile(const std::string &name) = 0;
    // A private file (in the system's temporary folder) holding bytes; its path,
    // or an empty string when it cannot be written.
    virtual std::string writePrivateFile(const std::string &bytes) = 0;
    virtual bool removePrivateFile(const std::string &path) = 0;
    // The bytes of the entry `name` in the show's folder when it is a regular file
    // (never a link, a folder, a device...) of at most maxBytes; nullopt otherwise.
    // Never follows a link.
    virtual std::optional<std::string> readRegularFile(const std::string &name, std::size_t maxBytes) const
    {
        (void)name;
        (void)maxBytes;
        return std::nullopt;
    }

    // Makes `bytes` (a JPEG or PNG) the picture `id` from now on; false, and no
    // such picture, when they do not decode.
    virtual bool addPicture(const std::string &id, const std::string &bytes)
    {
        (void)id;
        (void)bytes;
        return false;
    }

    // Text codec of the content block: GB18030 bytes <-> UTF-8. Decoding never
    // fails (an invalid sequence becomes U+FFFD); encoding encodes every character.
    virtual std::string decodeText(const std::string &gb18030) const = 0;
    virtual std::string encodeText(const std::string &utf8) const = 0;
};

} // namespace amor
