// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window helpers shared by both programs: colour-keyed windows, whole-window
// alpha, windows the user cannot close, and whether a compositing manager runs.
#include "platform.h"
#include "qtbridge.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace amor {

// The colour every layer window of the programs is keyed on: kColourKey
// (platform.h), as a QColor.
inline QColor QtColourKey() { return ToQt(kColourKey); }

// Turns the window into one in which every pixel of exactly `key` is fully
// transparent. Call before the window is first shown (a window's translucency is
// fixed when its native window is made); calling again later changes nothing else.
void ApplyColourKey(QWidget *window, const QColor &key);
// The window's colour key, or an invalid colour when it has none.
QColor ColourKeyOf(const QWidget *widget);
// Makes every pixel of exactly `key` (fully opaque) fully transparent, in `area`
// (the whole image when null). The image must be premultiplied ARGB32.
void KeyOutColour(QImage &image, const QColor &key, const QRect &area = QRect());

// Whole-window alpha 0..255 (outside that range: 255). Kept on the window as well,
// since the platform may not report it back.
void SetWindowAlpha(QWidget *window, int alpha);
int WindowAlpha(const QWidget *window);

// True when a compositing manager runs on the X11 screen the program uses
// (someone owns _NET_WM_CM_S<screen>); false on X11 without one. Other platforms
// are assumed to compose (Wayland, offscreen).
bool CompositingManagerRunning();

// A frameless top-level window the user cannot close: close requests (window
// manager, Alt+F4) are refused and Esc does nothing. The program closes it with
// closeForGood().
class FixedWindow : public QWidget {
    Q_OBJECT
public:
    // topmost: stays above other windows and has no taskbar button.
    explicit FixedWindow(bool topmost, QWidget *parent = nullptr);
    void closeForGood();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool mayClose_ = false;
};

} // namespace amor
