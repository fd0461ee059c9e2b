// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run's state of the generator: its settings store, the texts in use, and the
// seams through which tests stand in for a person. The windows' start-up and each
// command of the command line make their own; windows receive it when they are
// made.
#include "db/database.h"
#include "settingsstore.h"
#include "showtexts.h"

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

// What a test puts in place of a person, the sound card or the end of the
// program. Every member is optional; an empty one means the real thing.
struct TestSeams {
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
    // Asked at every point of a save whether to go on (db::CommitStep); false
    // stops the save there, as a crash would.
    db::CommitHook commit;
};

class GeneratorContext {
public:
    // storeFolder: where the settings store lives; empty for the default.
    explicit GeneratorContext(const QString &storeFolder = QString());
    GeneratorContext(const GeneratorContext &) = delete;
    GeneratorContext &operator=(const GeneratorContext &) = delete;

    SettingsStore &store() { return store_; }
    const SettingsStore &store() const { return store_; }
    TestSeams &seams() { return seams_; }
    const TestSeams &seams() const { return seams_; }

    // The texts a generation uses now.
    const ShowTexts &currentTexts() const { return current_; }
    void setCurrentTexts(const ShowTexts &texts) { current_ = texts; }
    // Makes the stored texts current (nothing when the store is not open).
    void loadTexts();
    // Makes texts current and saves them (see SettingsStore::saveTexts).
    Expected<void, QString> saveTexts(const ShowTexts &texts);

    // Set once the program is ending: message windows no longer open.
    bool ending() const { return ending_; }
    void setEnding(bool ending) { ending_ = ending; }
    // Whether the windows' first open of the store has had its wait.
    bool storeWaitDone() const { return storeWaitDone_; }
    void setStoreWaitDone() { storeWaitDone_ = true; }

private:
    TestSeams seams_;
    SettingsStore store_;
    ShowTexts current_;
    bool ending_ = false;
    bool storeWaitDone_ = false;
};

} // namespace amor
