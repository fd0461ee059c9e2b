// SPDX-License-Identifier: GPL-3.0-or-later
// A generated Windows amor.exe, for real: it imports only system DLLs, and under
// Wine on a virtual screen with a compositing manager it starts, writes "amor"
// into its folder, shows its windows (petals, then the confession in red), keeps
// running until the test ends it; a second run beside someone else's "amor" leaves
// that file as it was; once the backdrop is due it covers the screen beneath the
// petals, with a compositing manager and without one.
#include "winetest.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString kConfession = QStringLiteral("我们的故事从这里开始");

QString Generate(const QTemporaryDir &dir)
{
    QFile texts(dir.filePath("texts.json"));
    texts.open(QIODevice::WriteOnly);
    texts.write(QStringLiteral(R"({"confession":"%1\n第二行也很长很长很长\n第三行","closing":"永远爱你",)"
                               R"("heartWords":"心","afterFlowers":"送你花"})")
                    .arg(kConfession)
                    .toUtf8());
    texts.close();
    QDir(dir.path()).mkpath("out");
    QProcess p;
    p.start(QStringLiteral(AMOR_BIN_DIR "/amorbox"),
            {"generate", "--out", dir.filePath("out"), "--texts", texts.fileName()});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? dir.filePath("out/amor.exe") : QString();
}

// Pixels of the confession's red (#ff0000, anti-aliased edges aside) in the middle
// half of the screen, where the scroller shows its lines.
int RedPixelsInTheMiddle(const QImage &shot)
{
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x) {
            const QRgb p = shot.pixel(x, y);
            n += qRed(p) >= 240 && qGreen(p) <= 30 && qBlue(p) <= 30;
        }
    return n;
}

TEST(Win32Show, WrittenProgramImportsOnlySystemDlls)
{
    QTemporaryDir dir;
    const QString exe = Generate(dir);
    ASSERT_FALSE(exe.isEmpty());
    QProcess objdump;
    objdump.start("x86_64-w64-mingw32-objdump", {"-p", exe});
    ASSERT_TRUE(objdump.waitForFinished(60000));
    const QString out = QString::fromUtf8(objdump.readAllStandardOutput());
    EXPECT_TRUE(out.contains("file format pei-x86-64"));
    EXPECT_TRUE(out.contains(QRegularExpression("Subsystem\\s+00000002"))) << "not a GUI program";
    QSet<QString> dlls;
    for (const auto &m : QRegularExpression("DLL Name: (\\S+)").globalMatch(out))
        dlls.insert(m.captured(1).toLower());
    const QSet<QString> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "msvcrt.dll",
                                  "winmm.dll", "advapi32.dll", "shell32.dll", "windowscodecs.dll"};
    EXPECT_FALSE(dlls.isEmpty());
    for (const QString &d : dlls)
        EXPECT_TRUE(system.contains(d)) << d.toStdString() << " is not a system DLL";
    RecordProperty("dlls", QStringList(dlls.values()).join(' ').toStdString());
    // At most 12 MB.
    EXPECT_LE(QFileInfo(exe).size(), 12 * 1024 * 1024);
}

TEST(Win32Show, RunsUnderWineShowsTheConfessionAndKeepsRunning)
{
    QTemporaryDir dir;
    const QString exe = Generate(dir);
    ASSERT_FALSE(exe.isEmpty());
    const QString shotDir = QStringLiteral(AMOR_WINE_DIR);
    // Counted from when "amor" appears (18.5 s into the show, as the backdrop
    // comes): the confession is up from 3 s to 11 s after it.
    const QStringList shots = {"1", "4", "6", "8", "10"};
    for (const QString &s : shots)
        QFile::remove(shotDir + "/shot-" + s + ".png");
    const wine::Run run = wine::Screen(exe, QStringLiteral("1280x800"), 14, shots.join(','), dir.filePath("out/amor"));
    EXPECT_EQ(run.out.trimmed(), "running") << run.err.constData();

    // It wrote its music beside itself (and the test ended it before it could
    // remove it again).
    const QByteArray music = wine::ReadAll(QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show/music.mp3"));
    EXPECT_EQ(wine::ReadAll(dir.filePath("out/amor")), music);

    const QImage first(shotDir + "/shot-1.png");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(1280, 800));
    // Not blank: petals over the backdrop.
    QSet<QRgb> colours;
    for (int y = 0; y < first.height(); y += 4)
        for (int x = 0; x < first.width(); x += 4)
            colours.insert(first.pixel(x, y));
    EXPECT_GT(colours.size(), 20);

    int best = 0;
    for (const QString &s : shots.mid(1))
        best = std::max(best, RedPixelsInTheMiddle(QImage(shotDir + "/shot-" + s + ".png")));
    // Two lines of 20 px characters put well over a thousand red pixels there.
    EXPECT_GT(best, 800) << "no confession seen in " << shotDir.toStdString();
    RecordProperty("red_pixels", best);
}

