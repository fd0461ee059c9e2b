// SPDX-License-Identifier: GPL-3.0-or-later
// The store's format built for Windows (under Wine) against the Linux build:
// libsodium gives the same key and ciphertext, a store written by the Linux
// generator opens on Windows, and one sealed on Windows opens in the Linux generator.
// The store's engine built for Windows: the damaged stores and the commits cut
// short at every point that the Linux generator refuses or recovers are refused
// or recovered the same way there, and a commit on either side opens on the other.
#include "context.h"
#include "db/database.h"
#include "gb18030.h"
#include "settingsstore.h"
#include "core/store/format.h"
#include "winetest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <unistd.h>

#include <sodium.h>

// QStrings in failure messages as text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString WinePath(const QString &unix) { return QStringLiteral("Z:") + QString(unix).replace(u'/', u'\\'); }

const QString kExe = QStringLiteral(AMOR_BIN_DIR "/amor-store-check.exe");

TEST(Win32Store, LibsodiumGivesTheSameKeyAndCiphertext)
{
    QTemporaryDir dir;
    const wine::Run run = wine::Exe(kExe, {QStringLiteral("vectors")}, dir.path());
    ASSERT_EQ(run.code, 0) << run.err.constData();

    amor::store::Salt salt;
    for (std::size_t i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<unsigned char>(i);
    amor::store::Key key;
    ASSERT_TRUE(amor::store::DeriveKey(amor::Utf8ToGb18030("松风明月"), salt, {}, &key));
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {7};
    const QByteArray plain("\xCE\xD2\xB0\xAE\xC4\xE3");
    unsigned char sealed[64];
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                                               std::size_t(plain.size()), nullptr, 0, nullptr, nonce, key.bytes.data());
    const QByteArray expected = "key " + QByteArray(reinterpret_cast<const char *>(key.bytes.data()), 32).toHex()
                                + "\nseal " + QByteArray(reinterpret_cast<const char *>(sealed), int(len)).toHex() + "\n";
    EXPECT_EQ(QByteArray(run.out).replace("\r\n", "\n"), expected);
}

TEST(Win32Store, StoresOpenOnTheOtherPlatform)
{
    QTemporaryDir dir;
    amor::ShowTexts texts;
    texts.confession = QStringLiteral("我爱你 ❤ 😀");
    texts.closing = QStringLiteral("永远");
    texts.heartWords = QStringLiteral("心");
    texts.afterFlowers = QStringLiteral("花");
    {
        amor::GeneratorContext context(dir.path());
        ASSERT_TRUE(context.store().open());
        ASSERT_TRUE(context.store().saveTexts(texts));
    }

    // Linux -> Windows: the same fields and values.
    const wine::Run opened = wine::Exe(kExe, {QStringLiteral("open"), WinePath(dir.path())}, dir.path());
    ASSERT_EQ(opened.code, 0) << opened.err.constData();
    amor::store::Contents contents;
    ASSERT_EQ(amor::store::OpenPair(wine::ReadAll(dir.filePath("bak.qy")).toStdString(),
                                    wine::ReadAll(dir.filePath("bak.EDT")).toStdString(),
                                    [](const amor::store::Salt &s, const amor::store::KdfParams &k, amor::store::Key *key) {
                                        return amor::store::DeriveKey(amor::Utf8ToGb18030("松风明月"), s, k, key);
                                    },
                                    &contents),
              amor::store::ReadError::None);
    QByteArray expected;
    for (std::size_t f = 0; f < contents.fields.size(); ++f)
        expected += QByteArray::fromStdString(contents.fields[f]).toHex() + ' '
                    + QByteArray::fromStdString(contents.records[0][f]).toHex() + '\n';
    EXPECT_EQ(QByteArray(opened.out).replace("\r\n", "\n"), expected);
    EXPECT_TRUE(expected.contains(QByteArray::fromStdString(amor::Utf8ToGb18030(texts.confession.toStdString())).toHex()));

    // Windows -> Linux: a confession sealed anew on Windows reads back in the generator.
    const QString fromWindows = QStringLiteral("来自窗口的话❤");
    const wine::Run set = wine::Exe(
        kExe,
        {QStringLiteral("set"), WinePath(dir.path()), QString::fromLatin1(QByteArray("表白的话").toHex()),
         QString::fromLatin1(QByteArray::fromStdString(amor::Utf8ToGb18030(fromWindows.toStdString())).toHex())},
        dir.path());
    ASSERT_EQ(set.code, 0) << set.err.constData();
    amor::GeneratorContext context(dir.path());
    ASSERT_TRUE(context.store().open());
    const amor::ShowTexts back = context.store().storedTexts();
    EXPECT_EQ(back.confession, fromWindows);
    EXPECT_EQ(back.closing, texts.closing);
}

