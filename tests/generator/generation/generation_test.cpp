// SPDX-License-Identifier: GPL-3.0-or-later
// Generation end to end through the built programs, and the pieces it relies on.
#include "contentblock.h"
#include "generation.h"
#include "placeholder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace amor;
using namespace Qt::StringLiterals;

namespace {

// AMOR_BIN_DIR comes from the build; every process run and every comparison against a built show
// image reads from this folder.
const QString kBin = QStringLiteral(AMOR_BIN_DIR);

// code keeps -1 unless the process exits normally, so a crash can never pass as exit code 0 or 1.
struct ProcessRun {
    int code = -1;
    QByteArray out, err;
};

// Runs the amorbox command-line program with args and waits up to 60 seconds; a fileSizeLimit of
// -1 leaves the child's limits unchanged.
ProcessRun Amorbox(const QStringList &args, qint64 fileSizeLimit = -1)
{
    QProcess p;
    if (fileSizeLimit >= 0) {
        // Simulates a full disk: writes beyond the limit fail.
        p.setChildProcessModifier([fileSizeLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are equal, so the child cannot raise its own soft limit back.
            rlimit lim{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        });
    }
    p.start(kBin + u"/amorbox"_s, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// A missing or unreadable file reads as an empty array, so a file that is absent compares unequal
// to real content rather than aborting the test.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString WriteTexts(const QTemporaryDir &dir, const QByteArray &json, const QString &name = u"texts.json"_s)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(json);
    return path;
}

const QByteArray kTexts = R"({"confession":"第一行\n第二行 亅億\n\n最后","closing":"爱你的阿明\r\n","heartWords":"","afterFlowers":"😀 emoji | bar"})";

// The show for each computer: Windows by default, Linux on request.
struct TargetCase {
    // Extra arguments appended to the generate command; empty means the default target.
    QStringList option;
    // File name of the built show that the written program is compared with, byte for byte outside
    // the block.
    QString show;
};
void PrintTo(const TargetCase &c, std::ostream *os) { *os << c.show.toStdString(); }

class GenerateTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(GenerateTargetTest, WritesAPatchedCopyThatInspectReadsBack)
{
    QTemporaryDir dir;
    const QString texts = WriteTexts(dir, kTexts);
    const QStringList generate = QStringList{u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, texts}
                                 + GetParam().option;
    const ProcessRun first = Amorbox(generate);
    ASSERT_EQ(first.code, 0) << first.err.constData();
    const QString out = dir.filePath(u"amor.exe"_s);
    // stdout holds the absolute path of the written program; trimmed() drops the trailing newline.
    EXPECT_EQ(first.out.trimmed(), QFileInfo(out).absoluteFilePath().toUtf8());
    const QByteArray written = ReadAll(out);
    const QByteArray show = ReadAll(kBin + u"/"_s + GetParam().show);
    // The program is a patched copy of the show: its size never changes, only bytes inside the
    // block window do.
    ASSERT_EQ(written.size(), show.size());
    EXPECT_TRUE(QFileInfo(out).permissions().testFlag(QFileDevice::ExeOwner));
    EXPECT_TRUE(QFileInfo(out).permissions().testFlag(QFileDevice::ExeOther));

    // Every differing byte lies inside the one block window.
    qsizetype firstDiff = -1, lastDiff = -1;
    for (qsizetype i = 0; i < show.size(); ++i) {
        if (show[i] != written[i]) {
            if (firstDiff < 0)
                firstDiff = i;
            lastDiff = i;
        }
    }
    // The built show still contains the placeholder, which marks where the block window starts;
    // all differences must lie in [at, at + kBlockSize).
    const qsizetype at = show.indexOf(PlaceholderBytes());
    ASSERT_GE(at, 0);
    EXPECT_GE(firstDiff, at);
    EXPECT_LT(lastDiff, at + kBlockSize);
    // The byte just past the window is zero in the written copy, so the block's data cannot run
    // into what follows it.
    EXPECT_EQ(written[at + kBlockSize], '\0');

    // An unknown target writes nothing.
    const ProcessRun unknown = Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, texts, u"--target"_s, u"beos"_s});
    // An unknown target fails with exit code 1 and leaves the amor.exe from the first run as it
    // was.
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains("unknown target")) << unknown.err.constData();
    EXPECT_EQ(ReadAll(out), written);

