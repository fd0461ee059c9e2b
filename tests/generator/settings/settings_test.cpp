// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store as the generator uses it: first run, saving and reading back,
// damaged stores, interrupted saves, a second generator, the default texts, the
// `texts` command and where an installed generator keeps its store.
#include "textscommand.h"
#include "context.h"
#include "settingsstore.h"
#include "textcheck.h"

#include "db/database.h"
#include "placeholder.h"
#include "qtclock.h"
#include "scheduler.h"
#include "textcodec.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <future>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>

using namespace amor;
using namespace Qt::StringLiterals;

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Snapshot = QMap<QString, QByteArray>;

// Every entry of a folder with its bytes (a link with its target, anything else
// that is not a regular file by its kind; neither is opened).
Snapshot TakeSnapshot(const QString &folder)
{
    Snapshot s;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QFileInfo info(dir.filePath(name));
        struct stat st {};
        if (info.isSymLink()) {
            s.insert(name, "<link to " + QFile::encodeName(info.symLinkTarget()) + ">");
        } else if (lstat(QFile::encodeName(info.filePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            s.insert(name, "<not a file>");
        } else {
            QFile f(info.filePath());
            s.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
    }
    return s;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void PrintTo(StoreProblem p, std::ostream *os) { *os << "StoreProblem " << int(p); }
void PrintTo(const ShowTexts &t, std::ostream *os)
{
    *os << "{" << t.confession.toStdString() << " | " << t.closing.toStdString() << " | "
        << t.heartWords.toStdString() << " | " << t.afterFlowers.toStdString() << "}";
}

const ShowTexts kTextsA{u"第一行\r\n\r\n第三行\r\n"_s, u"结束"_s, QString(), u"花 🌹 & <b>x</b>"_s};
const ShowTexts kTextsB{u"另一段\r\n话"_s, u"再见\r\n"_s, u"心"_s, u"\r\n"_s};

// Runs the store of a fresh context against a temporary folder.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        clock_ = MakeVirtualScheduler();
        SetCurrentScheduler(clock_.get());
        restart();
    }
    void TearDown() override
    {
        context_.reset();
        SetCurrentScheduler(nullptr);
    }
    SettingsStore &store() { return context_->store(); }
    GeneratorContext &context() { return *context_; }
    // A fresh start of the generator on the same folder.
    void restart()
    {
        context_.reset();
        context_ = std::make_unique<GeneratorContext>(dir_.path());
    }
    bool openAndLoad()
    {
        if (!store().open())
            return false;
        context().loadTexts();
        return true;
    }
    // The problem an open reports (it must not open).
    StoreProblem openProblem()
    {
        const auto opened = store().open();
        EXPECT_FALSE(opened);
        return opened ? StoreProblem::Damaged : opened.error();
    }
    QString file(const char *name) const { return dir_.filePath(QLatin1String(name)); }
    QString mainFile() const { return file(kStoreMainFileName); }
    QString companionFile() const { return file(kStoreCompanionFileName); }
    QStringList filesInFolder() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;
    std::unique_ptr<VirtualScheduler> clock_;
    std::unique_ptr<GeneratorContext> context_;
};

std::unique_ptr<db::FolderLock> Lock(const QString &folder)
{
    auto lock = db::FolderLock::tryAcquire(folder);
    EXPECT_TRUE(lock);
    return lock ? std::move(*lock) : nullptr;
}

TEST_F(StoreTest, FirstRunCreatesBothFilesWithTheDefaults)
{
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
    EXPECT_EQ(context().currentTexts(), DefaultTexts());
    // The store itself never waits (the windows do, see their tests).
    EXPECT_EQ(clock_->nowMs(), 0);
    EXPECT_TRUE(store().open()); // already open

    // Neither file shows any default line in the clear (codec bytes or UTF-8).
    const QByteArray bytes = ReadFile(mainFile()) + ReadFile(companionFile());
    const ShowTexts &d = DefaultTexts();
    for (const QString &text : {d.confession, d.closing, d.heartWords, d.afterFlowers})
        for (const QString &line : text.split(u"\r\n"_s))
            if (line.size() >= 3) {
                EXPECT_FALSE(bytes.contains(EncodeText(line))) << line.toStdString();
                EXPECT_FALSE(bytes.contains(line.toUtf8())) << line.toStdString();
            }
}

TEST_F(StoreTest, SavedTextsComeBackAfterARestartWithTheirLineBreaks)
{
    ASSERT_TRUE(openAndLoad());
    ASSERT_TRUE(context().saveTexts(kTextsA));
    EXPECT_EQ(context().currentTexts(), kTextsA);
    EXPECT_EQ(filesInFolder().size(), 2);

    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), kTextsA);
    EXPECT_EQ(store().storedTexts(), kTextsA);

    // Deleting both files brings the defaults back.
    restart();
    QFile::remove(mainFile());
    QFile::remove(companionFile());
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), DefaultTexts());
}