// The share of the screen's pixels that show the backdrop (scaled to the screen)
// within a small tolerance: everything but the petals and whatever the show draws.
double BackdropShare(const QImage &shot)
{
    const QImage backdrop = QImage(QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show/backdrop.jpg"))
                                .scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    const QImage screen = shot.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb a = screen.pixel(x, y), b = backdrop.pixel(x, y);
            same += std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24
                    && std::abs(qBlue(a) - qBlue(b)) <= 24;
        }
    return double(same) / (qint64(screen.width()) * screen.height());
}

class Win32ShowBackdrop : public ::testing::TestWithParam<bool> {};

TEST_P(Win32ShowBackdrop, CoversTheScreenBeneathThePetals)
{
    const bool compositor = GetParam();
    QTemporaryDir dir;
    const QString exe = Generate(dir);
    ASSERT_FALSE(exe.isEmpty());
    const QString shotDir = QStringLiteral(AMOR_WINE_DIR);
    // "amor" is written right after the backdrop is shown; the confession starts
    // three seconds later, so at two seconds only petals lie over the backdrop.
    QFile::remove(shotDir + "/shot-2.png");
    const wine::Run run = wine::Screen(exe, QStringLiteral("1280x800"), 3, QStringLiteral("2"),
                                       dir.filePath("out/amor"), compositor);
    EXPECT_EQ(run.out.trimmed(), "running") << run.err.constData();
    const QImage shot(shotDir + "/shot-2.png");
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.size(), QSize(1280, 800));
    const double share = BackdropShare(shot);
    EXPECT_GT(share, 0.9) << "the backdrop is not on the screen, see " << shotDir.toStdString();
    RecordProperty("backdrop_share", QString::number(share, 'f', 3).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Screens, Win32ShowBackdrop, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });

// The stage copies to the screen only the squares (32 x 32, within the area
// composed again) where its picture changed: a change missed would leave old
// pixels on the screen, a change spread wide would cost the screen again.
TEST(Win32Show, StageFindsTheSquaresThatChanged)
{
    QTemporaryDir dir;
    const wine::Run run = wine::Exe(QStringLiteral(AMOR_BIN_DIR "/amor-win32-probe.exe"), {"changed"}, dir.path());
    ASSERT_EQ(run.code, 0) << run.err.constData();
    const QStringList expected = {
        "none:",
        "one: 32,0,32,32",
        "corners: 0,0,32,32 96,64,4,6",
        "run: 0,32,96,32",
        "stack: 0,0,32,70",
        "inside: 42,42,18,18",
    };
    EXPECT_EQ(QString::fromUtf8(run.out).remove(u'\r').trimmed().split(u'\n'), expected);
}

TEST(Win32Show, ForeignAmorIsLeftUntouched)
{
    QTemporaryDir dir;
    const QString exe = Generate(dir);
    ASSERT_FALSE(exe.isEmpty());
    const QByteArray foreign = "someone else's file named amor";
    {
        QFile f(dir.filePath("out/amor"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(foreign);
    }
    // Past the choice of music: the embedded music then plays from a private copy
    // in the temporary folder (users/<name>/Temp in Wine 8, AppData/Local/Temp on
    // Windows).
    const QString users = QStringLiteral(AMOR_WINE_DIR "/prefix/drive_c/users/");
    auto tempCopies = [&] {
        QStringList out;
        for (const QString &u : QDir(users).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &t : {u + "/Temp/", u + "/AppData/Local/Temp/"})
                for (const QString &c : QDir(users + t).entryList({"amr*.tmp"}, QDir::Files))
                    out << users + t + c;
        return out;
    };
    for (const QString &c : tempCopies())
        QFile::remove(c);
    const wine::Run run = wine::Screen(exe, QStringLiteral("1024x768"), 3, QString(),
                                       users + "*/Temp/amr*.tmp " + users + "*/AppData/Local/Temp/amr*.tmp");
    EXPECT_EQ(run.out.trimmed(), "running") << run.err.constData();
    EXPECT_EQ(wine::ReadAll(dir.filePath("out/amor")), foreign);
    const QByteArray music = wine::ReadAll(QStringLiteral(AMOR_SOURCE_DIR "/media/assets/show/music.mp3"));
    int copies = 0;
    for (const QString &c : tempCopies()) {
        copies += wine::ReadAll(c) == music;
        QFile::remove(c);
    }
    EXPECT_EQ(copies, 1) << "the run never reached its music";
    // Nothing else was left in the folder.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{"amor", "amor.exe"}));
}

} // namespace