    // A second generation is byte-identical.
    ASSERT_EQ(Amorbox(generate).code, 0);
    EXPECT_EQ(ReadAll(out), written);

    // inspect reads the texts back out of the written program and prints them as one JSON object.
    const ProcessRun inspect = Amorbox({u"inspect"_s, out});
    ASSERT_EQ(inspect.code, 0) << inspect.err.constData();
    const QJsonObject obj = QJsonDocument::fromJson(inspect.out).object();
    EXPECT_EQ(obj.value(u"confession"_s).toString(), u"第一行\n第二行 亅億\n\n最后"_s);
    EXPECT_EQ(obj.value(u"closing"_s).toString(), u"爱你的阿明"_s);
    EXPECT_EQ(obj.value(u"heartWords"_s).toString(), u""_s);
    // A "|" typed by the user becomes a line break in the show.
    EXPECT_EQ(obj.value(u"afterFlowers"_s).toString(), u"😀 emoji \n bar"_s);

    // The show as built, or any other file, is not a written program.
    EXPECT_EQ(Amorbox({u"inspect"_s, kBin + u"/"_s + GetParam().show}).code, 1);
    EXPECT_EQ(Amorbox({u"inspect"_s, texts}).code, 1);
}

// The default and an explicit windows target both compare against amor-show.exe; all three write a
// file named amor.exe.
INSTANTIATE_TEST_SUITE_P(Targets, GenerateTargetTest,
                         ::testing::Values(TargetCase{{}, u"amor-show.exe"_s},
                                           TargetCase{{u"--target"_s, u"windows"_s}, u"amor-show.exe"_s},
                                           TargetCase{{u"--target"_s, u"linux"_s}, u"amor-show-linux"_s}));

// A character no carried font holds is named on stderr with its text; the program is
// written all the same. Emoji and characters of the general standard table are drawn.
TEST(GenerateProgramTest, WarnsAboutCharactersTheShowCannotDrawAndStillWrites)
{
    QTemporaryDir dir;
    // Every character here, including the ZWJ emoji sequence and names outside GB2312, is expected
    // to be drawable, so stderr must be empty.
    const QString drawable = WriteTexts(
        dir, R"({"confession":"我爱你🌹💕😘\n堃 玥 喆 𬌗","closing":"永远爱你的喆 ❤️‍🔥","heartWords":"🥰","afterFlowers":"🌸🎁🌙⭐"})",
        u"drawable.json"_s);
    ProcessRun run = Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, drawable});
    ASSERT_EQ(run.code, 0) << run.err.constData();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();

    // closing repeats 𠀀 and also holds 𪛖 and a rose; the escaped surrogate pair in afterFlowers
    // decodes to U+2B740: (0xD86D − 0xD800) << 10 = 0x1B400, plus 0xDF40 − 0xDC00 = 0x340, plus
    // 0x10000.
    const QString rare = WriteTexts(
        dir, R"({"confession":"我爱你","closing":"永远爱你的𠀀 🌹 𪛖𠀀","heartWords":"","afterFlowers":"花\ud86d\udf40"})",
        u"rare.json"_s);
    QFile::remove(dir.filePath(u"amor.exe"_s));
    run = Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, rare});
    ASSERT_EQ(run.code, 0) << run.err.constData();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(u"amor.exe"_s)));
    const QStringList lines = QString::fromUtf8(run.err).split(u'\n', Qt::SkipEmptyParts);
    // One warning line for each text that holds undrawable characters, in order; 𠀀 is listed once,
    // before 𪛖, and the drawable rose (U+1F339) is not named at all.
    ASSERT_EQ(lines.size(), 2) << run.err.constData();
    EXPECT_TRUE(lines[0].contains(u"warning"_s) && lines[0].contains(u"closing"_s)
                && lines[0].contains(u"𠀀 (U+20000) 𪛖 (U+2A6D6)"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(u"afterFlowers"_s) && lines[1].contains(u"U+2B740"_s)) << lines[1].toStdString();
    EXPECT_FALSE(run.err.contains("1F339"));
}