TEST_F(StoreTest, AValueReadsUpToItsFirstZeroByteAndABlankRecordAsEmptyTexts)
{
    {
        auto lock = Lock(dir_.path());
        auto database = db::Database::create(mainFile(), {u"表白的话"_s, u"献花之后的话"_s, u"结束语"_s, u"爱心内部语"_s},
                                             *lock);
        database->setPassword(StorePassword());
        ASSERT_TRUE(database->commit()); // no record at all
    }
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), ShowTexts{}); // a blank record was appended
    {
        context_.reset();
        auto lock = Lock(dir_.path());
        auto opened = db::Database::open(mainFile(), StorePassword(), *lock);
        ASSERT_TRUE(opened);
        auto &database = *opened;
        ASSERT_EQ(database->recordCount(), 1);
        database->setValue(0, u"结束语"_s, EncodeText(u"再见"_s) + QByteArray("\0tail", 5));
        ASSERT_TRUE(database->commit());
    }
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts().closing, u"再见"_s);
}

// --- Damaged stores ---------------------------------------------------------------

struct Damage {
    const char *name;
    std::function<void(const QString &folder, const QString &otherStore, const QString &earlierStore)> apply;
};
void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

void Truncate(const QString &path, qsizetype keep)
{
    WriteFile(path, ReadFile(path).left(keep));
}
void FlipByte(const QString &path, qsizetype at)
{
    QByteArray b = ReadFile(path);
    if (at < 0)
        at += b.size();
    ASSERT_TRUE(at >= 0 && at < b.size());
    b[at] = char(b[at] ^ 0x01);
    WriteFile(path, b);
}
QString In(const QString &folder, const char *name) { return QDir(folder).filePath(QLatin1String(name)); }
void CopyOver(const QString &from, const QString &to) { WriteFile(to, ReadFile(from)); }

Damage FlipIn(const char *name, const char *file, qsizetype at)
{
    return {name, [file, at](const QString &f, const QString &, const QString &) { FlipByte(In(f, file), at); }};
}

class DamagedStore : public StoreTest, public ::testing::WithParamInterface<Damage> {};

