// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The generator's settings store: the four texts kept between runs in a small
// password-protected two-file database ("bak.qy" + "bak.EDT") in the generator's
// folder (or the per-user data folder when that one is not writable).
//
// The store only reports: opening it tells what happened, and the caller decides
// what that means (the windows show a notice and end, the command line exits 1).
#include "db/database.h"
#include "expected.h"
#include "showtexts.h"

#include <QString>

#include <memory>

namespace amor {

struct TestSeams;

// The store's file names and its fixed password.
inline constexpr char kStoreMainFileName[] = "bak.qy";
inline constexpr char kStoreCompanionFileName[] = "bak.EDT";
QByteArray StorePassword();

// True for the folders a package installs programs into (/usr/bin and the like,
// and the folder this build installs into). A generator there is an installed one
// and keeps its store in the user's data folder, even when it may write beside
// itself (root may write into /usr/bin).
bool IsSystemProgramFolder(const QString &folder);

// Why the store did not open.
enum class StoreProblem {
    Busy,           // another generator holds the folder
    Damaged,        // the files exist but do not open (or are not regular files)
    Unreadable,     // the files or the folder may not be read (permission)
    CompanionOnly,  // bak.EDT without bak.qy: the texts cannot be read; left alone
    CannotCreate,   // no store yet, and none could be written
};

class SettingsStore {
public:
    // folder: where the store lives; empty for the default described above.
    // seams: test seams consulted at every save (may be null).
    explicit SettingsStore(const QString &folder = QString(), const TestSeams *seams = nullptr);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    QString folder() const { return folder_; }

    // Takes the store's folder for this run, as open() does first; call it at
    // start-up so a second generator learns at once that one is already running.
    Expected<void, StoreProblem> claimFolder();
    // Opens the store, creating it with the default texts when there is none.
    // Files that do not open are left exactly as they are.
    Expected<void, StoreProblem> open();
    bool isOpen() const { return database_ != nullptr; }

    // The record as it is stored (empty texts when the store is not open).
    ShowTexts storedTexts() const;
    // Writes texts to the store (crash-safe). On failure (not open, or the write
    // failed: the reason in words) the store holds the old or the new texts.
    Expected<void, QString> saveTexts(const ShowTexts &texts);

private:
    QString folder_;
    const TestSeams *seams_;
    std::unique_ptr<db::FolderLock> lock_;
    std::unique_ptr<db::Database> database_;
};

} // namespace amor