// --- The engine under Wine ------------------------------------------------------

using amor::ShowTexts;

QString In(const QString &folder, const char *name) { return QDir(folder).filePath(QLatin1String(name)); }
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
void CopyOver(const QString &from, const QString &to) { WriteAll(to, wine::ReadAll(from)); }

QByteArray Gb(const QString &text) { return QByteArray::fromStdString(amor::Utf8ToGb18030(text.toStdString())); }

// "FIELD=VALUE" in hex, as amor-store-check takes it.
QString Assign(const QString &field, const QString &value)
{
    return QString::fromLatin1(field.toUtf8().toHex() + '=' + Gb(value).toHex());
}

// What amor-store-check engine-open prints for a store holding these texts in record 0.
QByteArray OpenedLine(const QStringList &fields, const QStringList &values)
{
    QByteArray line = "ok";
    for (qsizetype i = 0; i < fields.size(); ++i)
        line += ' ' + fields[i].toUtf8().toHex() + '=' + Gb(values[i]).toHex();
    return line;
}

// A store's folder once the engine on Windows has used it: the pair and the folder
// lock's file.
const QStringList kStoreFiles = {QStringLiteral(".amorbox.lock"), QStringLiteral("bak.EDT"), QStringLiteral("bak.qy")};

// Every entry of a folder with its bytes (links by their target), but the folder
// lock's file.
QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (fi.fileName() != QLatin1String(".amorbox.lock"))
            out[fi.fileName()] = fi.isSymLink() ? "link " + fi.symLinkTarget().toUtf8()
                                 : fi.isDir()   ? QByteArray("folder")
                                                : wine::ReadAll(fi.filePath());
    return out;
}

QStringList EngineOpen(const QStringList &dirs)
{
    QStringList args{QStringLiteral("engine-open")};
    for (const QString &d : dirs)
        args << WinePath(d);
    const wine::Run run = wine::Exe(kExe, args, dirs.first());
    EXPECT_EQ(run.code, 0) << run.err.constData();
    return QString::fromUtf8(run.out).remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
}

// The four fields as the generator names them.
const QStringList kFields = {QStringLiteral("表白的话"), QStringLiteral("献花之后的话"), QStringLiteral("结束语"),
                             QStringLiteral("爱心内部语")};

ShowTexts Texts(const QString &confession)
{
    ShowTexts t;
    t.confession = confession;
    t.closing = QStringLiteral("永远");
    t.heartWords = QStringLiteral("心");
    t.afterFlowers = QStringLiteral("花");
    return t;
}

void SaveOnLinux(const QString &folder, const ShowTexts &texts)
{
    amor::GeneratorContext context(folder);
    ASSERT_TRUE(context.store().open());
    ASSERT_TRUE(context.store().saveTexts(texts));
}

ShowTexts OpenOnLinux(const QString &folder)
{
    amor::GeneratorContext context(folder);
    EXPECT_TRUE(context.store().open());
    return context.store().storedTexts();
}

