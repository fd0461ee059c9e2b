// The settings store as the generator uses it: first run, saving and reading back,
// damaged stores, interrupted saves, a second generator, the default texts, the
// `texts` command and where an installed generator keeps its store.
#include "settingsstore.h"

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

#include <cstdlib>

#include <grp.h>
#include <unistd.h>
#include <iostream>

using namespace amor;
using namespace Qt::StringLiterals;

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Snapshot = QMap<QString, QByteArray>;

// Every file of a folder with its bytes.
Snapshot TakeSnapshot(const QString &folder)
{
    Snapshot s;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(dir.filePath(name));
        s.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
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

struct Notice {
    int kind;
    QString title, text;
    bool operator==(const Notice &) const = default;
};
void PrintTo(const Notice &n, std::ostream *os)
{
    *os << n.kind << " " << n.title.toStdString() << " " << n.text.toStdString();
}
void PrintTo(const ShowTexts &t, std::ostream *os)
{
    *os << "{" << t.confession.toStdString() << " | " << t.closing.toStdString() << " | "
        << t.heartWords.toStdString() << " | " << t.afterFlowers.toStdString() << "}";
}

const ShowTexts kTextsA{u"第一行\r\n\r\n第三行\r\n"_s, u"结束"_s, QString(), u"花 🌹 & <b>x</b>"_s};
const ShowTexts kTextsB{u"另一段\r\n话"_s, u"再见\r\n"_s, u"心"_s, u"\r\n"_s};

// Runs the store against a temporary folder in virtual time, recording notices
// and exits instead of ending the test program.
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
        db::SetCommitHook({});
        store().reset();
        store().setNoticeHook({});
        store().setExitHook({});
        SetCurrentScheduler(nullptr);
    }
    static SettingsStore &store() { return SettingsStore::instance(); }
    // A fresh start of the generator on the same folder.
    void restart()
    {
        store().reset();
        store().setFolder(dir_.path());
        store().setNoticeHook([this](int kind, const QString &title, const QString &text) {
            notices_.append({kind, title, text});
        });
        store().setExitHook([this](int code) { exits_.append(code); });
        notices_.clear();
        exits_.clear();
    }
    bool openAndLoad()
    {
        if (!store().EnsureOpen())
            return false;
        store().LoadTexts();
        return true;
    }
    QString file(const char *name) const { return dir_.filePath(QLatin1String(name)); }
    QString mainFile() const { return file(kStoreMainFileName); }
    QString companionFile() const { return file(kStoreCompanionFileName); }
    QStringList filesInFolder() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;
    std::unique_ptr<VirtualScheduler> clock_;
    QList<Notice> notices_;
    QList<int> exits_;
};

TEST_F(StoreTest, FirstRunCreatesBothFilesWithTheDefaultsAfterTheWait)
{
    ASSERT_TRUE(openAndLoad());
    EXPECT_TRUE(notices_.isEmpty());
    EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
    EXPECT_EQ(store().currentTexts(), DefaultTexts());
    EXPECT_GE(clock_->nowMs(), 2000);
    // Already open: the second call returns at once.
    const qint64 before = clock_->nowMs();
    EXPECT_TRUE(store().EnsureOpen());
    EXPECT_EQ(clock_->nowMs(), before);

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
    ASSERT_TRUE(store().SaveTexts(kTextsA));
    EXPECT_EQ(store().currentTexts(), kTextsA);
    EXPECT_EQ(filesInFolder().size(), 2);

    restart();
    const qint64 start = clock_->nowMs();
    ASSERT_TRUE(openAndLoad());
    EXPECT_GE(clock_->nowMs() - start, 2000); // the wait also when the files exist
    EXPECT_EQ(store().currentTexts(), kTextsA);
    EXPECT_EQ(store().storedTexts(), kTextsA);

    // Deleting both files brings the defaults back.
    restart();
    QFile::remove(mainFile());
    QFile::remove(companionFile());
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(store().currentTexts(), DefaultTexts());
}