void MakeFifo(const QString &path)
{
    QFile::remove(path);
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}
void MakeLink(const QString &target, const QString &path)
{
    QFile::remove(path);
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// Moves a file into a folder of its own (kept) and leaves a link to it in its place.
void MoveAwayAndLink(const QString &path)
{
    QTemporaryDir keep;
    keep.setAutoRemove(false);
    const QString moved = QDir(keep.path()).filePath(QFileInfo(path).fileName());
    ASSERT_TRUE(QFile::rename(path, moved));
    MakeLink(moved, path);
}

// Opens the store, failing the test (instead of hanging it) when the open waits
// on a FIFO: after a while every FIFO in the folder gets a writer, which lets a
// blocked reader go.
StoreProblem OpenWithoutHanging(SettingsStore &store, const QString &folder)
{
    auto pending = std::async(std::launch::async, [&store] {
        const auto opened = store.open();
        return opened ? std::optional<StoreProblem>() : std::optional<StoreProblem>(opened.error());
    });
    if (pending.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "opening the store blocked";
        for (const QString &name : QDir(folder).entryList(QDir::System | QDir::Hidden | QDir::Files)) {
            const int fd = ::open(QFile::encodeName(QDir(folder).filePath(name)).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }
    const std::optional<StoreProblem> problem = pending.get();
    EXPECT_TRUE(problem) << "the store opened";
    return problem.value_or(StoreProblem::Busy);
}

TEST_P(DamagedStore, ReportsItDamagedAndLeavesTheFilesAsTheyWere)
{
    // The store under test, an earlier copy of it, and another store in its own folder.
    ASSERT_TRUE(openAndLoad());
    QTemporaryDir earlier, other;
    CopyOver(mainFile(), In(earlier.path(), "bak.qy"));
    CopyOver(companionFile(), In(earlier.path(), "bak.EDT"));
    ASSERT_TRUE(context().saveTexts(kTextsA));
    {
        auto lock = Lock(other.path());
        auto database = db::Database::create(In(other.path(), "bak.qy"), {u"表白的话"_s, u"献花之后的话"_s, u"结束语"_s, u"爱心内部语"_s},
                                             *lock);
        database->setPassword(StorePassword());
        database->appendRecord();
        ASSERT_TRUE(database->commit());
    }
    restart();
    GetParam().apply(dir_.path(), other.path(), earlier.path());
    const Snapshot before = TakeSnapshot(dir_.path());

    EXPECT_EQ(OpenWithoutHanging(store(), dir_.path()), StoreProblem::Damaged);
    EXPECT_FALSE(store().isOpen());
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);
    // The folder is free again for whoever deals with the files.
    EXPECT_TRUE(Lock(dir_.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, DamagedStore,
    ::testing::Values(
        Damage{"main zero bytes", [](const QString &f, auto, auto) { Truncate(In(f, "bak.qy"), 0); }},
        Damage{"main one byte short", [](const QString &f, auto, auto) { Truncate(In(f, "bak.qy"), ReadFile(In(f, "bak.qy")).size() - 1); }},
        Damage{"main header only", [](const QString &f, auto, auto) { Truncate(In(f, "bak.qy"), 88); }},
        Damage{"main with a byte appended", [](const QString &f, auto, auto) { WriteFile(In(f, "bak.qy"), ReadFile(In(f, "bak.qy")) + "x"); }},
        Damage{"main 2 MiB", [](const QString &f, auto, auto) { WriteFile(In(f, "bak.qy"), QByteArray(2 << 20, 'a')); }},
        Damage{"companion zero bytes", [](const QString &f, auto, auto) { Truncate(In(f, "bak.EDT"), 0); }},
        Damage{"companion one byte short", [](const QString &f, auto, auto) { Truncate(In(f, "bak.EDT"), ReadFile(In(f, "bak.EDT")).size() - 1); }},
        Damage{"companion missing", [](const QString &f, auto, auto) { QFile::remove(In(f, "bak.EDT")); }},
        Damage{"main is a folder", [](const QString &f, auto, auto) { QFile::remove(In(f, "bak.qy")); QDir(f).mkdir(u"bak.qy"_s); }},
        // Anything but a regular file is refused at once, without being waited on or followed.
        Damage{"main is a FIFO", [](const QString &f, auto, auto) { MakeFifo(In(f, "bak.qy")); }},
        Damage{"companion is a FIFO", [](const QString &f, auto, auto) { MakeFifo(In(f, "bak.EDT")); }},
        Damage{"main is a link to its own moved file", [](const QString &f, auto, auto) { MoveAwayAndLink(In(f, "bak.qy")); }},
        Damage{"companion is a link to its own moved file", [](const QString &f, auto, auto) { MoveAwayAndLink(In(f, "bak.EDT")); }},
        FlipIn("main magic flipped", "bak.qy", 0),
        FlipIn("main key limits flipped", "bak.qy", 12),
        FlipIn("main salt flipped", "bak.qy", 25),
        FlipIn("main pair id flipped", "bak.qy", 40),
        FlipIn("main nonce flipped", "bak.qy", 70),
        FlipIn("main length flipped", "bak.qy", 84),
        FlipIn("main sealed catalog flipped", "bak.qy", 100),
        FlipIn("main tag flipped", "bak.qy", -1),
        FlipIn("companion magic flipped", "bak.EDT", 3),
        FlipIn("companion pair id flipped", "bak.EDT", 20),
        FlipIn("companion nonce flipped", "bak.EDT", 40),
        FlipIn("companion sealed values flipped", "bak.EDT", 80),
        FlipIn("companion tag flipped", "bak.EDT", -1),
        Damage{"companion from another store", [](const QString &f, const QString &o, auto) { CopyOver(In(o, "bak.EDT"), In(f, "bak.EDT")); }},
        Damage{"main from another store", [](const QString &f, const QString &o, auto) { CopyOver(In(o, "bak.qy"), In(f, "bak.qy")); }},
        Damage{"companion from an earlier save", [](const QString &f, auto, const QString &e) { CopyOver(In(e, "bak.EDT"), In(f, "bak.EDT")); }},
        Damage{"main from an earlier save", [](const QString &f, auto, const QString &e) { CopyOver(In(e, "bak.qy"), In(f, "bak.qy")); }},
        Damage{"files swapped", [](const QString &f, auto, auto) {
                   const QByteArray m = ReadFile(In(f, "bak.qy"));
                   CopyOver(In(f, "bak.EDT"), In(f, "bak.qy"));
                   WriteFile(In(f, "bak.EDT"), m);
               }},
        Damage{"store with another password", [](const QString &f, auto, auto) {
                   QFile::remove(In(f, "bak.qy"));
                   QFile::remove(In(f, "bak.EDT"));
                   auto lock = Lock(f);
                   auto database = db::Database::create(In(f, "bak.qy"), {u"表白的话"_s}, *lock);
                   database->setPassword(EncodeText(u"松风明日"_s));
                   database->appendRecord();
                   ASSERT_TRUE(database->commit());
               }},
        Damage{"store without a password", [](const QString &f, auto, auto) {
                   QFile::remove(In(f, "bak.qy"));
                   auto lock = Lock(f);
                   auto database = db::Database::create(In(f, "bak.qy"), {u"表白的话"_s}, *lock);
                   database->appendRecord();
                   ASSERT_TRUE(database->commit());
               }}));

// --- Interrupted saves ---------------------------------------------------------------

class InterruptedSave : public StoreTest, public ::testing::WithParamInterface<int> {};

// Every point of a save, stopped as a crash would stop it: the next start opens
// the store with the old texts until the new pair is whole on disk, with the new
// ones from then on, and leaves no stray file.
TEST_P(InterruptedSave, LeavesTheOldOrTheNewTexts)
{
    const auto stopAt = db::CommitStep(GetParam());
    ASSERT_TRUE(openAndLoad());
    ASSERT_TRUE(context().saveTexts(kTextsA));
    context().seams().commit = [stopAt](db::CommitStep step) { return step != stopAt; };
    EXPECT_FALSE(context().saveTexts(kTextsB));

    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), stopAt < db::CommitStep::MainWritten ? kTextsA : kTextsB);
    EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
    ASSERT_TRUE(context().saveTexts(kTextsB));
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), kTextsB);
}