TEST(Win32Store, CommitsOfTheEngineOpenOnTheOtherPlatform)
{
    QTemporaryDir dir;
    // Created and committed on Windows, opened by the Linux generator.
    const QString fromWindows = QStringLiteral("窗口里写的话❤");
    const wine::Run created = wine::Exe(kExe,
                                        {QStringLiteral("engine-commit"), WinePath(dir.path()), QStringLiteral("-1"),
                                         Assign(kFields[0], fromWindows), Assign(kFields[1], QStringLiteral("花")),
                                         Assign(kFields[2], QStringLiteral("再见")), Assign(kFields[3], QStringLiteral("心"))},
                                        dir.path());
    ASSERT_EQ(created.code, 0) << created.err.constData();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), kStoreFiles);
    ShowTexts back = OpenOnLinux(dir.path());
    EXPECT_EQ(back.confession, fromWindows);
    EXPECT_EQ(back.closing, QStringLiteral("再见"));

    // Committed by the Linux generator, opened by the engine on Windows.
    SaveOnLinux(dir.path(), Texts(QStringLiteral("我爱你 ❤ 😀")));
    const QStringList lines = EngineOpen({dir.path()});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].toUtf8().startsWith("ok ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].toUtf8().contains(kFields[0].toUtf8().toHex() + '=' + Gb(QStringLiteral("我爱你 ❤ 😀")).toHex()))
        << lines[0].toStdString();

    // Changed on Windows again (open, set, commit), read back on Linux.
    const wine::Run changed = wine::Exe(kExe,
                                        {QStringLiteral("engine-commit"), WinePath(dir.path()), QStringLiteral("-1"),
                                         Assign(kFields[2], QStringLiteral("明天见"))},
                                        dir.path());
    ASSERT_EQ(changed.code, 0) << changed.err.constData();
    back = OpenOnLinux(dir.path());
    EXPECT_EQ(back.confession, QStringLiteral("我爱你 ❤ 😀"));
    EXPECT_EQ(back.closing, QStringLiteral("明天见"));
}

struct Damage {
    const char *name;
    std::function<void(const QString &folder, const QString &other, const QString &earlier)> apply;
};

void FlipByte(const QString &path, qsizetype at)
{
    QByteArray b = wine::ReadAll(path);
    if (at < 0)
        at += b.size();
    b[at] = char(b[at] ^ 0x01);
    WriteAll(path, b);
}
Damage FlipIn(const char *name, const char *file, qsizetype at)
{
    return {name, [file, at](const QString &f, auto, auto) { FlipByte(In(f, file), at); }};
}
void MoveAwayAndLink(const QString &path, const QString &keepIn)
{
    const QString moved = QDir(keepIn).filePath(QFileInfo(path).fileName() + QStringLiteral(".moved"));
    ASSERT_TRUE(QFile::rename(path, moved));
    ASSERT_EQ(::symlink(QFile::encodeName(moved).constData(), QFile::encodeName(path).constData()), 0);
}

