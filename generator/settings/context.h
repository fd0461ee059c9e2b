// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run's state of the generator: its settings store, the texts in use, and the
// seam through which tests stop a save part-way. The windows' start-up and each
// command of the command line make their own; windows receive it when they are
// made.
#include "db/database.h"
#include "settingsstore.h"
#include "showtexts.h"

#include <QString>

#include <memory>

namespace amor {

// What a test puts in place of the real thing in the store; an empty member means
// the real thing. (The windows keep their own seams, for a person, the sound card and
// the end of the program: ui/windowseams.h.)
struct TestSeams {
    // Asked at every point of a save whether to go on (db::CommitStep); false
    // stops the save there, as a crash would.
    db::CommitHook commit;
};

// Something a layer above keeps with the run (the windows keep their seams there);
// the context owns it and knows nothing else of it.
class ContextExtension {
public:
    virtual ~ContextExtension() = default;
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

    ContextExtension *extension() const { return extension_.get(); }
    void setExtension(std::unique_ptr<ContextExtension> extension) { extension_ = std::move(extension); }

private:
    TestSeams seams_;
    SettingsStore store_;
    ShowTexts current_;
    bool ending_ = false;
    bool storeWaitDone_ = false;
    std::unique_ptr<ContextExtension> extension_;
};

} // namespace amor
