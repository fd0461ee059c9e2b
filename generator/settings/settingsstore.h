#pragma once
// The generator's settings store: the four texts kept between runs in a small
// password-protected two-file database ("bak.qy" + "bak.EDT") in the generator's
// folder (or the per-user data folder when that one is not writable).
#include "showtexts.h"

#include <QString>

#include <functional>

namespace amor {

class Scheduler;

// The default texts (also used by the configuration window's reset).
const ShowTexts &DefaultTexts();

class SettingsStore {
public:
    static SettingsStore &instance();

    // Where the store lives; defaults to the generator's folder (see above).
    void setFolder(const QString &folder);
    QString folder() const;

    // Shows a notice (kind 1 green, 2 red error icon); the windows install theirs,
    // until then it prints title and text to stderr.
    using NoticeHook = std::function<void(int kind, const QString &title, const QString &text)>;
    void setNoticeHook(NoticeHook hook);
    // Ends the program (default: exit(0) after the notice). Tests replace it.
    void setExitHook(std::function<void(int code)> hook);

    // Opens the store (creating it with the defaults when missing), after the
    // 2,000 ms pumped wait on the first open. On a damaged store or a second running
    // generator: notice, then the exit hook. Returns true when open.
    bool EnsureOpen();
    bool isOpen() const;
    // Reads the record into the current texts.
    void LoadTexts();
    // Writes texts to the store (crash-safe) and makes them current.
    bool SaveTexts(const ShowTexts &texts);

    const ShowTexts &currentTexts() const;
    void setCurrentTexts(const ShowTexts &texts);

    // Closes the store and forgets the state (tests).
    void reset();

private:
    SettingsStore();
    struct Impl;
    Impl *d;
};

// `amorbox texts [--set FILE]`; returns the exit code.
int RunTextsCommand(const QStringList &args);

} // namespace amor
