#pragma once
// One run of the show from start-up to its end: start-up in its fixed order, the
// falling petals, the picture interludes, the music and the timeline of segments.
// The windows are behind ShowHost, so the same run drives real windows on screen
// and the headless frame renderer in virtual time.
#include "interlude.h"
#include "music.h"
#include "petals.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace amor {
class Scheduler;
class SpriteBox;
class Trace;
}

namespace amor::show {

inline constexpr int kMinScreenWidth = 1024;
inline const QString kNarrowScreenText = QStringLiteral("当前分辨率过低,请调高分辨率后再运行本程序");
inline const QString kNarrowScreenTitle = QStringLiteral("信息：");

// What every layer of the show holds right now, bottom to top: what is under the
// petals (the user's desktop, then the backdrop), the petal box, the show box and
// the picture window on top.
struct ShowLayers {
    QSize screen;
    QImage backdrop;        // scaled to the screen once it is set
    bool backdropVisible = false;
    QImage desktop;         // what lies under the show before the backdrop appears
    SpriteBox *petals = nullptr;
    SpriteBox *show = nullptr;
    PictureInterlude *picture = nullptr;
    QPoint pictureAt;       // top-left of the picture window
};

// Paints the screen as the recipient sees it, in screen coordinates, inside area.
// withPicture false leaves out the picture window (what lies under it).
void ComposeScreen(QPainter &p, const ShowLayers &layers, const QRect &area, bool withPicture = true);

// The windows of a run. Every call happens at its step of start-up or timeline.
class ShowHost {
public:
    virtual ~ShowHost() = default;
    virtual QSize screenSize() const = 0;
    // The modal message box (OK only); returns when it is dismissed.
    virtual void message(const QString &title, const QString &text) = 0;
    virtual void startWindowLoaded(ShowLayers &) {}
    virtual void petalWindowLoaded(ShowLayers &) {}
    virtual void pictureWindowShown(ShowLayers &) {}
    virtual void pictureWindowGone(ShowLayers &) {}
    virtual void backdropShown(ShowLayers &) {}
    virtual void showWindowLoaded(ShowLayers &) {}
    virtual void colourKeyAgain(ShowLayers &) {}
    // Asks the system to trim the program's working set.
    virtual void trimWorkingSet() {}
};

struct ShowConfig {
    QList<QByteArray> fields;     // the parsed content block
    QString runDir;               // the folder the show runs from
    QDate today;                  // the date the festival gate tests
    std::optional<quint32> seed;  // random seed; the clock when absent
    QByteArray embeddedMusic;
    QImage backdrop;              // the embedded backdrop (a stand-in when null)
    QString openingGif = QStringLiteral(":/show/opening");
    QString closingGif = QStringLiteral(":/show/closing");
};

class ShowRun {
public:
    ShowRun(ShowConfig config, ShowHost &host, Scheduler &scheduler, Trace *trace,
            MusicPlayer &player);
    ~ShowRun();

    // Start-up, then the timeline. Returns the program's exit code.
    int run();

    // The pieces of the run, in the order run() calls them; public for tests.
    // Returns false when the show must end (screen too narrow).
    bool startUp();
    void timeline();

    const ShowLayers &layers() const { return layers_; }
    const MusicPlan &music() const { return music_; }
    PetalLayer *petals() { return petals_.get(); }
    SpriteBox *showBox() { return showBox_.get(); }
    // The festival gate as evaluated by the timeline.
    bool festivalOpen() const { return festival_; }
    // The grid step the timeline computed.
    QSize cell() const { return cell_; }

private:
    void window(const char *win, const char *action);
    void interlude(const char *win, const QString &gif, int holdMs);

    ShowConfig config_;
    ShowHost &host_;
    Scheduler &scheduler_;
    Trace *trace_;
    MusicPlayer &player_;
    Random random_;
    ShowLayers layers_;
    MusicPlan music_;
    std::unique_ptr<PetalLayer> petals_;
    std::unique_ptr<SpriteBox> showBox_;
    int trimTimer_ = 0;
    bool festival_ = false;
    QSize cell_;
};

// The backdrop the program carries, or a drawn stand-in of its size.
QImage EmbeddedBackdrop();

} // namespace amor::show