// The same for the very first save, which creates the store.
TEST_P(InterruptedSave, OfTheNewStoreLeavesNoStoreOrAWholeOne)
{
    const auto stopAt = db::CommitStep(GetParam());
    context().seams().commit = [stopAt](db::CommitStep step) { return step != stopAt; };
    (void)store().open(); // may fail: this run has "crashed"

    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), DefaultTexts());
    EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedSave, ::testing::Range(0, db::kCommitStepCount));

// --- Things planted at the store's names -------------------------------------------

struct Planted {
    const char *name;
    const char *at;       // the name something is planted at
    enum What { LinkToVictim, DanglingLink, Fifo } what;
    bool whileOpen;       // planted while the generator runs (else before it starts)
};
void PrintTo(const Planted &p, std::ostream *os) { *os << p.name; }

class PlantedAtAPendingName : public StoreTest, public ::testing::WithParamInterface<Planted> {};

// Whatever stands at a save's pending names is neither written through nor
// waited on: a link's target stays as it was (or absent), and the save ends with
// two regular files holding the new texts.
TEST_P(PlantedAtAPendingName, IsNeverWrittenThroughOrWaitedOn)
{
    const Planted &p = GetParam();
    ASSERT_TRUE(openAndLoad());
    ASSERT_TRUE(context().saveTexts(kTextsA));
    context_.reset();

    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(u"victim"_s);
    if (p.what == Planted::LinkToVictim)
        WriteFile(victim, "precious");
    const QString at = file(p.at);
    auto plant = [&] {
        if (p.what == Planted::Fifo)
            MakeFifo(at);
        else
            MakeLink(victim, at);
    };
    if (!p.whileOpen)
        plant();
    restart();
    auto opening = std::async(std::launch::async, [this] { return openAndLoad(); });
    if (opening.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "opening the store blocked";
        const int fd = ::open(QFile::encodeName(at).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    ASSERT_TRUE(opening.get());
    EXPECT_EQ(context().currentTexts(), kTextsA);
    if (p.whileOpen)
        plant();
    EXPECT_TRUE(context().saveTexts(kTextsB));

    if (p.what == Planted::LinkToVictim)
        EXPECT_EQ(ReadFile(victim), "precious");
    else
        EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
    for (const QString &name : filesInFolder())
        EXPECT_FALSE(QFileInfo(file(name.toLatin1().constData())).isSymLink()) << name.toStdString();
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), kTextsB);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedAtAPendingName,
    ::testing::Values(Planted{"dangling link at the companion's pending name", "bak.EDT.new", Planted::DanglingLink, false},
                      Planted{"link to a file at the main file's pending name", "bak.qy.new", Planted::LinkToVictim, false},
                      Planted{"link to a file at the companion's pending name", "bak.EDT.new", Planted::LinkToVictim, false},
                      Planted{"FIFO at the main file's pending name", "bak.qy.new", Planted::Fifo, false},
                      Planted{"FIFO at the companion's pending name", "bak.EDT.new", Planted::Fifo, false},
                      Planted{"link planted while running, companion", "bak.EDT.new", Planted::LinkToVictim, true},
                      Planted{"link planted while running, main file", "bak.qy.new", Planted::LinkToVictim, true},
                      Planted{"dangling link planted while running", "bak.qy.new", Planted::DanglingLink, true}));

// A save whose last move reached the disk before the companion's: the new main
// file beside the old companion, the new companion still under its pending name.
// The next start finishes the save.
TEST_F(StoreTest, ANewMainFileBesideTheOldCompanionIsRecovered)
{
    ASSERT_TRUE(openAndLoad());
    ASSERT_TRUE(context().saveTexts(kTextsA));
    const QByteArray oldCompanion = ReadFile(companionFile());
    ASSERT_TRUE(context().saveTexts(kTextsB));
    context_.reset();
    WriteFile(file("bak.EDT.new"), ReadFile(companionFile()));
    WriteFile(companionFile(), oldCompanion);

    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), kTextsB);
    EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), kTextsB);
}

// The companion alone cannot be read: the store says so and leaves it alone
// instead of starting afresh over it.
TEST_F(StoreTest, ACompanionWithoutItsMainFileIsLeftAsItIs)
{
    ASSERT_TRUE(openAndLoad());
    ASSERT_TRUE(context().saveTexts(kTextsA));
    context_.reset();
    ASSERT_TRUE(QFile::remove(mainFile()));
    const Snapshot before = TakeSnapshot(dir_.path());

    restart();
    EXPECT_EQ(openProblem(), StoreProblem::CompanionOnly);
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);
    context_.reset();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunTextsCommand({u"--folder"_s, dir_.path()}), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("holds bak.EDT but no bak.qy"), std::string::npos) << err;
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);
}