TEST(GenerateProgramTest, FourEmptyTextsGiveAFullSizeProgram)
{
    QTemporaryDir dir;
    const QString texts = WriteTexts(dir, R"({"confession":"","closing":"","heartWords":"","afterFlowers":""})");
    ASSERT_EQ(Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, texts}).code, 0);
    const ProcessRun inspect = Amorbox({u"inspect"_s, dir.filePath(u"amor.exe"_s)});
    ASSERT_EQ(inspect.code, 0);
    const QJsonObject obj = QJsonDocument::fromJson(inspect.out).object();
    // The object always has exactly the four keys, here all with empty values.
    EXPECT_EQ(obj.size(), 4);
    for (const QString &key : obj.keys())
        EXPECT_EQ(obj.value(key).toString(), QString());
}

struct FailureCase {
    const char *name;
    QByteArray json; // texts to use (empty: valid default texts)
    QString folder;  // relative to the temp dir; "" = the temp dir itself
    QString message; // part of the message expected on stderr
};
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class GenerateFailureTest : public testing::TestWithParam<FailureCase> {};

// Every failure must exit with 1, print one line that holds the expected part, and leave the
// temporary folder's listing exactly as it was before the run.
TEST_P(GenerateFailureTest, ExitsOneAndWritesNothing)
{
    const FailureCase &c = GetParam();
    QTemporaryDir dir;
    // The texts subfolder and the empty a-file exist before the snapshot, so they are part of both
    // listings and only new entries show as differences.
    QDir(dir.path()).mkdir(u"texts"_s);
    QFile(dir.filePath(u"a-file"_s)).open(QIODevice::WriteOnly);
    const QString texts = WriteTexts(dir, c.json.isEmpty() ? kTexts : c.json, u"texts/t.json"_s);
    const QString folder = c.folder.isEmpty() ? dir.path() : dir.filePath(c.folder);
    // Hidden entries are listed too, so a dot-named temporary file left behind would make the two
    // listings differ.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const ProcessRun run = Amorbox({u"generate"_s, u"--out"_s, folder, u"--texts"_s, texts});
    EXPECT_EQ(run.code, 1);
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
    // Exactly one newline means the error is a single line.
    EXPECT_EQ(err.count(u'\n'), 1) << "one line on stderr";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

// Text errors name the text by its Chinese label: closing 结束语, heartWords 爱心内部语, confession 表白的话
// and afterFlowers 献花之后的话; the over-long case uses 2001 x characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenerateFailureTest,
    testing::Values(
        FailureCase{"missing folder", {}, u"gone"_s, u"does not exist"_s},
        FailureCase{"folder is a file", {}, u"a-file"_s, u"not a folder"_s},
        FailureCase{"bad json", "{\"confession\":", {}, u"not valid JSON"_s},
        FailureCase{"missing key", R"({"confession":"","closing":"","heartWords":""})", {}, u"afterFlowers"_s},
        FailureCase{"text too long names the text",
                    "{\"confession\":\"\",\"closing\":\"" + QByteArray(2001, 'x')
                        + "\",\"heartWords\":\"\",\"afterFlowers\":\"\"}",
                    {}, u"结束语"_s},
        FailureCase{"field separator in a text",
                    R"({"confession":"","closing":"","heartWords":"a&*&@#b","afterFlowers":""})", {}, u"爱心内部语"_s},
        FailureCase{"marker word in a text",
                    R"({"confession":"amorqiyuan","closing":"","heartWords":"","afterFlowers":""})", {}, u"表白的话"_s},
        FailureCase{"zero character names the text",
                    R"({"confession":"","closing":"","heartWords":"","afterFlowers":"a\u0000b"})", {},
                    u"\"献花之后的话\" contains the character U+0000"_s},
        FailureCase{"half a character names the text",
                    R"({"confession":"\udc00","closing":"","heartWords":"","afterFlowers":""})", {},
                    u"\"表白的话\" contains half of a character"_s}),
    [](const testing::TestParamInfo<FailureCase> &info) { return "case" + std::to_string(info.index); });

TEST(GenerateProgramTest, FullDiskLeavesNoPartialFileAndKeepsTheOldOne)
{
    QTemporaryDir dir;
    const QString texts = WriteTexts(dir, kTexts);
    const QString out = dir.filePath(u"amor.exe"_s);
    // No program yet: the failed write leaves nothing behind.
    ProcessRun run = Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, texts}, 1 << 20);
    EXPECT_EQ(run.code, 1);
    // The message says why (the system's reason), not Qt's "Unknown error".
    EXPECT_TRUE(run.err.contains("File too large")) << run.err.toStdString();
    // Hidden files are listed too, so a leftover temporary file would show up next to texts.json.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"texts.json"_s});
    // An existing program survives a failed write untouched.
    ASSERT_EQ(Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, texts}).code, 0);
    const QByteArray old = ReadAll(out);
    const QString other = WriteTexts(dir, R"({"confession":"x","closing":"","heartWords":"","afterFlowers":""})", u"o.json"_s);
    // The second failed write uses different texts, so keeping the old bytes cannot come from the
    // output happening to match.
    run = Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, other}, 1 << 20);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(ReadAll(out), old);
    // The three files are texts.json, o.json and the old amor.exe; no temporary file is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

