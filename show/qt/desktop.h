// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's real windows on a desktop, and the program's entry.
#include "carried.h"
#include "showplatform.h"

#include <QObject>
#include <QPointer>

#include <map>

class QApplication;
class QWidget;

namespace amor {
class FixedWindow;
}

namespace amor::show {

class LayerView;

// The five windows. With a compositing manager each layer is its own window:
// colour-keyed full-screen layers and picture windows with whole-window alpha.
// Without one, translucent windows would turn black and alpha would be ignored,
// so the petal window becomes one opaque stage that composes the layers itself:
// a snapshot of the desktop (then the backdrop) under the petals, the show box over
// them; the picture windows blend themselves over what the stage shows beneath.
class DesktopPlatform : public QObject, public QtShowPlatform {
    Q_OBJECT
public:
    // composited: the check's answer (CompositingManagerRunning() by default).
    explicit DesktopPlatform(QString runDir, std::optional<bool> composited = std::nullopt);
    ~DesktopPlatform() override;

    bool composited() const { return composited_; }
    // The window of a layer, or nullptr (the show layer has none of its own
    // without a compositing manager).
    QWidget *window(WindowId id) const;
    QWidget *startWindow() const { return window(WindowId::Start); }
    QWidget *petalWindow() const { return window(WindowId::Petal); }
    QWidget *showWindow() const { return window(WindowId::Show); }
    // The picture window shown now (opening or closing), or nullptr.
    QWidget *pictureWindow() const;
    int windowAlpha(WindowId id) const;

    void createWindow(WindowId id, const WindowSpec &spec) override;
    void showWindow(WindowId id) override;
    void hideWindow(WindowId id) override;
    void destroyWindow(WindowId id) override;
    void setWindowAlpha(WindowId id, int alpha) override;
    void refreshColourKey(WindowId id) override;
    void invalidate(WindowId id, const Rect &area) override;

protected:
    void showMessage(const QString &title, const QString &text) override;

private:
    bool composited_;
    std::map<WindowId, QPointer<FixedWindow>> windows_;
    std::map<WindowId, int> alpha_;
};

// The program: runs the show with the texts of `block` on the desktop, `folder`
// being the folder of the program the recipient started (where the music rules
// look and the show's own music file goes); returns the exit code.
// own: the sender's media the program carries (none by default).
int RunShowProgram(QApplication &app, const QByteArray &block, const QString &folder,
                   const carried::Media &own = {});

} // namespace amor::show