// --- Child processes --------------------------------------------------------------
// The test program runs itself as a second generator: SettingsChild.Run does what
// AMOR_SETTINGS_CHILD asks on the folder AMOR_SETTINGS_DIR, and nothing otherwise.

TEST(SettingsChild, Run)
{
    const QByteArray mode = qgetenv("AMOR_SETTINGS_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "only run as a child process";
    GeneratorContext context(QString::fromLocal8Bit(qgetenv("AMOR_SETTINGS_DIR")));
    if (!context.store().open())
        std::_Exit(3);
    std::cout << "ready" << std::endl;
    if (mode == "hold") {
        std::string line;
        std::getline(std::cin, line); // until the parent closes our input
    } else if (mode == "save") {
        for (int i = 0;; ++i)
            (void)context.saveTexts(i % 2 ? kTextsA : kTextsB);
    }
    std::_Exit(0);
}

class ChildTest : public StoreTest {
protected:
    void startChild(QProcess &p, const char *mode)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"AMOR_SETTINGS_CHILD"_s, QString::fromLatin1(mode));
        env.insert(u"AMOR_SETTINGS_DIR"_s, dir_.path());
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=SettingsChild.Run"_s});
        ASSERT_TRUE(p.waitForStarted());
        // Test framework chatter comes first; the child's word is a line "ready".
        for (;;) {
            while (!p.canReadLine())
                ASSERT_TRUE(p.waitForReadyRead(30000)) << "child never became ready";
            if (p.readLine().trimmed() == "ready")
                return;
        }
    }
};

TEST_F(ChildTest, ASecondGeneratorSaysSoAndTouchesNothing)
{
    ASSERT_TRUE(openAndLoad());
    ASSERT_TRUE(context().saveTexts(kTextsA));
    context_.reset();

    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startChild(first, "hold"));
    const Snapshot before = TakeSnapshot(dir_.path());
    restart();
    const auto claimed = store().claimFolder(); // at start-up, before any window
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error(), StoreProblem::Busy);
    EXPECT_EQ(openProblem(), StoreProblem::Busy);
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);
    EXPECT_FALSE(context().saveTexts(kTextsB)); // not open: nothing written
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);

    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), kTextsA);
}

TEST_F(StoreTest, ASecondGeneratorInAnEmptyFolderCreatesNothing)
{
    auto held = Lock(dir_.path());
    ASSERT_TRUE(held);
    EXPECT_EQ(openProblem(), StoreProblem::Busy);
    EXPECT_TRUE(filesInFolder().isEmpty());
}

// A generator killed at a random instant while saving again and again.
TEST_F(ChildTest, KilledWhileSavingLeavesTheOldOrTheNewTexts)
{
    int interrupted = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess saver;
        ASSERT_NO_FATAL_FAILURE(startChild(saver, "save"));
        QThread::usleep(QRandomGenerator::global()->bounded(30000));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(30000));
        interrupted += filesInFolder().size() > 2;

        restart();
        ASSERT_TRUE(openAndLoad()) << "round " << round;
        const ShowTexts got = context().currentTexts();
        EXPECT_TRUE(got == kTextsA || got == kTextsB || got == DefaultTexts()) << "round " << round;
        EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
        context_.reset();
    }
    std::cout << "rounds killed in the middle of a save: " << interrupted << " of 12" << std::endl;
}

// --- The default texts ---------------------------------------------------------------

struct Shape {
    const char *key;
    QString ShowTexts::*member;
    int lines, bytes;
    QString first, last;
};
void PrintTo(const Shape &s, std::ostream *os) { *os << s.key; }

class DefaultShape : public ::testing::TestWithParam<Shape> {};

TEST_P(DefaultShape, HasItsLineCountByteLengthAndEnds)
{
    const Shape &s = GetParam();
    const QString text = DefaultTexts().*s.member;
    const QStringList lines = text.split(u"\r\n"_s);
    EXPECT_EQ(lines.size(), s.lines);
    EXPECT_EQ(EncodedSize(text), s.bytes);
    EXPECT_EQ(lines.first(), s.first);
    EXPECT_EQ(lines.last(), s.last);
    EXPECT_FALSE(text.endsWith(u"\n"_s));
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')));
        EXPECT_EQ(DecodeText(EncodeText(line)), line); // every character has its codec bytes
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DefaultShape,
    ::testing::Values(Shape{"confession", &ShowTexts::confession, 49, 939, u"我愿是黑夜里的一盏明灯"_s, u"最美丽的玫瑰花送给最美的你"_s},
                      Shape{"closing", &ShowTexts::closing, 8, 217, u"你愿意让我成为第一幸福的人吗?"_s, u"爱你的XXX"_s},
                      Shape{"heartWords", &ShowTexts::heartWords, 11, 216, u"牵你的手"_s,
                            u"但是我却要你给我回报——让我在有生之年把我的爱全部送给你！"_s},
                      Shape{"afterFlowers", &ShowTexts::afterFlowers, 8, 176, u"玫瑰花好看吗?O(∩_∩)O~"_s, u"就是这种感觉...."_s}));

