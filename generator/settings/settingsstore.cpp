#include "settingsstore.h"

#include "contentblock.h"
#include "db/database.h"
#include "scheduler.h"
#include "textcodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace amor {

using namespace Qt::StringLiterals;

namespace {

// The table's fields, in the order they are created.
const QString kFieldConfession = u"表白的话"_s;
const QString kFieldAfterFlowers = u"献花之后的话"_s;
const QString kFieldClosing = u"结束语"_s;
const QString kFieldHeartWords = u"爱心内部语"_s;

QStringList FieldsInOrder() { return {kFieldConfession, kFieldAfterFlowers, kFieldClosing, kFieldHeartWords}; }

// A stored value is text up to its first zero byte.
QString TextOfValue(const QByteArray &value)
{
    const qsizetype zero = value.indexOf('\0');
    return DecodeText(zero < 0 ? value : value.left(zero));
}

// Writes the four texts into record 0 (order of the fields as the store writes them).
void WriteTexts(db::Database &database, const ShowTexts &texts)
{
    database.setValue(0, kFieldClosing, EncodeText(texts.closing));
    database.setValue(0, kFieldConfession, EncodeText(texts.confession));
    database.setValue(0, kFieldAfterFlowers, EncodeText(texts.afterFlowers));
    database.setValue(0, kFieldHeartWords, EncodeText(texts.heartWords));
}

// The generator's own folder when it can write there (a portable copy), else the
// per-user data folder (an installed copy).
QString DefaultFolder()
{
    const QString own = QCoreApplication::applicationDirPath();
    if (!own.isEmpty() && QFileInfo(own).isDir() && QFileInfo(own).isWritable())
        return own;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return data;
}

} // namespace

QByteArray StorePassword() { return EncodeText(u"松风明月"_s); }

QString DamagedStoreTitle() { return u"错误:"_s; }
QString DamagedStoreText()
{
    return u"程序运行目录下以bak开头的文件已损坏,请将其删除所有以bak开头后再运行本程序"_s;
}
QString AlreadyRunningTitle() { return u"提示:"_s; }
QString AlreadyRunningText() { return u"告白宝盒已经在运行了,请先关闭正在运行的那一个,不要同时打开两个"_s; }

QString CheckTextsForStore(const ShowTexts &texts)
{
    for (const auto &[key, text] : TextsInBlockOrder(texts)) {
        if (EncodedSize(*text) > kMaxTextBytes)
            return key + u"过长,最大长度为1000个字"_s;
        // The show finds its texts by these marks: a text holding one would be cut
        // apart in the wrong places.
        if (ContainsBlockControl(*text))
            return key + u"中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"_s;
    }
    return {};
}

struct SettingsStore::Impl {
    QString folder;
    NoticeHook notice;
    ExitHook exit;
    int openWaitMs = 2000;
    std::unique_ptr<db::FolderLock> lock;
    std::unique_ptr<db::Database> database;
    ShowTexts current;

    void showNotice(int kind, const QString &title, const QString &text)
    {
        if (notice) {
            notice(kind, title, text);
            return;
        }
        std::fprintf(stderr, "%s %s\n", title.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stderr);
    }
    void end(int code)
    {
        if (exit)
            exit(code);
        else
            std::exit(code);
    }
    // Notice, then the end of the program; the files are left as they are.
    bool giveUp(int kind, const QString &title, const QString &text)
    {
        database.reset();
        lock.reset();
        showNotice(kind, title, text);
        end(0);
        return false;
    }
};

SettingsStore::SettingsStore() : d(new Impl) {}

SettingsStore &SettingsStore::instance()
{
    static SettingsStore store;
    return store;
}

void SettingsStore::setFolder(const QString &folder) { d->folder = folder; }
QString SettingsStore::folder() const { return d->folder.isEmpty() ? DefaultFolder() : d->folder; }
void SettingsStore::setNoticeHook(NoticeHook hook) { d->notice = std::move(hook); }
SettingsStore::NoticeHook SettingsStore::noticeHook() const { return d->notice; }
void SettingsStore::setExitHook(ExitHook hook) { d->exit = std::move(hook); }
SettingsStore::ExitHook SettingsStore::exitHook() const { return d->exit; }
void SettingsStore::setOpenWaitMs(int ms) { d->openWaitMs = ms; }
int SettingsStore::openWaitMs() const { return d->openWaitMs; }
bool SettingsStore::isOpen() const { return d->database != nullptr; }

bool SettingsStore::ClaimFolder()
{
    if (d->lock)
        return true;
    const QString where = folder();
    if (d->folder.isEmpty())
        d->folder = where;
    db::FolderLock::Result result;
    d->lock = db::FolderLock::tryAcquire(where, &result);
    if (d->lock)
        return true;
    if (result == db::FolderLock::Result::Busy)
        return d->giveUp(kNoticeKindInfo, AlreadyRunningTitle(), AlreadyRunningText());
    return d->giveUp(kNoticeKindError, DamagedStoreTitle(), DamagedStoreText());
}

bool SettingsStore::EnsureOpen()
{
    if (d->database)
        return true;
    const QString where = folder();
    if (d->folder.isEmpty())
        d->folder = where; // keep the folder chosen for the whole run
    const QString path = QDir(where).filePath(QLatin1String(kStoreMainFileName));

    // The lock comes first: a second generator touches no file at all.
    if (!ClaimFolder())
        return false;

    db::OpenStatus status;
    std::unique_ptr<db::Database> database = db::Database::open(path, StorePassword(), *d->lock, &status);
    if (!database && status == db::OpenStatus::Missing) {
        // A new store: the table, its password, one record holding the defaults.
        if (auto fresh = db::Database::create(path, FieldsInOrder(), *d->lock)) {
            fresh->setPassword(StorePassword());
            fresh->appendRecord();
            WriteTexts(*fresh, DefaultTexts());
            fresh->commit();
            fresh->close();
        }
    }

    // Every first open waits, whether or not the store was just made, while the
    // windows keep painting.
    if (d->openWaitMs > 0)
        CurrentScheduler().wait(d->openWaitMs);

    if (!database)
        database = db::Database::open(path, StorePassword(), *d->lock, &status);
    if (!database)
        return d->giveUp(kNoticeKindError, DamagedStoreTitle(), DamagedStoreText());
    if (database->recordCount() == 0) {
        database->appendRecord();
        database->commit();
    }
    d->database = std::move(database);
    return true;
}

ShowTexts SettingsStore::storedTexts() const
{
    ShowTexts t;
    if (!d->database)
        return t;
    const db::Database &db = *d->database;
    t.confession = TextOfValue(db.value(0, kFieldConfession));
    t.closing = TextOfValue(db.value(0, kFieldClosing));
    t.heartWords = TextOfValue(db.value(0, kFieldHeartWords));
    t.afterFlowers = TextOfValue(db.value(0, kFieldAfterFlowers));
    return t;
}

void SettingsStore::LoadTexts()
{
    if (d->database)
        d->current = storedTexts();
}

bool SettingsStore::SaveTexts(const ShowTexts &texts)
{
    d->current = texts;
    if (!d->database)
        return false;
    if (d->database->recordCount() == 0)
        d->database->appendRecord();
    WriteTexts(*d->database, texts);
    return d->database->commit();
}

const ShowTexts &SettingsStore::currentTexts() const { return d->current; }
void SettingsStore::setCurrentTexts(const ShowTexts &texts) { d->current = texts; }

void SettingsStore::reset()
{
    d->database.reset();
    d->lock.reset();
    d->folder.clear();
    d->current = ShowTexts{};
    d->openWaitMs = 2000;
}

} // namespace amor