struct LinkCase {
    const char *name;
    bool targetExists;
};
void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

class GenerateOverALink : public testing::TestWithParam<LinkCase> {};

// An "amor.exe" that is a link is replaced by the program; the file it points to
// is never written, created or made executable.
TEST_P(GenerateOverALink, ReplacesTheLinkNotItsTarget)
{
    // The texts and the victim live in a second folder, so the output folder holds only the link
    // before the run.
    QTemporaryDir dir, elsewhere;
    const QString texts = WriteTexts(elsewhere, kTexts);
    const QString victim = elsewhere.filePath(u"victim"_s);
    if (GetParam().targetExists) {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
        f.close();
        QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString out = dir.filePath(u"amor.exe"_s);
    // amor.exe is created as a symbolic link to victim, dangling when targetExists is false.
    ASSERT_TRUE(QFile::link(victim, out));

    const ProcessRun run = Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, texts});
    ASSERT_EQ(run.code, 0) << run.err.constData();
    EXPECT_FALSE(QFileInfo(out).isSymLink());
    // The regular file that replaced the link has the size of the default carried image.
    EXPECT_EQ(ReadAll(out).size(), CarriedShowImage().size());
    if (GetParam().targetExists) {
        EXPECT_EQ(ReadAll(victim), "precious");
        EXPECT_FALSE(QFileInfo(victim).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
    } else {
        EXPECT_FALSE(QFileInfo::exists(victim));
    }
    // QDir::System is included so that a broken link would still be listed; only amor.exe may be
    // present.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{u"amor.exe"_s});
}

INSTANTIATE_TEST_SUITE_P(Links, GenerateOverALink,
                         testing::Values(LinkCase{"link to a file", true}, LinkCase{"dangling link", false}));

TEST(GenerateShowTest, RefusesWithoutWritingAndPumpsWhileFilling)
{
    QTemporaryDir dir;
    int pumps = 0;
    const QString folder = dir.path() + u"/"_s;
    // The folder callback supplies the folder with its trailing separator; the pump callback must
    // be called more than once while the block is filled.
    const auto r = GenerateShow(ShowTexts{u"a"_s, {}, {}, {}}, [&] { return folder; }, [&] { ++pumps; });
    ASSERT_TRUE(r) << r.error().english.toStdString();
    EXPECT_GT(pumps, 1);
    EXPECT_EQ(*r, folder + u"amor.exe"_s);

    // 3000 copies of U+7231 are refused, and the missing folder x is not created by the refusal.
    const QString huge(3000, QChar(0x7231));
    EXPECT_FALSE(GenerateShow(ShowTexts{huge, {}, {}, {}}, [&] { return dir.path() + u"/x/"_s; }));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u"/x"_s));
    // The folder is read after the block is built: a folder that vanished fails.
    EXPECT_FALSE(GenerateShow(ShowTexts{}, [&] { return dir.path() + u"/vanished/"_s; }));
}

