// SPDX-License-Identifier: GPL-3.0-or-later
// `amorbox preview` run as a program: the stills of two text sets with the same
// numbers of lines differ where their texts are drawn and agree everywhere else;
// wrong arguments are refused without writing anything; a full disk and an
// interruption are told plainly and leave nothing behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>

// Lists of names read as such in failure messages.
void PrintTo(const QStringList &names, std::ostream *os) { *os << '{' << names.join(u", ").toStdString() << '}'; }

namespace {

const QString kProgram = QStringLiteral(AMOR_BIN_DIR "/amorbox");

struct Outcome {
    int code = -1;
    QString err;
};

QProcessEnvironment Environment(const QString &home, const QString &tmp = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    if (!tmp.isEmpty()) {
        // With a runtime folder of its own, which Qt would otherwise make in tmp.
        static const QTemporaryDir runtime;
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }
    return env;
}

Outcome Amorbox(const QStringList &args, const QString &home, const std::function<void()> &inChild = {},
                const QString &tmp = QString())
{
    QProcess p;
    p.setProcessEnvironment(Environment(home, tmp));
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(kProgram, args);
    if (!p.waitForFinished(300000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

QString WriteTexts(const QTemporaryDir &dir, const QString &name, const QByteArray &json)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
    return path;
}

// The smallest rectangle around the pixels that differ, and how many differ.
QRect Differences(const QImage &a, const QImage &b, int *count)
{
    QRect box;
    *count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (ra[x] != rb[x]) {
                box |= QRect(x, y, 1, 1);
                ++*count;
            }
    }
    return box;
}

struct MomentCase {
    const char *moment;
};
void PrintTo(const MomentCase &c, std::ostream *os) { *os << c.moment; }

class PreviewStills : public ::testing::TestWithParam<MomentCase> {};

TEST_P(PreviewStills, DifferWhereTheTextsDifferAndAgreeElsewhere)
{
    QTemporaryDir dir;
    // Two lines each for the scroller and the closing words, one for the others:
    // the show's timing is the same, only the characters differ.
    const QString a = WriteTexts(dir, QStringLiteral("a.json"),
                                 R"({"confession":"第一行\n第二行","closing":"再见\n明天见",)"
                                 R"("heartWords":"爱你","afterFlowers":"送你花"})");
    const QString b = WriteTexts(dir, QStringLiteral("b.json"),
                                 R"({"confession":"晚安啦\n想你了","closing":"回头见\n后天见",)"
                                 R"("heartWords":"想你","afterFlowers":"给你花"})");
    const QString moment = QString::fromLatin1(GetParam().moment);
    QImage stills[2];
    for (int i = 0; i < 2; ++i) {
        const QString out = dir.filePath(QStringLiteral("%1%2.png").arg(moment).arg(i));
        const Outcome run = Amorbox({QStringLiteral("preview"), QStringLiteral("--texts"), i ? b : a,
                                 QStringLiteral("--at"), moment, QStringLiteral("--out"), out,
                                 QStringLiteral("--size"), QStringLiteral("1280x720"), QStringLiteral("--date"),
                                 QStringLiteral("2026-01-05")},
                                dir.path());
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        stills[i] = QImage(out).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(stills[i].size(), QSize(1280, 720));
    }
    int count = 0;
    const QRect box = Differences(stills[0], stills[1], &count);
    ASSERT_GT(count, 50) << "the texts are not in the picture";
    // The texts are centred: everything that differs lies in the middle, the
    // petals, flowers and heart around them are the same.
    EXPECT_TRUE(QRect(440, 90, 400, 540).contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_LT(count, 1280 * 720 / 100);
}

INSTANTIATE_TEST_SUITE_P(Moments, PreviewStills,
                         ::testing::Values(MomentCase{"confession"}, MomentCase{"afterFlowers"},
                                           MomentCase{"heart"}, MomentCase{"closing"}));

TEST(PreviewCommand, RefusesBadArgumentsWithoutWritingAnything)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("still.png"));
    const QString texts = WriteTexts(dir, QStringLiteral("t.json"),
                                     R"({"confession":"a","closing":"b","heartWords":"c","afterFlowers":"d"})");
    const QString marker = WriteTexts(dir, QStringLiteral("m.json"),
                                      R"({"confession":"a","closing":"b","heartWords":"c","afterFlowers":"d\u0000e"})");
    const struct {
        QStringList args;
        const char *says;
    } cases[] = {
        {{"--at", "middle", "--out", out, "--texts", texts}, "--at needs"},
        {{"--at", "heart", "--texts", texts}, "--out"},
        {{"--out", out, "--texts", texts}, "--at"},
        {{"--at", "heart", "--out", out, "--texts", texts, "--size", "800x600"}, "1024x576"},
        {{"--at", "heart", "--out", out, "--texts", texts, "--size", "big"}, "WxH"},
        {{"--at", "heart", "--out", out, "--texts", dir.filePath("none.json")}, "cannot read"},
        {{"--at", "heart", "--out", out, "--texts", marker}, "献花之后的话"},
        {{"--at", "heart", "--out", dir.filePath("no/such/still.png"), "--texts", texts}, "does not exist"},
    };
    for (const auto &c : cases) {
        const Outcome run = Amorbox(QStringList{QStringLiteral("preview")} + c.args, dir.path());
        EXPECT_EQ(run.code, 1) << c.says;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("m.json"), QStringLiteral("t.json")}));
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