TEST(DefaultTexts, ConfessionEndsWithTheNoteAndThePlaceholderLines)
{
    const QStringList lines = DefaultTexts().confession.split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 49);
    EXPECT_EQ(lines.mid(8, 4), (QStringList{u"七夕将临"_s, u"邀你共度，可行？"_s, u"呵呵"_s, u"XXX"_s}));
    EXPECT_EQ(lines.mid(11), PlaceholderLines());
    EXPECT_FALSE(CheckTexts(DefaultTexts()));
}

// --- Checks and the `texts` command ---------------------------------------------------

struct CheckCase {
    const char *name;
    ShowTexts texts;
    QString message; // empty: accepted
};
void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

class TextCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TextCheck, ReportsTheFirstFailingBoxInOrder)
{
    const auto fault = CheckTexts(GetParam().texts);
    EXPECT_EQ(fault ? ChineseMessage(*fault) : QString(), GetParam().message);
}

const QString k1000Chinese = QString(1000, QChar(0x7231)); // 爱 × 1000: 2,000 bytes
const QString k2000Ascii = QString(2000, QLatin1Char('a'));

INSTANTIATE_TEST_SUITE_P(
    Boxes, TextCheck,
    ::testing::Values(
        CheckCase{"2,000 bytes pass", {k1000Chinese, k2000Ascii, k1000Chinese, u"a\r\n"_s + QString(1997, u'b')}, {}},
        CheckCase{"1,001 characters fail", {k1000Chinese + u"爱"_s, {}, {}, {}}, u"表白的话过长,最大长度为1000个字"_s},
        CheckCase{"2,001 bytes fail", {{}, k2000Ascii + u"a"_s, {}, {}}, u"结束语过长,最大长度为1000个字"_s},
        CheckCase{"a four-byte character counts four", {{}, {}, QString(999, u'爱') + u"😀"_s, {}}, u"爱心内部语过长,最大长度为1000个字"_s},
        CheckCase{"after the flowers", {{}, {}, {}, k2000Ascii + u"!"_s}, u"献花之后的话过长,最大长度为1000个字"_s},
        CheckCase{"closing before heart words", {{}, k2000Ascii + u"!"_s, k2000Ascii + u"!"_s, {}}, u"结束语过长,最大长度为1000个字"_s},
        CheckCase{"heart words before after-flowers", {{}, {}, k2000Ascii + u"!"_s, k2000Ascii + u"!"_s}, u"爱心内部语过长,最大长度为1000个字"_s},
        CheckCase{"field separator", {{}, {}, {}, u"a&*&@#b"_s}, u"献花之后的话中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"_s},
        CheckCase{"marker word", {u"amorqiyuan"_s, {}, {}, {}}, u"表白的话中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"_s},
        // A zero would cut the text short; half a character has no bytes of its own.
        CheckCase{"zero character", {{}, u"a"_s + QChar(0) + u"b"_s, {}, {}}, u"结束语中含有空字符(U+0000),请删掉后再保存"_s},
        CheckCase{"lone high surrogate", {{}, {}, u"x"_s + QChar(0xd83d), {}}, u"爱心内部语中含有不完整的字符(单独的代理项),请删掉后再保存"_s},
        CheckCase{"lone low surrogate", {{}, {}, {}, QChar(0xde00) + u"x"_s}, u"献花之后的话中含有不完整的字符(单独的代理项),请删掉后再保存"_s},
        CheckCase{"reversed pair", {QString(QChar(0xde00)) + QChar(0xd83d), {}, {}, {}}, u"表白的话中含有不完整的字符(单独的代理项),请删掉后再保存"_s},
        CheckCase{"a whole pair passes", {u"😀"_s, {}, {}, {}}, {}}));

class TextsCommand : public StoreTest {
protected:
    int run(const QStringList &args, QString *out = nullptr)
    {
        ::testing::internal::CaptureStdout();
        const int code = RunTextsCommand(args);
        const std::string s = ::testing::internal::GetCapturedStdout();
        if (out)
            *out = QString::fromStdString(s);
        return code;
    }
    QString jsonFile(const QByteArray &json)
    {
        const QString path = inputs_.filePath(u"texts.json"_s);
        WriteFile(path, json);
        return path;
    }
    QTemporaryDir inputs_;
};

