#pragma once
// The generator's settings store: the four texts kept between runs in a small
// password-protected two-file database ("bak.qy" + "bak.EDT") in the generator's
// folder (or the per-user data folder when that one is not writable).
#include "showtexts.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace amor {

class Scheduler;

// The store's file names and its fixed password.
inline constexpr char kStoreMainFileName[] = "bak.qy";
inline constexpr char kStoreCompanionFileName[] = "bak.EDT";
QByteArray StorePassword();

// The notices the store shows before it ends the program.
inline constexpr int kNoticeKindInfo = 1;
inline constexpr int kNoticeKindError = 2;
QString DamagedStoreTitle();   // "错误:"
QString DamagedStoreText();    // tells the user to delete the damaged bak files
QString AlreadyRunningTitle();
QString AlreadyRunningText();  // the generator is already running

// Checks texts as the configuration window's close button does: the first text,
// in the order 表白的话, 结束语, 爱心内部语, 献花之后的话, that is over kMaxTextBytes
// or holds the show's text markers gives its message; empty when all pass.
QString CheckTextsForStore(const ShowTexts &texts);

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
    NoticeHook noticeHook() const;
    // Ends the program (default: exit(0) after the notice). Tests replace it.
    using ExitHook = std::function<void(int code)>;
    void setExitHook(ExitHook hook);
    ExitHook exitHook() const;

    // The pumped wait before the first open, in milliseconds (2,000; the command
    // line sets 0, as no window is waiting to paint).
    void setOpenWaitMs(int ms);
    int openWaitMs() const;

    // Takes the store's folder for this run, as EnsureOpen does first; call it at
    // start-up so a second generator learns at once that one is already running.
    // When another generator holds the folder: notice, then the exit hook; false.
    bool ClaimFolder();

    // Opens the store (creating it with the defaults when missing), after the
    // 2,000 ms pumped wait on the first open. On a damaged store or a second running
    // generator: notice, then the exit hook. Returns true when open.
    bool EnsureOpen();
    bool isOpen() const;
    // Reads the record into the current texts.
    void LoadTexts();
    // Reads the record as it is stored (empty texts when the store is not open).
    ShowTexts storedTexts() const;
    // Writes texts to the store (crash-safe) and makes them current. False when
    // the store is not open or the write failed (the store then holds the old or
    // the new texts).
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

// `amorbox texts [--folder DIR] [--set FILE]`: args are what follows "texts".
// Returns the exit code.
int RunTextsCommand(const QStringList &args);

} // namespace amor
