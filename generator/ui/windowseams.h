// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The seams through which tests stand in for a person, the sound card and the end
// of the program while the windows run. They are kept with the run's context.
#include "context.h"

#include <QString>

#include <functional>

class QWidget;

namespace amor {

// One of the operating system's standard dialogs, as a test sees it.
struct StandardDialog {
    enum Kind { Note, Error, Folder, File };
    Kind kind = Note;
    QString title; // the folder or file chooser's prompt for Folder and File
    QString text;  // the file chooser's name filter for File
};

// Every member is optional; an empty one means the real thing.
struct WindowSeams : ContextExtension {
    // Answers a standard dialog instead of showing it. For Folder the answer is
    // the chosen folder ("" = cancelled), for File the chosen file; for the
    // message boxes it is ignored.
    std::function<QString(const StandardDialog &)> standardDialog;
    // Called once with each of our modal windows (message window, notice window)
    // after it is shown, from inside its own event loop; it may inspect it and
    // press its buttons, or close it.
    std::function<void(QWidget *window)> modalWindow;
    // Receives the name of every sound ("notice", "warning", "error") instead of
    // it being played.
    std::function<void(const QString &name)> sound;
    // Ends the program with the given code instead of leaving the event loop.
    std::function<void(int code)> programEnd;
};

// The window seams of the run, all empty until a test sets them.
WindowSeams &WindowSeamsOf(GeneratorContext &context);

} // namespace amor