// Each way of not writing tells its own code (a missing folder is not a full
// disk), the command line's English line and the windows' Chinese reason.
TEST(GenerateShowTest, TellsWhyByCode)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"taken"_s);
    // A folder named amor.exe already sits where the program would go, which gives NotRegular.
    QDir(dir.filePath(u"taken"_s)).mkdir(u"amor.exe"_s);
    QFile(dir.filePath(u"a-file"_s)).open(QIODevice::WriteOnly);
    const struct {
        const char *name;
        ShowTexts texts;
        QString folder; // relative to dir, with its separator
        QString target;
        gen::GenerateError code;
        QString english; // part of the English line
        QString chinese;
    } cases[] = {
        {"a text", ShowTexts{{}, {}, u"a&*&@#b"_s, {}}, u"/"_s, {}, gen::GenerateError::TextBlockMarker,
         u"\"爱心内部语\" contains"_s, u"爱心内部语中不能含有"_s},
        {"no carried program", ShowTexts{}, u"/"_s, u"nosuch"_s, gen::GenerateError::NoImage,
         u"no show program for the system \"nosuch\""_s, u"nosuch"_s},
        {"no folder", ShowTexts{}, QString(), {}, gen::GenerateError::NoFolder, u"no folder to save into"_s,
         u"没有选择保存路径"_s},
        {"vanished folder", ShowTexts{}, u"/vanished/"_s, {}, gen::GenerateError::FolderMissing, u"cannot write"_s,
         u"保存路径不存在"_s},
        {"below a file", ShowTexts{}, u"/a-file/"_s, {}, gen::GenerateError::FolderMissing, u"cannot write"_s,
         u"保存路径不存在"_s},
        {"a folder in the way", ShowTexts{}, u"/taken/"_s, {}, gen::GenerateError::NotRegular,
         u"is a folder, not a regular file"_s, u"不是普通文件"_s},
    };
    for (const auto &c : cases) {
        // An empty entry yields a null folder, which gives NoFolder rather than FolderMissing.
        const QString folder = c.folder.isEmpty() ? QString() : dir.path() + c.folder;
        // No pump callback is passed; c.target is empty except for the unknown-target case.
        const auto r = GenerateShow(c.texts, [&] { return folder; }, {}, c.target);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().code, c.code) << c.name;
        EXPECT_TRUE(r.error().english.contains(c.english)) << c.name << ": " << r.error().english.toStdString();
        EXPECT_TRUE(r.error().chinese.contains(c.chinese)) << c.name << ": " << r.error().chinese.toStdString();
    }
}

// A writer killed midway leaves its temporary file; the next write of that name
// removes it, but no other name's and none still fresh (perhaps being written).
TEST(GenerateShowTest, RemovesWhatAKilledWriteOfTheSameNameLeft)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        bool old, removed;
    } entries[] = {{".amor.exe.AbC123", true, true},
                   {".amor.exe.XyZ789", false, false},
                   {".still.png.AbC123", true, false},
                   {".amor.exe.AbC123.part", true, false}};
    // Access and modification times are both set 60 seconds in the past, which makes an entry old.
    const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    for (const auto &e : entries) {
        QFile f(dir.filePath(QString::fromLatin1(e.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        if (e.old)
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(f.fileName()).constData(), past, 0), 0);
    }
    // Only the old entry named after amor.exe plus a suffix is removed; the fresh one of the same
    // form, the other name and the .part entry all stay.
    ASSERT_TRUE(GenerateShow(ShowTexts{u"a"_s, {}, {}, {}}, [&] { return dir.path() + u"/"_s; }));
    for (const auto &e : entries)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QString::fromLatin1(e.name))), !e.removed) << e.name;
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(u"amor.exe"_s)));
}

