// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small single-table database in two files: the main file (e.g. "bak.qy") and
// its companion, named after it with the extension replaced by "EDT"
// ("bak.EDT"), which holds the field values. Every field is a byte-set field.
// The files are sealed under a password (format.h).
//
// Access is exclusive: every open or creation needs the FolderLock of the
// database's folder, an operating-system lock that a second process (or a second
// lock in this one) cannot take while it is held.
//
// Changes stay in memory until commit(), which replaces both files together:
// the new pair is written beside the old one ("<name>.new"), flushed to disk, and
// moved into place companion first, main file last, with the folder synced in
// between so that the moves reach the disk in that order. Opening finishes a
// commit that was cut short after the new pair was complete, and otherwise keeps
// the old pair, so a crash at any instant leaves either the old or the new
// contents.
//
// Nothing is ever written through a link: the ".new" files are created afresh
// (a leftover of any kind is removed first, and a name that reappears in between
// makes the commit fail), and reading refuses anything that is not a regular file
// without waiting on it (a FIFO, a device, a link).
#include "expected.h"
#include "format.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace amor::db {

class FolderLock {
public:
    enum class Failure {
        Busy,    // someone else holds it
        Denied,  // the folder cannot be opened for lack of permission
        Failed,  // the folder does not exist or cannot be opened otherwise
    };
    // Takes the lock on folder without waiting.
    static Expected<std::unique_ptr<FolderLock>, Failure> tryAcquire(const QString &folder);
    ~FolderLock();
    QString folder() const { return folder_; }

private:
    FolderLock(const QString &folder, int fd) : folder_(folder), fd_(fd) {}
    QString folder_;
    int fd_;
};

enum class OpenFailure {
    Missing,        // neither file (and no finished new pair waiting to be moved in)
    CompanionOnly,  // no main file, but a companion: its values cannot be read alone
    Damaged,        // the files exist but do not open: damaged, mismatched, wrong
                    // password, or not regular files
    Unreadable,     // a file exists but may not be read (permission)
    Failed,         // the lock does not cover the path, or the files cannot be read or moved
};

// The points of a commit, in order. Tests install a hook (Database::setCommitHook)
// that is asked at every point whether to go on; answering false stops the commit
// right there, as a crash would (files left as they are at that instant).
enum class CommitStep {
    CompanionHalfWritten,
    CompanionWritten,  // written and flushed to disk
    MainHalfWritten,
    MainWritten,
    FolderSynced,
    CompanionReplaced,
    MainReplaced,
    Done,
};
inline constexpr int kCommitStepCount = 8;
using CommitHook = std::function<bool(CommitStep)>;

class Database {
public:
    // The companion's path: the main file's with its extension replaced by "EDT".
    static QString companionPath(const QString &mainPath);

    // A new database with these fields, no records and no password. Nothing is
    // written until commit(). Null when the lock does not cover the path.
    static std::unique_ptr<Database> create(const QString &mainPath, const QStringList &fields,
                                            const FolderLock &lock);
    // Opens the database at mainPath with password.
    static Expected<std::unique_ptr<Database>, OpenFailure> open(const QString &mainPath, const QByteArray &password,
                                                                const FolderLock &lock);
    ~Database();

    QString path() const { return path_; }
    QStringList fields() const { return contents_.fields; }
    int recordCount() const { return int(contents_.records.size()); }
    const Contents &contents() const { return contents_; }

    // Appends a record whose fields are all empty.
    void appendRecord();
    // The value of field in record (0-based); empty when either does not exist.
    QByteArray value(int record, const QString &field) const;
    // False when the record or the field does not exist.
    bool setValue(int record, const QString &field, const QByteArray &bytes);
    // Sets the password; the files get it (with a new salt) at the next commit.
    void setPassword(const QByteArray &password);

    // Writes the pair as described above. On failure (the reason in words) the
    // files hold the old or the new contents, and the next open tells which.
    Expected<void, QString> commit();
    // Forgets uncommitted changes; the object is no longer usable.
    void close();
    bool isOpen() const { return open_; }

    // Asked at every point of a commit whether to go on (tests; see CommitStep).
    void setCommitHook(CommitHook hook) { commitHook_ = std::move(hook); }

private:
    bool goOn(CommitStep step) const { return !commitHook_ || commitHook_(step); }
    Database() = default;
    bool ensureKey();

    QString path_;
    Contents contents_;
    QByteArray password_;
    Salt salt_{};
    KdfParams kdf_;
    Key key_;
    bool keyReady_ = false;
    quint64 generation_ = 0;
    bool open_ = false;
    CommitHook commitHook_;
};


} // namespace amor::db
