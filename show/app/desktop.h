#pragma once
// The show's real windows on a desktop, and the program's entry.
#include "showrun.h"

#include <QObject>
#include <QPointer>

class QApplication;

namespace amor {
class FixedWindow;
class SpriteBoxView;
}

namespace amor::show {

// The five windows. With a compositing manager each layer is its own window:
// colour-keyed full-screen layers and picture windows with whole-window alpha.
// Without one, translucent windows would turn black and alpha would be ignored,
// so the petal window becomes one opaque stage that composes the layers itself:
// a snapshot of the desktop (then the backdrop) under the petals, the show box over
// them; the picture windows blend themselves over what the stage shows beneath.
class DesktopHost : public QObject, public ShowHost {
    Q_OBJECT
public:
    // composited: the check's answer (CompositingManagerRunning() by default).
    explicit DesktopHost(std::optional<bool> composited = std::nullopt);
    ~DesktopHost() override;

    bool composited() const { return composited_; }
    // Answers message boxes without showing them (tests).
    void setMessageHook(std::function<void(const QString &, const QString &)> hook)
    {
        messageHook_ = std::move(hook);
    }

    QSize screenSize() const override;
    void message(const QString &title, const QString &text) override;
    void startWindowLoaded(ShowLayers &layers) override;
    void petalWindowLoaded(ShowLayers &layers) override;
    void pictureWindowShown(ShowLayers &layers) override;
    void pictureWindowGone(ShowLayers &layers) override;
    void backdropShown(ShowLayers &layers) override;
    void showWindowLoaded(ShowLayers &layers) override;
    void colourKeyAgain(ShowLayers &layers) override;
    void trimWorkingSet() override;

    QWidget *startWindow() const;
    QWidget *petalWindow() const;
    QWidget *showWindow() const;
    QWidget *pictureWindow() const;

private:
    bool composited_;
    std::function<void(const QString &, const QString &)> messageHook_;
    ShowLayers *layers_ = nullptr;
    QPointer<FixedWindow> start_, petal_, show_, picture_;
    QPointer<SpriteBoxView> petalView_;
};

// The program: runs the show with the texts of `block` on the desktop, `folder`
// being the folder of the program the recipient started (where the music rules
// look and the show's own music file goes); returns the exit code.
int RunShowProgram(QApplication &app, const QByteArray &block, const QString &folder);

} // namespace amor::show