TEST(CorrectFolderTextTest, AppendsTheSeparatorOnlyToExistingNames)
{
    QTemporaryDir dir;
    QFile(dir.filePath(u"f"_s)).open(QIODevice::WriteOnly);
    // An existing folder gets a trailing "/" and one that already has it is unchanged; an existing
    // file also gets one, while a missing name and the empty string stay as they are.
    EXPECT_EQ(CorrectFolderText(dir.path()), dir.path() + u"/"_s);
    EXPECT_EQ(CorrectFolderText(dir.path() + u"/"_s), dir.path() + u"/"_s);
    EXPECT_EQ(CorrectFolderText(dir.filePath(u"f"_s)), dir.filePath(u"f/"_s)); // a file: the write then fails
    EXPECT_EQ(CorrectFolderText(dir.filePath(u"abc"_s)), dir.filePath(u"abc"_s));
    EXPECT_EQ(CorrectFolderText(u""_s), u""_s);
}

TEST(CarriedImageTest, HoldsThePlaceholderOnceAndEqualsTheBuiltImage)
{
    EXPECT_EQ(DefaultTarget(), u"windows"_s);
    EXPECT_EQ(CarriedTargets(), (QStringList{u"windows"_s, u"linux"_s}));
    for (const QString &target : CarriedTargets())
        EXPECT_GE(PlaceholderOffset(target), 0) << target.toStdString();
    // The default image is byte-for-byte the built Windows show.
    EXPECT_EQ(CarriedShowImage(), ReadAll(kBin + u"/amor-show.exe"_s));
    EXPECT_EQ(CarriedShowImage(u"windows"_s), CarriedShowImage());
    EXPECT_EQ(CarriedShowImage(u"linux"_s), ReadAll(kBin + u"/amor-show-linux"_s));
    // An unknown target gives an empty image rather than the default.
    EXPECT_TRUE(CarriedShowImage(u"beos"_s).isEmpty());
}

// A "|" in a text is a line break for the show. `generate`, `texts --set` and
// `texts` say so on stderr; `texts` still gives the text back as saved, and
// `inspect` prints the lines the show shows.
TEST(GenerateProgramTest, EveryCommandTellsThatABarStartsANewLineInTheShow)
{
    QTemporaryDir dir, store;
    // Only confession and afterFlowers hold bars, so exactly two warning lines are expected, in
    // that order.
    const QString texts = WriteTexts(dir, R"({"confession":"前|后","closing":"","heartWords":"没有","afterFlowers":"a|b|"})");
    const auto warned = [](const QByteArray &err) {
        const QStringList lines = QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts);
        return lines.size() == 2 && lines[0].contains(u"warning: \"|\" in confession (表白的话) starts a new line"_s)
               && lines[1].contains(u"\"|\" in afterFlowers (献花之后的话)"_s);
    };
    const ProcessRun generate = Amorbox({u"generate"_s, u"--out"_s, dir.path(), u"--texts"_s, texts});
    ASSERT_EQ(generate.code, 0) << generate.err.constData();
    EXPECT_TRUE(warned(generate.err)) << generate.err.constData();

    const ProcessRun set = Amorbox({u"texts"_s, u"--folder"_s, store.path(), u"--set"_s, texts});
    ASSERT_EQ(set.code, 0) << set.err.constData();
    EXPECT_TRUE(warned(set.err)) << set.err.constData();
    const ProcessRun saved = Amorbox({u"texts"_s, u"--folder"_s, store.path()});
    ASSERT_EQ(saved.code, 0) << saved.err.constData();
    EXPECT_TRUE(warned(saved.err)) << saved.err.constData();
    // The stored text keeps its bar; only the show replaces it with a line break.
    EXPECT_EQ(QJsonDocument::fromJson(saved.out).object().value(u"confession"_s).toString(), u"前|后"_s);

    const ProcessRun inspect = Amorbox({u"inspect"_s, dir.filePath(u"amor.exe"_s)});
    ASSERT_EQ(inspect.code, 0) << inspect.err.constData();
    const QJsonObject shown = QJsonDocument::fromJson(inspect.out).object();
    // inspect shows the text after each bar is replaced by a line break.
    EXPECT_EQ(shown.value(u"confession"_s).toString(), u"前\n后"_s);
    EXPECT_EQ(shown.value(u"afterFlowers"_s).toString(), u"a\nb\n"_s); // and an empty third line
}