TEST_F(TextsCommand, PrintsSetsAndRefusesWithoutSaving)
{
    context_.reset(); // the command chooses its folder itself
    EXPECT_EQ(SettingsStore().folder(), QCoreApplication::applicationDirPath()); // writable: the program's own
    QString out;
    ASSERT_EQ(run({u"--folder"_s, dir_.path()}, &out), 0);
    EXPECT_TRUE(out.contains(u"\"closing\": \"你愿意让我成为第一幸福的人吗?\\n我会用"_s)) << out.toStdString();
    EXPECT_FALSE(out.contains(u"\\r"_s));

    const QByteArray good = R"({"confession":"一\n\n二\n","closing":"c","heartWords":"","afterFlowers":"花"})";
    ASSERT_EQ(run({u"texts"_s, u"--folder"_s, dir_.path(), u"--set"_s, jsonFile(good)}), 0);
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(context().currentTexts(), (ShowTexts{u"一\r\n\r\n二\r\n"_s, u"c"_s, QString(), u"花"_s}));
    context_.reset();

    const Snapshot saved = TakeSnapshot(dir_.path());
    const QByteArray tooLong = "{\"confession\":\"ok\",\"closing\":\"" + QByteArray(2001, 'x')
                               + "\",\"heartWords\":\"" + QByteArray(2001, 'x') + "\",\"afterFlowers\":\"\"}";
    const struct {
        QByteArray json;
        const char *message; // part of the one line on stderr
    } bad[] = {// In English like every command's messages; the length in bytes, the text's and the limit.
               {tooLong, "\"结束语\" is 2001 bytes long; at most 2000 bytes fit."},
               {R"({"confession":"x&*&@#y","closing":"","heartWords":"","afterFlowers":""})",
                "\"表白的话\" contains \"&*&@#\" or \"amorqiyuan\""},
               {R"({"confession":"","closing":"","heartWords":"a\u0000b","afterFlowers":""})",
                "\"爱心内部语\" contains the character U+0000"},
               {R"({"confession":"","closing":"\ud800","heartWords":"","afterFlowers":""})",
                "\"结束语\" contains half of a character"},
               {R"({"confession":"x"})", "missing key"},
               {"not json", "not valid JSON"}};
    for (const auto &b : bad) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run({u"--folder"_s, dir_.path(), u"--set"_s, jsonFile(b.json)}), 1) << b.json.left(40).toStdString();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(b.message), std::string::npos) << err;
        EXPECT_EQ(err.find("过长"), std::string::npos) << err;
    }
    EXPECT_EQ(run({u"--set"_s, inputs_.filePath(u"missing.json"_s)}), 1);
    EXPECT_EQ(run({u"--bogus"_s}), 1);
    EXPECT_EQ(run({u"--folder"_s, dir_.filePath(u"nowhere"_s)}), 1);
    EXPECT_EQ(TakeSnapshot(dir_.path()), saved); // the command reports, it does not end the program
}

TEST_F(TextsCommand, ADamagedStoreFailsTheCommand)
{
    WriteFile(mainFile(), QByteArray());
    context_.reset();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run({u"--folder"_s, dir_.path()}), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("are damaged"), std::string::npos) << err;
    EXPECT_EQ(ReadFile(mainFile()), QByteArray());
}

} // namespace

namespace {

// An installed generator (its folder not writable by the user) keeps its store in
// the user's data folder and writes nothing beside the program.
TEST(StoreFolder, AnInstalledGeneratorKeepsItsStoreInTheUsersDataFolder)
{
    QTemporaryDir programDir, home;
    const QString program = programDir.filePath(u"amorbox"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(AMOR_BIN_DIR) + u"/amorbox"_s, program));
    // root may write anywhere: it runs the program as "nobody", who may not.
    const bool asNobody = geteuid() == 0;
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(programDir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(home.path(), QFile::Permissions(0x7777));
    if (asNobody)
        ASSERT_EQ(chown(home.path().toLocal8Bit().constData(), 65534, 65534), 0);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    p.setProcessEnvironment(env);
    if (asNobody)
        p.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(99);
        });
    p.start(program, {u"texts"_s});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("\"confession\""));

    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"amorbox"_s});
    const QStringList stored = QDir(home.filePath(u"data/Amorbox/Amorbox"_s)).entryList(QDir::Files);
    EXPECT_TRUE(stored.contains(u"bak.qy"_s)) << stored.join(u' ').toStdString();
    EXPECT_TRUE(stored.contains(u"bak.EDT"_s)) << stored.join(u' ').toStdString();
    QFile::setPermissions(programDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Root may write into /usr/bin, but a packaged generator there must still keep its
// texts in the data folder (nothing left behind in /usr/bin when it is removed);
// a copy in any other folder stays portable.
TEST(StoreFolder, SystemProgramFoldersAreNeverThePortableStore)
{
    for (const char *dir : {"/usr/bin", "/usr/bin/", "/usr/local/bin", "/bin", "/usr/games"})
        EXPECT_TRUE(IsSystemProgramFolder(QString::fromLatin1(dir))) << dir;
    for (const char *dir : {"", "/usr", "/usr/bin/amorbox-portable", "/home/me/bin", "/tmp/usr/bin"})
        EXPECT_FALSE(IsSystemProgramFolder(QString::fromLatin1(dir))) << dir;
}

} // namespace

