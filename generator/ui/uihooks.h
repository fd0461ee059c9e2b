#pragma once
// Seams through which tests drive the generator's windows without a person in
// front of them: the operating system's standard dialogs (message box, folder
// chooser) can be answered, our own modal windows can be inspected and clicked
// while they run their loop, and sounds can be observed instead of played.
#include <QString>

#include <functional>

class QWidget;

namespace amor {

struct StandardDialog {
    enum Kind { Note, Error, Folder };
    Kind kind = Note;
    QString title; // the folder chooser's prompt for Folder
    QString text;
};

// Answers a standard dialog instead of showing it. For Folder the answer is the
// chosen folder ("" = cancelled); for the message boxes it is ignored.
using StandardDialogHook = std::function<QString(const StandardDialog &)>;
void SetStandardDialogHook(StandardDialogHook hook);

// Called once with each of our modal windows (message window, notice window)
// after it is shown, from inside its own event loop; the hook may inspect it and
// press its buttons. It may also be handed a window that the hook then closes.
using ModalWindowHook = std::function<void(QWidget *window)>;
void SetModalWindowHook(ModalWindowHook hook);

// Receives the name of every sound ("notice", "warning", "error") instead of it
// being played.
using SoundHook = std::function<void(const QString &name)>;
void SetSoundHook(SoundHook hook);

// Ends the program with the given code (default: leaves the application's event
// loop). Tests replace it, as no loop runs there.
using ProgramEndHook = std::function<void(int code)>;
void SetProgramEndHook(ProgramEndHook hook);

} // namespace amor
