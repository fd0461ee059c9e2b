// SPDX-License-Identifier: GPL-3.0-or-later
// Every command that writes a file (generate, preview, video), run as a program
// against every kind of entry that may already hold the output's name: a file or a
// link is replaced (the link's target never written), anything else is refused and
// left as it was. No run leaves anything beside the output or in the temporary
// folder, and an empty file name is refused rather than read as the default.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;

// Lists of names read as such in failure messages.
void PrintTo(const QStringList &names, std::ostream *os) { *os << '{' << names.join(u", ").toStdString() << '}'; }

namespace {

const QString kAmorbox = QStringLiteral(AMOR_BIN_DIR "/amorbox");
const QByteArray kTexts = R"({"confession":"第一行\n第二行","closing":"再见","heartWords":"爱你","afterFlowers":"花"})";

struct Outcome {
    int code = -1;
    QString err;
};

// Runs amorbox with its own home and temporary folder (and a runtime folder, which
// Qt would otherwise make in the temporary one).
Outcome Amorbox(const QStringList &args, const QString &home, const QString &tmp)
{
    static const QTemporaryDir runtime;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"TMPDIR"_s, tmp);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    env.remove(u"XDG_CONFIG_HOME"_s);
    env.remove(u"XDG_DESKTOP_DIR"_s);
    p.setProcessEnvironment(env);
    p.start(kAmorbox, args);
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return {-1, u"timed out"_s};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool HasFfmpeg() { return !QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty(); }

// A command that writes a file: its output's name in folder and its arguments.
struct Command {
    const char *name;
    const char *output;
    QStringList (*args)(const QString &out, const QString &folder, const QString &texts);
    bool needsFfmpeg;
};

const Command kCommands[] = {
    {"generate", "amor.exe",
     [](const QString &, const QString &folder, const QString &texts) {
         return QStringList{u"generate"_s, u"--out"_s, folder, u"--texts"_s, texts};
     },
     false},
    {"preview", "still.png",
     [](const QString &out, const QString &, const QString &texts) {
         return QStringList{u"preview"_s, u"--at"_s, u"heart"_s, u"--size"_s, u"1024x576"_s,
                            u"--texts"_s, texts, u"--out"_s, out};
     },
     false},
    {"video", "amor.mp4",
     [](const QString &out, const QString &, const QString &texts) {
         return QStringList{u"video"_s, u"--out"_s, out, u"--texts"_s, texts, u"--size"_s, u"1024x576"_s,
                            u"--fps"_s, u"5"_s, u"--stop-at-ms"_s, u"1500"_s, u"--date"_s, u"2026-12-12"_s,
                            u"--seed"_s, u"4"_s};
     },
     true},
};

void PrintTo(const Command &c, std::ostream *os) { *os << c.name; }

enum class Planted { File, Link, DanglingLink, Fifo, Device, Folder };

struct TargetCase {
    const char *name;
    Planted planted;
    const char *refusal; // part of the message when refused; null when replaced
};

const TargetCase kTargets[] = {
    {"an older file", Planted::File, nullptr},
    {"a link to a file", Planted::Link, nullptr},
    {"a dangling link", Planted::DanglingLink, nullptr},
    {"a named pipe", Planted::Fifo, "is a named pipe (FIFO), not a regular file"},
    {"a device like /dev/null", Planted::Device, "is a device, not a regular file"},
    {"a folder", Planted::Folder, "is a folder, not a regular file"},
};

void PrintTo(const TargetCase &c, std::ostream *os) { *os << c.name; }

class OutputTarget : public testing::TestWithParam<std::tuple<Command, TargetCase>> {};

TEST_P(OutputTarget, IsReplacedWhenAFileOrLinkAndRefusedOtherwise)
{
    const auto &[command, target] = GetParam();
    if (command.needsFfmpeg && !HasFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir folder, elsewhere, home, tmp;
    const QString texts = elsewhere.filePath(u"texts.json"_s);
    {
        QFile f(texts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTexts);
    }
    const QString out = folder.filePath(QString::fromLatin1(command.output));
    const QByteArray out8 = QFile::encodeName(out);
    const QString victim = elsewhere.filePath(u"victim"_s);
    switch (target.planted) {
    case Planted::File: {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("made last time");
        break;
    }
    case Planted::Link: {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
        f.close();
        ASSERT_TRUE(QFile::link(victim, out));
        break;
    }
    case Planted::DanglingLink:
        ASSERT_TRUE(QFile::link(victim, out));
        break;
    case Planted::Fifo:
        ASSERT_EQ(::mkfifo(out8.constData(), 0644), 0);
        break;
    case Planted::Device:
        // A node of the same device as /dev/null, so that /dev itself is never at risk.
        if (::mknod(out8.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "making a device node needs root";
        break;
    case Planted::Folder:
        ASSERT_TRUE(QDir(folder.path()).mkpath(QFileInfo(out).fileName() + u"/inside"_s));
        break;
    }
    struct stat before {};
    ASSERT_EQ(::lstat(out8.constData(), &before), 0);

    const Outcome run = Amorbox(command.args(out, folder.path(), texts), home.path(), tmp.path());
    struct stat after {};
    ASSERT_EQ(::lstat(out8.constData(), &after), 0) << run.err.toStdString();
    if (target.refusal) {
        EXPECT_EQ(run.code, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(target.refusal))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        if (target.planted == Planted::Folder)
            EXPECT_EQ(Entries(out), QStringList{u"inside"_s});
    } else {
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_GT(after.st_size, 1000);
        if (target.planted == Planted::Link)
            EXPECT_EQ(ReadAll(victim), "precious");
        if (target.planted == Planted::DanglingLink)
            EXPECT_FALSE(QFileInfo::exists(victim));
    }
    // Nothing beside the output, nothing left in the temporary folder or at home.
    EXPECT_EQ(Entries(folder.path()), QStringList{QString::fromLatin1(command.output)});
    EXPECT_EQ(Entries(tmp.path()), QStringList{});
    EXPECT_EQ(Entries(home.path()), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, OutputTarget, testing::Combine(testing::ValuesIn(kCommands), testing::ValuesIn(kTargets)),
    [](const testing::TestParamInfo<OutputTarget::ParamType> &info) {
        std::string name = std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// An empty name given to an option that takes a file would quietly mean its
// default (the desktop, the saved texts, the show's own music): each is refused
// and nothing is written.
TEST(EmptyFileName, IsRefusedByEveryCommand)
{
    QTemporaryDir home, tmp, folder;
    const QString texts = folder.filePath(u"texts.json"_s);
    {
        QFile f(texts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTexts);
    }
    const QString video = folder.filePath(u"v.mp4"_s);
    const QStringList quick{u"--size"_s, u"1024x576"_s, u"--fps"_s, u"5"_s, u"--stop-at-ms"_s, u"500"_s};
    const struct {
        QStringList args;
        const char *says;
    } cases[] = {
        {{u"generate"_s, u"--out"_s, u""_s, u"--texts"_s, texts}, "--out needs a folder"},
        {{u"generate"_s, u"--out"_s, folder.path(), u"--texts"_s, u""_s}, "--texts needs a file name"},
        {QStringList{u"video"_s, u"--out"_s, u""_s, u"--texts"_s, texts} + quick, "--out needs a file name"},
        {QStringList{u"video"_s, u"--out"_s, video, u"--texts"_s, u""_s} + quick, "--texts needs a file name"},
        {QStringList{u"video"_s, u"--out"_s, video, u"--texts"_s, texts, u"--music"_s, u""_s} + quick,
         "--music needs a file name"},
        {{u"preview"_s, u"--at"_s, u"heart"_s, u"--texts"_s, texts, u"--out"_s, u""_s}, "--out needs a file name"},
        {{u"preview"_s, u"--at"_s, u"heart"_s, u"--texts"_s, u""_s, u"--out"_s, folder.filePath(u"s.png"_s)},
         "--texts needs a file name"},
    };
    for (const auto &c : cases) {
        const Outcome run = Amorbox(c.args, home.path(), tmp.path());
        EXPECT_EQ(run.code, 1) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
    }
    EXPECT_EQ(Entries(home.path()), QStringList{});
    EXPECT_EQ(Entries(folder.path()), QStringList{u"texts.json"_s});
    EXPECT_EQ(Entries(tmp.path()), QStringList{});
}

} // namespace
