// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's engine (core/store/database.h) in Qt's types: paths as QString,
// field names as QString, values and passwords as QByteArray. The engine, its
// commit and recovery and its folder lock are the core's; see there.
#include "expected.h"
#include "format.h"
#include "core/io/io.h"
#include "core/store/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace amor::db {

using store::CommitHook;
using store::CommitStep;
using store::kCommitStepCount;
using store::OpenFailure;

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
    QString folder() const;
    const io::FolderLock &lock() const { return *lock_; }

private:
    explicit FolderLock(std::unique_ptr<io::FolderLock> lock);
    std::unique_ptr<io::FolderLock> lock_;
};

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

    QString path() const;
    QStringList fields() const;
    int recordCount() const { return engine_->recordCount(); }
    Contents contents() const;

    // Appends a record whose fields are all empty.
    void appendRecord() { engine_->appendRecord(); }
    // The value of field in record (0-based); empty when either does not exist.
    QByteArray value(int record, const QString &field) const;
    // False when the record or the field does not exist.
    bool setValue(int record, const QString &field, const QByteArray &bytes);
    // Sets the password; the files get it (with a new salt) at the next commit.
    void setPassword(const QByteArray &password);

    // Writes the pair. On failure (the reason in words) the files hold the old or
    // the new contents, and the next open tells which.
    Expected<void, QString> commit();
    // Forgets uncommitted changes; the object is no longer usable.
    void close() { engine_->close(); }
    bool isOpen() const { return engine_->isOpen(); }

    // Asked at every point of a commit whether to go on (tests; see CommitStep).
    void setCommitHook(CommitHook hook) { engine_->setCommitHook(std::move(hook)); }

private:
    explicit Database(std::unique_ptr<store::Database> engine) : engine_(std::move(engine)) {}
    std::unique_ptr<store::Database> engine_;
};

} // namespace amor::db
