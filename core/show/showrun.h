// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the show from start-up to its end: start-up in its fixed order, the
// falling petals, the picture interludes, the music and the timeline of segments.
// Everything the run needs from the machine goes through a Platform, so the same
// run drives real windows on screen (Qt, Win32) and the headless frame renderer
// in virtual time. The run is also the Scene the platform paints its windows from.
//
// A platform's program does, in essence:
//   ShowConfig config;
//   config.texts = block::FieldsByName(block::Parse(slotBytes));
//   config.embeddedMusic = <the carried music>;
//   RealScheduler clock(platform.clock());
//   ShowRun run(config, platform, clock, nullptr);
//   return run.run();
#include "block.h"
#include "interlude.h"
#include "core/show/music.h"
#include "ownmedia.h"
#include "petals.h"
#include "platform.h"
#include "segments.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace amor {
class Scheduler;
class SpriteBox;
class Trace;
}

namespace amor::show {

inline constexpr int kMinScreenWidth = 1024;
inline constexpr char kNarrowScreenText[] = "当前分辨率过低,请调高分辨率后再运行本程序";
inline constexpr char kNarrowScreenTitle[] = "信息：";
inline constexpr char kStartWindowTitle[] = "I Amor You";

// What every layer of the show holds right now, bottom to top: what is under the
// petals (the user's desktop, then the backdrop), the petal box, the show box and
// the picture window on top.
struct ShowLayers {
    Size screen;
    std::string backdrop;          // picture id, stretched over the screen
    bool backdropVisible = false;
    SpriteBox *petals = nullptr;
    SpriteBox *show = nullptr;
    PictureInterlude *picture = nullptr;
    WindowId pictureWindow = WindowId::Opening;
    Point pictureAt;               // top-left of the picture window
};

// Paints what lies under the petals inside area (screen coordinates): the
// backdrop once it is shown, before that the desktop.
void PaintUnderPetals(Painter &p, const ShowLayers &layers, const Rect &area);
// Paints the screen as the recipient sees it, in screen coordinates, inside area.
// withPicture false leaves out the picture window (what lies under it).
void ComposeScreen(Painter &p, const ShowLayers &layers, const Rect &area, bool withPicture = true);

struct ShowConfig {
    BlockTexts texts;                       // the content block's fields by name
    std::optional<Date> today;              // the date the festival gate tests (the platform's today when absent)
    std::optional<std::uint32_t> seed;      // random seed; the clock when absent
    std::string embeddedMusic;              // the carried music's bytes
    // The sender's own picture and song carried after the program (empty when
    // none): used when no file beside the show takes their place (ownmedia.h).
    std::string ownPicture;
    std::string ownMusic;
    std::string backdrop = media::kBackdrop;
    media::Animation opening = media::OpeningAnimation();
    media::Animation closing = media::ClosingAnimation();
};

class ShowRun : public Scene {
public:
    ShowRun(ShowConfig config, Platform &platform, Scheduler &scheduler, Trace *trace);
    ~ShowRun() override;

    // Start-up, then the timeline. Returns the program's exit code.
    int run();

    // The pieces of the run, in the order run() calls them; public for tests.
    // Returns false when the show must end (screen too narrow).
    bool startUp();
    void timeline();

    const ShowLayers &layers() const { return layers_; }
    const MusicPlan &music() const { return music_; }
    const BackdropChoice &backdrop() const { return backdrop_; }
    PetalLayer *petals() { return petals_.get(); }
    SpriteBox *showBox() { return showBox_.get(); }
    // The festival gate as evaluated by the timeline.
    bool festivalOpen() const { return festival_; }
    // The grid step the timeline computed.
    Size cell() const { return cell_; }

    // Scene.
    void paintWindow(WindowId id, Painter &p, const Rect &area) const override;
    void paintScreen(Painter &p, const Rect &area, bool withPicture = true) const override;

private:
    void window(WindowId win, const char *action);
    void interlude(WindowId win, const media::Animation &animation, int holdMs);
    // Passes what changed in a box on to its window.
    void watch(SpriteBox &box, WindowId win);

    ShowConfig config_;
    Platform &platform_;
    Scheduler &scheduler_;
    Trace *trace_;
    Random random_;
    ShowLayers layers_;
    MusicPlan music_;
    BackdropChoice backdrop_;
    const std::string *song_ = nullptr; // the bytes of the show's own music file
    std::unique_ptr<PetalLayer> petals_;
    std::unique_ptr<SpriteBox> showBox_;
    int trimTimer_ = 0;
    bool festival_ = false;
    Size cell_;
};

} // namespace amor::show
