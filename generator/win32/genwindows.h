// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows generator's windows: the splash with its title animation, the main
// window, the configuration window and the two message windows.
#include <string>

namespace amor::wingen {

// Runs the generator's windows until the program ends; gives the exit code.
int RunGeneratorWindows();

enum class MessageKind { Plain = 0, Info = 1, Warning = 2, Error = 3, Picture = 4 };

struct Message {
    std::wstring text;
    std::wstring title;
    MessageKind kind = MessageKind::Plain;
    std::wstring firstButton;   // empty: "确认"
    std::wstring secondButton;  // empty: no second button
    bool minimiseButton = false;
};

// The dark message window: 1 when the first button was pressed, 2 for the
// second, 0 when it was closed otherwise (close button, Esc).
int ShowMessageBox(const Message &message);

// The light notice window with its green title strip; returns when it closed.
void ShowNotice(const std::wstring &title, const std::wstring &text, bool error);

// The system's standard message box (OK only, the error icon when asked).
void ShowStandardMessage(bool error, const std::wstring &title, const std::wstring &text);

} // namespace amor::wingen