const QByteArray kShortTexts = R"({"confession":"a","closing":"b","heartWords":"c","afterFlowers":"d"})";

// The size is read as `video` reads it, a capital X included.
TEST(PreviewCommand, TakesTheSizeAsTheVideoDoes)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("still.png"));
    const Outcome run = Amorbox({"preview", "--at", "heart", "--size", "1024X576", "--texts",
                                 WriteTexts(dir, QStringLiteral("t.json"), kShortTexts), "--out", out},
                                dir.path());
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(out).size(), QSize(1024, 576));
}

// A picture that does not fit on the disk: one plain line saying why (the
// system's reason, or that the disk is full), no half picture, the old one kept.
TEST(PreviewCommand, AFullDiskIsToldPlainlyAndLeavesTheOldPicture)
{
    QTemporaryDir dir, full;
    const QString texts = WriteTexts(dir, QStringLiteral("t.json"), kShortTexts);
    const auto check = [&](const QString &folder, const std::function<void()> &inChild, const char *says) {
        const QString out = QDir(folder).filePath(QStringLiteral("still.png"));
        {
            QFile old(out);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the picture of last time");
        }
        const Outcome run = Amorbox({"preview", "--at", "heart", "--size", "1024x576", "--texts", texts, "--out", out},
                                    dir.path(), inChild);
        EXPECT_EQ(run.code, 1);
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(says))) << run.err.toStdString();
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("Unknown error")) || run.err.contains(QStringLiteral("libpng")))
            << run.err.toStdString();
        QFile kept(out);
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == "the picture of last time");
        EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("still.png")});
    };
    // Writes beyond 20 kB fail, as they do on a full disk.
    QDir(dir.path()).mkdir(QStringLiteral("limited"));
    check(dir.filePath(QStringLiteral("limited")), [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &limit);
    }, "File too large");
    // A disk that is really full (a small memory disk; mounting it needs root).
    if (QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", full.path()}) == 0) {
        check(full.path(), {}, "the disk is full");
        QProcess::execute(QStringLiteral("umount"), {full.path()});
    }
}

// Ended by Ctrl-C, a termination request or a closed terminal while the still is
// being drawn: nothing written, nothing left in the temporary folder.
TEST(PreviewCommand, InterruptedLeavesNothingBehind)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        QTemporaryDir dir, tmp;
        const QString out = dir.filePath(QStringLiteral("still.png"));
        QProcess p;
        p.setProcessEnvironment(Environment(dir.path(), tmp.path()));
        // The last moment on a large screen: the render takes a while.
        p.start(kProgram, {"preview", "--at", "closing", "--size", "3840x2160", "--texts",
                           WriteTexts(dir, QStringLiteral("t.json"), kShortTexts), "--out", out});
        bool rendering = false;
        for (int i = 0; i < 600 && !rendering; ++i) {
            QThread::msleep(20);
            rendering = !Entries(tmp.path()).isEmpty();
        }
        ASSERT_TRUE(rendering) << "no renderer started";
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(p.exitCode(), 130) << sig;
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("interrupted"))) << sig;
        EXPECT_EQ(Entries(tmp.path()), QStringList{}) << sig;
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("t.json")}) << sig;
    }
}

} // namespace
