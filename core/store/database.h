// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small single-table database in two files: the main file (e.g. "bak.qy") and
// its companion, named after it with the extension replaced by "EDT"
// ("bak.EDT"), which holds the field values. Every field is a byte-set field.
// The files are sealed under a password (format.h).
//
// Access is exclusive: every open or creation needs the io::FolderLock of the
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
// without waiting on it (a FIFO, a device, a link). Every file access goes
// through core/io.
#include "core/io/io.h"
#include "core/store/format.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace amor::store {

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

// Why a commit failed. On any failure the files hold the old or the new contents,
// and the next open tells which.
struct CommitError {
    enum class Kind {
        None,
        NotOpen,     // closed, or stopped by the hook before
        KeyFailed,   // the key could not be derived
        TooLarge,    // the sealed files would exceed the reader's limits
        Stopped,     // the hook stopped it (a crash in tests)
        Write,       // a ".new" file could not be written or flushed
        Sync,        // the folder could not be synced
        Replace,     // a ".new" file could not be moved into place
    };
    Kind kind = Kind::None;
    io::Error io;  // the file failure behind Write, Sync and Replace
    explicit operator bool() const { return kind != Kind::None; }
    // One line in English ("cannot write /x/bak.EDT.new", "stopped", ...).
    std::string describe() const;
};

class Database {
public:
    // The companion's path: the main file's with its extension replaced by "EDT".
    static io::Path companionPath(const io::Path &mainPath);
    // Where a commit writes the new version of path before moving it into place.
    static io::Path pendingPath(const io::Path &path);

    // A new database with these fields (UTF-8, unique, non-empty, at most
    // kMaxFields of at most kMaxFieldNameBytes bytes), no records and no password.
    // Nothing is written until commit(). Null when the lock does not cover the path
    // or the fields are not acceptable.
    static std::unique_ptr<Database> create(const io::Path &mainPath, const std::vector<std::string> &fields,
                                            const io::FolderLock &lock);
    // Opens the database at mainPath with password (bytes). Null with *failure set
    // when it does not open (*failure is left alone when it opens).
    static std::unique_ptr<Database> open(const io::Path &mainPath, std::string_view password,
                                          const io::FolderLock &lock, OpenFailure *failure);
    ~Database();

    const io::Path &path() const { return path_; }
    const std::vector<std::string> &fields() const { return contents_.fields; }
    int recordCount() const { return int(contents_.records.size()); }
    const Contents &contents() const { return contents_; }

    // Appends a record whose fields are all empty.
    void appendRecord();
    // The value of field in record (0-based); empty when either does not exist.
    Bytes value(int record, std::string_view field) const;
    // False when the record or the field does not exist.
    bool setValue(int record, std::string_view field, Bytes bytes);
    // Sets the password; the files get it (with a new salt) at the next commit.
    void setPassword(std::string_view password);

    // Writes the pair as described above.
    CommitError commit();
    // Forgets uncommitted changes; the object is no longer usable.
    void close();
    bool isOpen() const { return open_; }

    // Asked at every point of a commit whether to go on (tests; see CommitStep).
    void setCommitHook(CommitHook hook) { commitHook_ = std::move(hook); }

private:
    Database() = default;
    bool goOn(CommitStep step) const { return !commitHook_ || commitHook_(step); }
    bool ensureKey();
    int fieldIndex(std::string_view field) const;

    io::Path path_;
    Contents contents_;
    std::string password_;
    Salt salt_{};
    KdfParams kdf_;
    Key key_;
    bool keyReady_ = false;
    std::uint64_t generation_ = 0;
    bool open_ = false;
    CommitHook commitHook_;
};

} // namespace amor::store