// A scratch folder is private to its maker and goes with it, all it holds included.
TEST(ScratchFolderTest, IsPrivateAndRemovedWithItsContents)
{
    QString path;
    {
        ScratchFolder scratch;
        ASSERT_TRUE(scratch.isValid());
        path = scratch.path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(u"Amorbox-"_s));
        // Neither group nor others may read or write the folder.
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
        ASSERT_TRUE(QDir(path).mkpath(u"warm-up/deeper"_s));
        QFile f(scratch.filePath(u"amor"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // In use while it exists, however old: never taken for a killed generator's folder.
        const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        // The folder is aged 60 seconds, so only the in-use check can keep it.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, 0), 0);
        // The predicate matches just this folder's name; a count of 0 means it was kept while the
        // scratch object still exists.
        EXPECT_EQ(RemoveAbandoned(QFileInfo(path).absolutePath(), [&](const QString &n) { return n == QFileInfo(path).fileName(); }, true), 0);
    }
    // Leaving the scope removes the folder and the file and subfolders written into it.
    EXPECT_FALSE(QFileInfo::exists(path));
}

struct AbandonedCase {
    const char *name;
    const char *entry;
    bool old;     // untouched for a minute
    bool locked;  // held by a live process (here: this one)
    bool link;    // a link of that name, to a file elsewhere
    bool foreign; // owned by another user (needs root to plant)
    bool removed;
};
void PrintTo(const AbandonedCase &c, std::ostream *os) { *os << c.name; }

class RemoveAbandonedTest : public testing::TestWithParam<AbandonedCase> {};

// Only what a killed process of ours left is removed: never an entry in use, a
// fresh one, a link (nor what it points to), another user's, or another name.
TEST_P(RemoveAbandonedTest, RemovesOnlyWhatNobodyUses)
{
    const AbandonedCase &c = GetParam();
    QTemporaryDir dir, elsewhere;
    const QString path = dir.filePath(QString::fromLatin1(c.entry));
    const QString pointed = elsewhere.filePath(u"precious"_s);
    {
        QFile f(c.link ? pointed : path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    if (c.link)
        ASSERT_TRUE(QFile::link(pointed, path));
    // lchown changes the entry itself, not a link target; without root it fails and the case is
    // skipped rather than failed.
    if (c.foreign && ::lchown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "planting another user's file needs root";
    if (c.old) {
        const timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        // AT_SYMLINK_NOFOLLOW ages the link itself, leaving the target's times untouched.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), past, AT_SYMLINK_NOFOLLOW), 0);
    }
    std::optional<InUseLock> lock;
    if (c.locked) {
        // Holding an InUseLock on the entry marks it as in use by this live process.
        lock.emplace(path);
        ASSERT_TRUE(lock->isValid());
    }
    // Matches dot-names ending in .part, so the last case, "v.mp4", never matches.
    const auto isPart = [](const QString &name) { return name.startsWith(u'.') && name.endsWith(u".part"_s); };
    // The return value counts removed entries: 1 for the single removable case, otherwise 0.
    EXPECT_EQ(RemoveAbandoned(dir.path(), isPart, false), c.removed ? 1 : 0);
    // isSymLink also counts a link itself as still present, since exists() looks through the link
    // to its target.
    EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !c.removed);
    if (c.link)
        EXPECT_EQ(ReadAll(pointed), "data");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, RemoveAbandonedTest,
    testing::Values(AbandonedCase{"left by a killed export", ".v.mp4.AbC123.part", true, false, false, false, true},
                    AbandonedCase{"still being written", ".v.mp4.AbC123.part", true, true, false, false, false},
                    AbandonedCase{"just made", ".v.mp4.AbC123.part", false, false, false, false, false},
                    AbandonedCase{"a link", ".v.mp4.AbC123.part", true, false, true, false, false},
                    AbandonedCase{"another user's", ".v.mp4.AbC123.part", true, false, false, true, false},
                    AbandonedCase{"another name", "v.mp4", true, false, false, false, false}),
    [](const testing::TestParamInfo<AbandonedCase> &info) { return "case" + std::to_string(info.index); });

} // namespace
