// SPDX-License-Identifier: GPL-3.0-or-later
#include "database.h"

#include <QFile>

namespace amor::db {

namespace {

// Paths in the system's own encoding, as every other file access of the generator.
io::Path PathOf(const QString &path) { return io::Path(QFile::encodeName(path).toStdString()); }
// The inverse of PathOf: the path bytes are decoded from the system encoding back to a QString.
QString TextOf(const io::Path &path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }
// The view borrows the array's bytes without copying, so it is valid only while that QByteArray
// lives and is unchanged.
std::string_view View(const QByteArray &b) { return std::string_view(b.constData(), std::size_t(b.size())); }

} // namespace

// --- FolderLock ---------------------------------------------------------------

FolderLock::FolderLock(std::unique_ptr<io::FolderLock> lock) : lock_(std::move(lock)) {}
FolderLock::~FolderLock() = default;

Expected<std::unique_ptr<FolderLock>, FolderLock::Failure> FolderLock::tryAcquire(const QString &folder)
{
    io::Error error;
    std::unique_ptr<io::FolderLock> lock = io::FolderLock::TryAcquire(PathOf(folder), &error);
    if (!lock) {
        // Only Busy and NoPermission keep their own meaning; every other io fault is reported as
        // Failed.
        switch (error.fault) {
        case io::Fault::Busy: return Unexpected{Failure::Busy};
        case io::Fault::NoPermission: return Unexpected{Failure::Denied};
        default: return Unexpected{Failure::Failed};
        }
    }
    return std::unique_ptr<FolderLock>(new FolderLock(std::move(lock)));
}

// lock_ is dereferenced without a check; tryAcquire builds a FolderLock only from a non-null io
// lock.
QString FolderLock::folder() const { return TextOf(lock_->folder()); }

// --- Database -------------------------------------------------------------------

QString Database::companionPath(const QString &mainPath)
{
    return TextOf(store::Database::companionPath(PathOf(mainPath)));
}

std::unique_ptr<Database> Database::create(const QString &mainPath, const QStringList &fields,
                                           const FolderLock &lock)
{
    // Field names cross to the engine as UTF-8 via toStdString.
    std::vector<std::string> names;
    for (const QString &f : fields)
        names.push_back(f.toStdString());
    std::unique_ptr<store::Database> engine = store::Database::create(PathOf(mainPath), names, lock.lock());
    // The engine gives no reason for a failed create, so the caller receives only a null pointer.
    if (!engine)
        return nullptr;
    return std::unique_ptr<Database>(new Database(std::move(engine)));
}

Expected<std::unique_ptr<Database>, OpenFailure> Database::open(const QString &mainPath, const QByteArray &password,
                                                                const FolderLock &lock)
{
    // The failure starts as Failed, so an engine that fails without setting a reason still reports
    // one.
    OpenFailure failure = OpenFailure::Failed;
    std::unique_ptr<store::Database> engine =
        store::Database::open(PathOf(mainPath), View(password), lock.lock(), &failure);
    if (!engine)
        return Unexpected{failure};
    return std::unique_ptr<Database>(new Database(std::move(engine)));
}

Database::~Database() = default;

QString Database::path() const { return TextOf(engine_->path()); }

QStringList Database::fields() const
{
    QStringList out;
    for (const std::string &f : engine_->fields())
        out.append(QString::fromStdString(f));
    return out;
}

Contents Database::contents() const
{
    Contents out;
    out.fields = fields();
    // Every record's values are copied into Qt types, in the engine's record order; fields come
    // from fields() above.
    for (const auto &record : engine_->contents().records) {
        QList<QByteArray> row;
        for (const store::Bytes &v : record)
            row.append(QByteArray::fromStdString(v));
        out.records.append(row);
    }
    return out;
}

QByteArray Database::value(int record, const QString &field) const
{
    return QByteArray::fromStdString(engine_->value(record, field.toStdString()));
}

bool Database::setValue(int record, const QString &field, const QByteArray &bytes)
{
    // The engine's own result is passed back unchanged.
    return engine_->setValue(record, field.toStdString(), bytes.toStdString());
}

void Database::setPassword(const QByteArray &password) { engine_->setPassword(View(password)); }

Expected<void, QString> Database::commit()
{
    // A CommitError tests true only when the commit failed. Its description becomes the error
    // text, and success returns an empty Expected.
    if (const store::CommitError failed = engine_->commit())
        return Unexpected{QString::fromStdString(failed.describe())};
    return {};
}

} // namespace amor::db
