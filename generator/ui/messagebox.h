#pragma once
// The generator's own modal message windows: ShowMessageBox (dark window, icon
// area, sound, up to two buttons, tells which button was pressed) and ShowNotice
// (light window with a green title strip, an icon and an OK button).
#include <QByteArray>
#include <QString>

namespace amor {

// Message kinds: 0 no icon (wide text), 1 notice glyph + notice sound, 2 warning
// glyph + warning sound, 3 dark red box + error sound, 4 the picture; any other
// value: no icon, no sound.
//
// Returns 1 when the first (right-hand) button was pressed, 2 for the second
// (left-hand) one, 0 when the window was closed otherwise (close button, Esc).
// An empty first caption shows "确认"; an empty second caption hides that button.
int ShowMessageBox(const QString &text, const QString &title = QString(), int minimiseButton = 0,
                   int messageKind = 0, const QByteArray &picture = QByteArray(),
                   const QString &firstButton = QString(), const QString &secondButton = QString());

// Notice kind 2 shows the red error icon, any other the green notice icon. An
// empty title shows "提示". Returns when the notice has been closed.
void ShowNotice(const QString &title, const QString &text, int noticeKind);

// Shows one of the operating system's standard message boxes, task-modal and
// without an owner, with an OK button: error icon or none.
void ShowStandardMessage(bool error, const QString &title, const QString &text);

// Set while the program is ending: message windows no longer open.
void SetUiEnding(bool ending);
bool UiEnding();

} // namespace amor
