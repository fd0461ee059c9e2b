// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsstore.h"

#include "context.h"
#include "textcodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace amor {

using namespace Qt::StringLiterals;

namespace {

// The table's fields are named by the texts' keys, created in the store's column order.
QStringList FieldsInOrder()
{
    QStringList fields(kTextCount);
    for (const TextRow &row : kTextRows)
        fields[row.storeColumn] = KeyOf(row.id);
    return fields;
}

// A stored value is text up to its first zero byte.
QString TextOfValue(const QByteArray &value)
{
    const qsizetype zero = value.indexOf('\0');
    return DecodeText(zero < 0 ? value : value.left(zero));
}

// Writes the four texts into record 0.
void WriteTexts(db::Database &database, const ShowTexts &texts)
{
    for (const TextRow &row : kTextRows)
        database.setValue(0, KeyOf(row.id), EncodeText(texts[row.id]));
}

// The generator's own folder when it can write there (a portable copy), else the
// per-user data folder (an installed copy).
QString DefaultFolder()
{
    const QString own = QCoreApplication::applicationDirPath();
    if (!own.isEmpty() && !IsSystemProgramFolder(own) && QFileInfo(own).isDir() && QFileInfo(own).isWritable())
        return own;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

StoreProblem ProblemOf(db::OpenFailure failure)
{
    switch (failure) {
    case db::OpenFailure::CompanionOnly: return StoreProblem::CompanionOnly;
    case db::OpenFailure::Unreadable: return StoreProblem::Unreadable;
    case db::OpenFailure::Missing: return StoreProblem::CannotCreate;
    case db::OpenFailure::Damaged:
    case db::OpenFailure::Failed: break;
    }
    return StoreProblem::Damaged;
}

} // namespace

bool IsSystemProgramFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(folder);
    static const QStringList system = {
        QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/bin"),
        QStringLiteral("/usr/games"), QStringLiteral("/usr/local/games"),
        QDir::cleanPath(QStringLiteral(AMOR_INSTALL_BINDIR))};
    return system.contains(clean);
}

QByteArray StorePassword() { return EncodeText(u"松风明月"_s); }

SettingsStore::SettingsStore(const QString &folder, const TestSeams *seams)
    : folder_(folder.isEmpty() ? DefaultFolder() : folder), seams_(seams)
{
}

SettingsStore::~SettingsStore() = default;

Expected<void, StoreProblem> SettingsStore::claimFolder()
{
    if (lock_)
        return {};
    auto lock = db::FolderLock::tryAcquire(folder_);
    if (!lock) {
        switch (lock.error()) {
        case db::FolderLock::Failure::Busy: return Unexpected{StoreProblem::Busy};
        case db::FolderLock::Failure::Denied: return Unexpected{StoreProblem::Unreadable};
        case db::FolderLock::Failure::Failed: return Unexpected{StoreProblem::Damaged};
        }
    }
    lock_ = std::move(*lock);
    return {};
}

Expected<void, StoreProblem> SettingsStore::open()
{
    if (database_)
        return {};
    // The lock comes first: a second generator touches no file at all.
    if (auto claimed = claimFolder(); !claimed)
        return claimed;
    const QString path = QDir(folder_).filePath(QLatin1String(kStoreMainFileName));

    auto opened = db::Database::open(path, StorePassword(), *lock_);
    if (!opened && opened.error() == db::OpenFailure::Missing) {
        // A new store: the table, its password, one record holding the defaults.
        // Whether it was written whole, the open below tells.
        if (auto fresh = db::Database::create(path, FieldsInOrder(), *lock_)) {
            fresh->setPassword(StorePassword());
            fresh->appendRecord();
            WriteTexts(*fresh, DefaultTexts());
            if (seams_)
                fresh->setCommitHook(seams_->commit);
            (void)fresh->commit();
            fresh->close();
        }
        opened = db::Database::open(path, StorePassword(), *lock_);
    }
    if (!opened) {
        // The files are left as they are; the lock goes with them.
        lock_.reset();
        return Unexpected{ProblemOf(opened.error())};
    }
    std::unique_ptr<db::Database> database = std::move(*opened);
    if (database->recordCount() == 0) {
        database->appendRecord();
        (void)database->commit();
    }
    database_ = std::move(database);
    return {};
}

ShowTexts SettingsStore::storedTexts() const
{
    ShowTexts t;
    if (!database_)
        return t;
    for (const TextRow &row : kTextRows)
        t[row.id] = TextOfValue(database_->value(0, KeyOf(row.id)));
    return t;
}

Expected<void, QString> SettingsStore::saveTexts(const ShowTexts &texts)
{
    if (!database_)
        return Unexpected{u"the settings store is not open"_s};
    if (database_->recordCount() == 0)
        database_->appendRecord();
    WriteTexts(*database_, texts);
    database_->setCommitHook(seams_ ? seams_->commit : db::CommitHook());
    return database_->commit();
}

} // namespace amor