// Stores that the Linux generator refuses as damaged: the engine on Windows refuses
// every one too, and leaves the files as they were.
TEST(Win32Store, TheEngineRefusesDamagedStoresAndLeavesThem)
{
    QTemporaryDir root;
    const QString good = In(root.path(), "good"), other = In(root.path(), "other"), earlier = In(root.path(), "earlier"),
                  kept = In(root.path(), "kept");
    for (const QString &d : {good, other, earlier, kept})
        ASSERT_TRUE(QDir().mkpath(d));
    SaveOnLinux(earlier, Texts(QStringLiteral("早先")));
    CopyOver(In(earlier, "bak.qy"), In(good, "bak.qy"));
    CopyOver(In(earlier, "bak.EDT"), In(good, "bak.EDT"));
    SaveOnLinux(good, Texts(QStringLiteral("现在")));
    SaveOnLinux(other, Texts(QStringLiteral("别人")));

    const QList<Damage> damages = {
        {"main zero bytes", [](const QString &f, auto, auto) { WriteAll(In(f, "bak.qy"), {}); }},
        {"main one byte short", [](const QString &f, auto, auto) { WriteAll(In(f, "bak.qy"), wine::ReadAll(In(f, "bak.qy")).chopped(1)); }},
        {"main header only", [](const QString &f, auto, auto) { WriteAll(In(f, "bak.qy"), wine::ReadAll(In(f, "bak.qy")).left(88)); }},
        {"main 2 MiB", [](const QString &f, auto, auto) { WriteAll(In(f, "bak.qy"), QByteArray(2 << 20, 'a')); }},
        {"companion one byte short", [](const QString &f, auto, auto) { WriteAll(In(f, "bak.EDT"), wine::ReadAll(In(f, "bak.EDT")).chopped(1)); }},
        {"companion missing", [](const QString &f, auto, auto) { QFile::remove(In(f, "bak.EDT")); }},
        {"main is a folder", [](const QString &f, auto, auto) { QFile::remove(In(f, "bak.qy")); QDir(f).mkdir(QStringLiteral("bak.qy")); }},
        {"main is a link to its own moved file", [&](const QString &f, auto, auto) { MoveAwayAndLink(In(f, "bak.qy"), kept); }},
        {"companion is a link to its own moved file", [&](const QString &f, auto, auto) { MoveAwayAndLink(In(f, "bak.EDT"), kept); }},
        FlipIn("main key limits flipped", "bak.qy", 12),
        FlipIn("main salt flipped", "bak.qy", 25),
        FlipIn("main sealed catalog flipped", "bak.qy", 100),
        FlipIn("main tag flipped", "bak.qy", -1),
        FlipIn("companion pair id flipped", "bak.EDT", 20),
        FlipIn("companion sealed values flipped", "bak.EDT", 80),
        {"companion from another store", [](const QString &f, const QString &o, auto) { CopyOver(In(o, "bak.EDT"), In(f, "bak.EDT")); }},
        {"main from an earlier save", [](const QString &f, auto, const QString &e) { CopyOver(In(e, "bak.qy"), In(f, "bak.qy")); }},
        {"files swapped", [](const QString &f, auto, auto) {
             const QByteArray m = wine::ReadAll(In(f, "bak.qy"));
             CopyOver(In(f, "bak.EDT"), In(f, "bak.qy"));
             WriteAll(In(f, "bak.EDT"), m);
         }},
    };
    QStringList dirs;
    QList<QMap<QString, QByteArray>> before;
    for (qsizetype i = 0; i < damages.size(); ++i) {
        const QString d = In(root.path(), QByteArray("case" + QByteArray::number(i)).constData());
        ASSERT_TRUE(QDir().mkpath(d));
        CopyOver(In(good, "bak.qy"), In(d, "bak.qy"));
        CopyOver(In(good, "bak.EDT"), In(d, "bak.EDT"));
        damages[i].apply(d, other, earlier);
        dirs << d;
        before << Snapshot(d);
    }
    const QStringList lines = EngineOpen(dirs);
    ASSERT_EQ(lines.size(), damages.size()) << QString(lines.join(u'|')).toStdString();
    for (qsizetype i = 0; i < damages.size(); ++i) {
        EXPECT_EQ(lines[i], QStringLiteral("fail Damaged")) << damages[i].name;
        EXPECT_EQ(Snapshot(dirs[i]), before[i]) << damages[i].name;
    }
    // The undamaged store opens.
    EXPECT_TRUE(EngineOpen({good}).value(0).startsWith(QStringLiteral("ok ")));
}

// A commit on Windows cut short at every point (the process ends there, as in a
// crash): the next open, on Windows or by the Linux generator, finds the old texts
// until the new pair is whole on disk and the new ones from then on, and leaves
// no stray file.
TEST(Win32Store, ACommitCutShortAnywhereLeavesTheOldOrTheNewTexts)
{
    QTemporaryDir root;
    const QString oldText = QStringLiteral("旧的话"), newText = QStringLiteral("新的话");
    QStringList windowsDirs, linuxDirs;
    for (int step = 0; step < amor::db::kCommitStepCount; ++step) {
        for (const char *side : {"w", "l"}) {
            const QString d = In(root.path(), QByteArray(side + QByteArray::number(step)).constData());
            ASSERT_TRUE(QDir().mkpath(d));
            SaveOnLinux(d, Texts(oldText));
            const wine::Run cut = wine::Exe(kExe,
                                            {QStringLiteral("engine-commit"), WinePath(d), QString::number(step),
                                             Assign(kFields[0], newText)},
                                            d);
            EXPECT_EQ(cut.code, 3) << step << cut.err.constData();
            (side[0] == 'w' ? windowsDirs : linuxDirs) << d;
        }
    }
    const QStringList lines = EngineOpen(windowsDirs);
    ASSERT_EQ(lines.size(), amor::db::kCommitStepCount);
    for (int step = 0; step < amor::db::kCommitStepCount; ++step) {
        const bool isNew = amor::db::CommitStep(step) >= amor::db::CommitStep::MainWritten;
        EXPECT_TRUE(lines[step].toUtf8().contains(kFields[0].toUtf8().toHex() + '=' + Gb(isNew ? newText : oldText).toHex()))
            << "Windows, step " << step << ": " << lines[step].toStdString();
        EXPECT_EQ(QDir(windowsDirs[step]).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  kStoreFiles)
            << step;
        EXPECT_EQ(OpenOnLinux(linuxDirs[step]).confession, isNew ? newText : oldText) << "Linux, step " << step;
        EXPECT_EQ(QDir(linuxDirs[step]).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  kStoreFiles)
            << step;
    }
}