TEST_F(StoreTest, AValueReadsUpToItsFirstZeroByteAndABlankRecordAsEmptyTexts)
{
    {
        auto lock = db::FolderLock::tryAcquire(dir_.path());
        auto database = db::Database::create(mainFile(), {u"表白的话"_s, u"献花之后的话"_s, u"结束语"_s, u"爱心内部语"_s},
                                             *lock);
        database->setPassword(StorePassword());
        ASSERT_TRUE(database->commit()); // no record at all
    }
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(store().currentTexts(), ShowTexts{}); // a blank record was appended
    {
        store().reset();
        auto lock = db::FolderLock::tryAcquire(dir_.path());
        db::OpenStatus st;
        auto database = db::Database::open(mainFile(), StorePassword(), *lock, &st);
        ASSERT_TRUE(database);
        ASSERT_EQ(database->recordCount(), 1);
        database->setValue(0, u"结束语"_s, EncodeText(u"再见"_s) + QByteArray("\0tail", 5));
        ASSERT_TRUE(database->commit());
    }
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(store().currentTexts().closing, u"再见"_s);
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

TEST_P(DamagedStore, GivesTheDamagedFileNoticeAndLeavesTheFilesAsTheyWere)
{
    // The store under test, an earlier copy of it, and another store in its own folder.
    ASSERT_TRUE(openAndLoad());
    QTemporaryDir earlier, other;
    CopyOver(mainFile(), In(earlier.path(), "bak.qy"));
    CopyOver(companionFile(), In(earlier.path(), "bak.EDT"));
    ASSERT_TRUE(store().SaveTexts(kTextsA));
    {
        auto lock = db::FolderLock::tryAcquire(other.path());
        auto database = db::Database::create(In(other.path(), "bak.qy"), {u"表白的话"_s, u"献花之后的话"_s, u"结束语"_s, u"爱心内部语"_s},
                                             *lock);
        database->setPassword(StorePassword());
        database->appendRecord();
        ASSERT_TRUE(database->commit());
    }
    restart();
    GetParam().apply(dir_.path(), other.path(), earlier.path());
    const Snapshot before = TakeSnapshot(dir_.path());

    EXPECT_FALSE(store().EnsureOpen());
    EXPECT_FALSE(store().isOpen());
    EXPECT_EQ(notices_, (QList<Notice>{{2, u"错误:"_s, u"程序运行目录下以bak开头的文件已损坏,请将其删除所有以bak开头后再运行本程序"_s}}));
    EXPECT_EQ(exits_, QList<int>{0});
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);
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
                   auto lock = db::FolderLock::tryAcquire(f);
                   auto database = db::Database::create(In(f, "bak.qy"), {u"表白的话"_s}, *lock);
                   database->setPassword(EncodeText(u"松风明日"_s));
                   database->appendRecord();
                   ASSERT_TRUE(database->commit());
               }},
        Damage{"store without a password", [](const QString &f, auto, auto) {
                   QFile::remove(In(f, "bak.qy"));
                   auto lock = db::FolderLock::tryAcquire(f);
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
    ASSERT_TRUE(store().SaveTexts(kTextsA));
    db::SetCommitHook([stopAt](db::CommitStep step) { return step != stopAt; });
    EXPECT_FALSE(store().SaveTexts(kTextsB));
    db::SetCommitHook({});

    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(store().currentTexts(), stopAt < db::CommitStep::MainWritten ? kTextsA : kTextsB);
    EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
    ASSERT_TRUE(store().SaveTexts(kTextsB));
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(store().currentTexts(), kTextsB);
}

// The same for the very first save, which creates the store.
TEST_P(InterruptedSave, OfTheNewStoreLeavesNoStoreOrAWholeOne)
{
    const auto stopAt = db::CommitStep(GetParam());
    db::SetCommitHook([stopAt](db::CommitStep step) { return step != stopAt; });
    store().EnsureOpen(); // may give up: this run has "crashed"
    db::SetCommitHook({});

    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_TRUE(notices_.isEmpty());
    EXPECT_EQ(store().currentTexts(), DefaultTexts());
    EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
}

INSTANTIATE_TEST_SUITE_P(Steps, InterruptedSave, ::testing::Range(0, db::kCommitStepCount));

// --- Child processes --------------------------------------------------------------
// The test program runs itself as a second generator: SettingsChild.Run does what
// AMOR_SETTINGS_CHILD asks on the folder AMOR_SETTINGS_DIR, and nothing otherwise.

TEST(SettingsChild, Run)
{
    const QByteArray mode = qgetenv("AMOR_SETTINGS_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "only run as a child process";
    SettingsStore &s = SettingsStore::instance();
    s.setFolder(QString::fromLocal8Bit(qgetenv("AMOR_SETTINGS_DIR")));
    s.setOpenWaitMs(0);
    if (!s.EnsureOpen())
        std::_Exit(3);
    std::cout << "ready" << std::endl;
    if (mode == "hold") {
        std::string line;
        std::getline(std::cin, line); // until the parent closes our input
    } else if (mode == "save") {
        for (int i = 0;; ++i)
            s.SaveTexts(i % 2 ? kTextsA : kTextsB);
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
    ASSERT_TRUE(store().SaveTexts(kTextsA));
    store().reset();

    QProcess first;
    ASSERT_NO_FATAL_FAILURE(startChild(first, "hold"));
    const Snapshot before = TakeSnapshot(dir_.path());
    restart();
    EXPECT_FALSE(store().ClaimFolder()); // at start-up, before any window
    EXPECT_EQ(notices_, (QList<Notice>{{1, AlreadyRunningTitle(), AlreadyRunningText()}}));
    EXPECT_EQ(exits_, QList<int>{0});
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);
    EXPECT_FALSE(store().SaveTexts(kTextsB)); // not open: nothing written
    EXPECT_EQ(TakeSnapshot(dir_.path()), before);

    first.closeWriteChannel();
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(store().currentTexts(), kTextsA);
}

TEST_F(StoreTest, ASecondGeneratorInAnEmptyFolderCreatesNothing)
{
    auto held = db::FolderLock::tryAcquire(dir_.path());
    ASSERT_TRUE(held);
    EXPECT_FALSE(store().EnsureOpen());
    EXPECT_EQ(notices_.size(), 1);
    EXPECT_EQ(notices_.value(0).kind, 1);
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
        const ShowTexts got = store().currentTexts();
        EXPECT_TRUE(got == kTextsA || got == kTextsB || got == DefaultTexts()) << "round " << round;
        EXPECT_EQ(filesInFolder(), (QStringList{u"bak.EDT"_s, u"bak.qy"_s}));
        store().reset();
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
    EXPECT_EQ(CheckTextsForStore(DefaultTexts()), QString());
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
    EXPECT_EQ(CheckTextsForStore(GetParam().texts), GetParam().message);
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
        CheckCase{"marker word", {u"amorqiyuan"_s, {}, {}, {}}, u"表白的话中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存"_s}));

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
    store().reset(); // the command chooses its folder itself
    EXPECT_EQ(store().folder(), QCoreApplication::applicationDirPath()); // writable: the program's own
    QString out;
    ASSERT_EQ(run({u"--folder"_s, dir_.path()}, &out), 0);
    EXPECT_TRUE(out.contains(u"\"closing\": \"你愿意让我成为第一幸福的人吗?\\n我会用"_s)) << out.toStdString();
    EXPECT_FALSE(out.contains(u"\\r"_s));

    const QByteArray good = R"({"confession":"一\n\n二\n","closing":"c","heartWords":"","afterFlowers":"花"})";
    ASSERT_EQ(run({u"texts"_s, u"--set"_s, jsonFile(good)}), 0);
    restart();
    ASSERT_TRUE(openAndLoad());
    EXPECT_EQ(store().currentTexts(), (ShowTexts{u"一\r\n\r\n二\r\n"_s, u"c"_s, QString(), u"花"_s}));
    store().reset();

    const Snapshot saved = TakeSnapshot(dir_.path());
    const QByteArray tooLong = "{\"confession\":\"ok\",\"closing\":\"" + QByteArray(2001, 'x')
                               + "\",\"heartWords\":\"" + QByteArray(2001, 'x') + "\",\"afterFlowers\":\"\"}";
    for (const QByteArray &bad : {tooLong, QByteArray(R"({"confession":"x&*&@#y","closing":"","heartWords":"","afterFlowers":""})"),
                                  QByteArray(R"({"confession":"x"})"), QByteArray("not json")}) {
        restart();
        EXPECT_EQ(run({u"--folder"_s, dir_.path(), u"--set"_s, jsonFile(bad)}), 1) << bad.left(40).toStdString();
    }
    EXPECT_EQ(run({u"--set"_s, inputs_.filePath(u"missing.json"_s)}), 1);
    EXPECT_EQ(run({u"--bogus"_s}), 1);
    EXPECT_EQ(run({u"--folder"_s, dir_.filePath(u"nowhere"_s)}), 1);
    EXPECT_EQ(TakeSnapshot(dir_.path()), saved);
    EXPECT_TRUE(exits_.isEmpty()); // the command reports, it does not end the program
}

TEST_F(TextsCommand, ADamagedStoreFailsTheCommand)
{
    WriteFile(mainFile(), QByteArray());
    store().reset();
    EXPECT_EQ(run({u"--folder"_s, dir_.path()}), 1);
    EXPECT_EQ(notices_.size(), 1);
    EXPECT_TRUE(exits_.isEmpty());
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

} // namespace