namespace {

// --- The command line on a store that does not open ----------------------------------

struct ProgramRun {
    int code = -1;
    QByteArray out, err;
};

// Runs a copy of the generator; as "nobody" when asked and the tests run as root
// (who may read anything, whatever the modes say).
ProgramRun RunAmorbox(const QString &program, const QStringList &args, bool asNobody = false)
{
    QProcess p;
    if (asNobody && geteuid() == 0)
        p.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(99);
        });
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// A copy of the generator in a folder of its own, where it keeps its store.
class CopiedGenerator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(programDir_.isValid() && outDir_.isValid());
        program_ = programDir_.filePath(u"amorbox"_s);
        ASSERT_TRUE(QFile::copy(QStringLiteral(AMOR_BIN_DIR) + u"/amorbox"_s, program_));
    }
    QString store(const char *name) const { return programDir_.filePath(QLatin1String(name)); }
    QTemporaryDir programDir_, outDir_;
    QString program_;
};

struct StoreCase {
    const char *name;
    std::function<void(const QString &folder, std::unique_ptr<db::FolderLock> *held)> prepare;
    const char *reason; // part of the one line on stderr
};
void PrintTo(const StoreCase &c, std::ostream *os) { *os << c.name; }

class GenerateWithSavedTexts : public CopiedGenerator, public ::testing::WithParamInterface<StoreCase> {};

// Without --texts, `generate` uses the saved texts; when they cannot be had it
// says why and fails, writing nothing.
TEST_P(GenerateWithSavedTexts, FailsWithTheReasonWhenTheStoreDoesNotOpen)
{
    std::unique_ptr<db::FolderLock> held;
    GetParam().prepare(programDir_.path(), &held);
    const Snapshot before = TakeSnapshot(programDir_.path());
    const ProgramRun run = RunAmorbox(program_, {u"generate"_s, u"--out"_s, outDir_.path()});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(GetParam().reason)) << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1) << "one line on stderr";
    EXPECT_TRUE(QDir(outDir_.path()).isEmpty());
    EXPECT_EQ(TakeSnapshot(programDir_.path()), before);
}

void SaveOnce(const QString &folder)
{
    GeneratorContext context(folder);
    ASSERT_TRUE(context.store().open());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, GenerateWithSavedTexts,
    ::testing::Values(
        StoreCase{"damaged", [](const QString &f, auto) { WriteFile(In(f, "bak.qy"), QByteArray()); }, "are damaged"},
        StoreCase{"another generator running",
                  [](const QString &f, std::unique_ptr<db::FolderLock> *held) { *held = Lock(f); },
                  "another Amorbox generator is running"},
        StoreCase{"companion alone",
                  [](const QString &f, auto) {
                      SaveOnce(f);
                      QFile::remove(In(f, "bak.qy"));
                  },
                  "holds bak.EDT but no bak.qy"}));

TEST_F(CopiedGenerator, GenerateWithTheSavedTextsWritesTheProgram)
{
    const ProgramRun run = RunAmorbox(program_, {u"generate"_s, u"--out"_s, outDir_.path()});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), QFile::encodeName(outDir_.filePath(u"amor.exe"_s)));
}

// A store that may not be read says so, instead of calling it damaged.
TEST(UnreadableStore, IsToldAsSuchNotAsDamaged)
{
    for (const bool folderClosed : {false, true}) {
        QTemporaryDir base;
        ASSERT_TRUE(base.isValid());
        QFile::setPermissions(base.path(), QFile::Permissions(0x7755));
        const QString folder = base.filePath(u"store"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        SaveOnce(folder);
        // Unreadable for "nobody" when running as root, for ourselves otherwise.
        const QFile::Permissions closed = geteuid() == 0 ? (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
                                                         : QFile::Permissions();
        if (folderClosed) {
            QFile::setPermissions(folder, closed);
        } else {
            QFile::setPermissions(folder, QFile::Permissions(0x7755));
            QFile::setPermissions(In(folder, "bak.qy"), closed & ~QFile::ExeOwner);
            QFile::setPermissions(In(folder, "bak.EDT"), closed & ~QFile::ExeOwner);
        }
        // "nobody" may not be able to enter the checkout (home folders are 0700): run a
        // copy from a folder everyone may enter.
        QTemporaryDir programDir;
        ASSERT_TRUE(programDir.isValid());
        const QString program = programDir.filePath(u"amorbox"_s);
        ASSERT_TRUE(QFile::copy(QStringLiteral(AMOR_BIN_DIR) + u"/amorbox"_s, program));
        QFile::setPermissions(program, QFile::Permissions(0x7555));
        QFile::setPermissions(programDir.path(), QFile::Permissions(0x7755));
        const ProgramRun run = RunAmorbox(program, {u"texts"_s, u"--folder"_s, folder}, true);
        QFile::setPermissions(folder, QFile::Permissions(0x7700));
        EXPECT_EQ(run.code, 1) << (folderClosed ? "folder" : "files");
        EXPECT_TRUE(run.err.contains("cannot be read: permission denied")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("damaged")) << run.err.toStdString();
    }
}

} // namespace