// Real kills: a Windows process committing one value after another is ended by
// TerminateProcess at moments spread over its commits. Every open after a kill
// finds a whole store whose value never goes back, and the Linux generator's
// engine opens the last one.
TEST(Win32Store, KilledWhileCommittingTheStoreStaysWhole)
{
    QTemporaryDir dir;
    const wine::Run run = wine::Exe(kExe, {QStringLiteral("kills"), WinePath(dir.path()), QStringLiteral("24")},
                                    dir.path());
    ASSERT_EQ(run.code, 0) << run.out.constData() << run.err.constData();
    const QList<QByteArray> words = run.out.trimmed().split(' ');
    ASSERT_EQ(words.size(), 3) << run.out.constData();
    EXPECT_EQ(words[0], "ok");
    const qlonglong last = words[2].toLongLong();
    EXPECT_GT(last, 0) << "no commit was ever whole before a kill";

    auto lock = amor::db::FolderLock::tryAcquire(dir.path());
    ASSERT_TRUE(lock);
    auto opened = amor::db::Database::open(In(dir.path(), "bak.qy"), Gb(QStringLiteral("松风明月")), **lock);
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->value(0, QStringLiteral("n")).toLongLong(), last);
}

TEST(Win32Store, TheFolderLockHoldsAgainstASecondLockAndAnotherProcess)
{
    QTemporaryDir dir;
    const wine::Run run = wine::Exe(kExe, {QStringLiteral("lock"), WinePath(dir.path())}, dir.path());
    ASSERT_EQ(run.code, 0) << run.out.constData() << run.err.constData();
    EXPECT_EQ(QByteArray(run.out).replace("\r\n", "\n"), "here busy\nother busy\nafter free\n");
    // Nothing but the lock's own file was made.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".amorbox.lock")});
}

// The atomic writer and the bounded reader built for Windows, on what Wine shows
// of Unix entries: a link at the name is replaced (its target keeps its bytes), a
// folder is refused and left, a link is not read through.
TEST(Win32Store, TheIoModuleNeitherWritesNorReadsThroughALink)
{
    QTemporaryDir dir;
    const QString target = In(dir.path(), "target"), link = In(dir.path(), "link"), folder = In(dir.path(), "folder");
    WriteAll(target, "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    auto run = [&](const QStringList &args) {
        const wine::Run r = wine::Exe(kExe, args, dir.path());
        EXPECT_EQ(r.code, 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    };
    EXPECT_EQ(run({QStringLiteral("read"), WinePath(target), QStringLiteral("10")}), QStringLiteral("ok 6b656570"));
    EXPECT_EQ(run({QStringLiteral("read"), WinePath(target), QStringLiteral("3")}), QStringLiteral("too large"));
    EXPECT_EQ(run({QStringLiteral("read"), WinePath(link), QStringLiteral("10")}), QStringLiteral("not a regular file"));
    EXPECT_EQ(run({QStringLiteral("read"), WinePath(folder), QStringLiteral("10")}), QStringLiteral("not a regular file"));
    EXPECT_EQ(run({QStringLiteral("read"), WinePath(In(dir.path(), "none")), QStringLiteral("10")}), QStringLiteral("not found"));

    EXPECT_EQ(run({QStringLiteral("write"), WinePath(folder), QStringLiteral("x")}), QStringLiteral("not a regular file"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(run({QStringLiteral("write"), WinePath(link), QStringLiteral("新的")}), QStringLiteral("ok"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(wine::ReadAll(link), QStringLiteral("新的").toUtf8());
    EXPECT_EQ(wine::ReadAll(target), "keep");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("folder"), QStringLiteral("link"), QStringLiteral("target")}));
}

} // namespace
