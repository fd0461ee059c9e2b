// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's platform on Qt, without windows: Qt's clock, QFont measuring, the
// pictures of the carried media, GB18030 through Qt's codec, files in the show's
// folder, music through a MusicPlayer. Window calls do nothing here: the frame
// renderer and tests use it as it is, DesktopPlatform (desktop.h) adds the windows.
#include "carried.h"
#include "platform.h"
#include "showrun.h"
#include "qtclock.h"
#include "qtpainter.h"

#include <QImage>
#include <QSocketNotifier>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace amor::show {

// Plays one file in an endless loop; any playback error is final and silent.
class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;
    virtual void play(const QString &path) = 0;
    virtual void stop() = 0;
};

// QMediaPlayer (gstreamer) with an audio output.
std::unique_ptr<MusicPlayer> MakeMediaPlayer();
// Plays nothing (headless rendering and tests).
std::unique_ptr<MusicPlayer> MakeSilentPlayer();

// The carried music (empty when the program carries none).
std::string EmbeddedMusic();

// Ends the program on SIGINT, SIGTERM or SIGHUP (Ctrl-C, a kill, a closed
// terminal) the way the show's own end does: ending runs on the event loop (the
// waits of the show keep it turning), then the program ends by that signal, so
// whoever started it sees why. A signal the program was started to ignore stays
// ignored. One at a time.
class EndOnSignals {
public:
    explicit EndOnSignals(std::function<void()> ending);
    ~EndOnSignals();
    EndOnSignals(const EndOnSignals &) = delete;
    EndOnSignals &operator=(const EndOnSignals &) = delete;

private:
    std::function<void()> ending_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Puts the sender's carried picture and song into a show's configuration.
void SetOwnMedia(ShowConfig &config, const carried::Media &own);

class QtShowPlatform : public Platform {
public:
    // runDir: the show's folder. screen: a fixed screen size (headless); without
    // one, the primary screen's.
    explicit QtShowPlatform(QString runDir, std::optional<QSize> screen = std::nullopt);
    ~QtShowPlatform() override;

    const QString &runDir() const { return runDir_; }
    void setMusicPlayer(std::unique_ptr<MusicPlayer> player) { player_ = std::move(player); }
    // Answers message boxes (tests and headless runs); without it a platform shows
    // its box (here: prints it on stderr).
    void setMessageHook(std::function<void(const QString &, const QString &)> hook)
    {
        messageHook_ = std::move(hook);
    }
    const Scene *scene() const { return scene_; }
    // What the screen showed before the show (drawDesktop); null: a plain fill.
    const QImage &desktop() const { return desktop_; }
    int trims() const { return trims_; }

    // Platform.
    EventClock &clock() override { return clock_; }
    std::int64_t wallClockMs() const override;
    Date today() const override;
    Size screenSize() const override;
    Size measureText(const TextStyle &style, const std::string &text) const override;
    Size pictureSize(const std::string &id) const override;
    void pictureUnused(const std::string &id) const override;
    void setScene(const Scene *scene) override { scene_ = scene; }
    void createWindow(WindowId, const WindowSpec &) override {}
    void showWindow(WindowId) override {}
    void hideWindow(WindowId) override {}
    void destroyWindow(WindowId) override {}
    void setWindowAlpha(WindowId, int) override {}
    void refreshColourKey(WindowId) override {}
    void invalidate(WindowId, const Rect &) override {}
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

protected:
    QString pathOf(const std::string &name) const;
    // The modal box itself (called when no hook answers).
    virtual void showMessage(const QString &title, const QString &text);

    QImage desktop_;

private:
    QString runDir_;
    std::optional<QSize> screen_;
    QtEventClock clock_;
    QtMetrics metrics_;
    const Scene *scene_ = nullptr;
    std::unique_ptr<MusicPlayer> player_;
    std::function<void(const QString &, const QString &)> messageHook_;
    int trims_ = 0;
};

// The frame of the screen as the scene shows it now (what the recipient sees).
QImage ComposeFrame(const Scene &scene, QSize screen, const QImage *desktop = nullptr);

} // namespace amor::show
