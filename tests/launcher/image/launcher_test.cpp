// SPDX-License-Identifier: GPL-3.0-or-later
// The self-contained Linux show as the recipient gets it: a generated amor.exe
// started on a real X server (Xvfb). Checks that the launcher unpacks once into
// the cache and reuses it, survives concurrent starts and a killed unpack, runs
// from a temporary folder (and removes it) when the cache cannot be written, that
// the show reads exactly the block the generator patched, and that a running show
// maps nothing from the system beyond the short list the README gives; that a
// show ended by a signal removes its music file, and that without a display it
// says so in one line.
#include "launcher_fixture.h"

#include <QRegularExpression>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

using namespace amor::test;

// What a running show may take from the system: glibc, the C++ runtime, the X11
// and xcb client libraries, the OpenGL dispatch libraries and expat (README).
bool IsSystemLibrary(const QString &path)
{
    static const QRegularExpression allowed(QStringLiteral(
        R"(^(ld-linux-x86-64|libc|libm|libdl|librt|libpthread|libresolv|libnss_[a-z]+|libstdc\+\+|libgcc_s)"
        R"(|libX[A-Za-z0-9-]*|libxcb[a-z0-9-]*|libICE|libSM|libuuid|libbsd|libmd)"
        R"(|libGL|libGLX|libGLdispatch|libEGL|libOpenGL|libexpat)\.so(\.[0-9.]+)?$)"));
    return allowed.match(QFileInfo(path).fileName()).hasMatch() || path.contains(QLatin1String("/gconv/"));
}

using LauncherTest = LauncherFixture;

TEST_F(LauncherTest, UnpacksOnceRunsFromTheCacheAndMapsOnlyTheListedSystemLibraries)
{
    QProcess *show = Start(dir_.filePath(QStringLiteral("probe1")), cache_);
    ExpectProbe(dir_.filePath(QStringLiteral("probe1")));
    const QStringList entries = CacheEntries();
    ASSERT_EQ(entries.size(), 1) << entries.join(u' ').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(entries[0]).hasMatch());
    const QString bundle = cache_ + QStringLiteral("/amorbox/") + entries[0];
    const QString proc = QStringLiteral("/proc/%1/").arg(show->processId());
    EXPECT_EQ(QFileInfo(proc + QStringLiteral("exe")).symLinkTarget(), bundle + QStringLiteral("/amor-show"));

    // Once the music has started, every library it needs is loaded.
    QByteArray maps;
    WaitFor([&] { maps = ReadAll(proc + QStringLiteral("maps")); return maps.contains("libgstcoreelements.so"); },
            20000);
    ASSERT_TRUE(maps.contains("libgstreamermediaplugin.so"));
    QStringList fromSystem, unexpected;
    for (const QByteArray &line : maps.split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0 || !line.contains(".so"))
            continue;
        const QString path = QString::fromUtf8(line.mid(slash));
        if (path.startsWith(bundle + u'/'))
            continue;
        if (!fromSystem.contains(path))
            fromSystem.append(path);
        if (!IsSystemLibrary(path) && !unexpected.contains(path))
            unexpected.append(path);
    }
    EXPECT_TRUE(unexpected.isEmpty()) << "taken from the system: " << unexpected.join(u' ').toStdString();
    EXPECT_FALSE(fromSystem.filter(QStringLiteral("/libc.so")).isEmpty());
    // The system's graphics drivers stay out: the show paints in software.
    EXPECT_TRUE(fromSystem.filter(QRegularExpression(QStringLiteral("_dri\\.so|libGLX_mesa|libEGL_mesa"))).isEmpty());

    // A later start reuses the unpacked copy.
    const auto inode = QFileInfo(bundle + QStringLiteral("/lib")).lastModified();
    Start(dir_.filePath(QStringLiteral("probe2")), cache_);
    ExpectProbe(dir_.filePath(QStringLiteral("probe2")));
    EXPECT_EQ(CacheEntries(), entries);
    EXPECT_EQ(QFileInfo(bundle + QStringLiteral("/lib")).lastModified(), inode);
}

TEST_F(LauncherTest, ConcurrentStartsShareOneCompleteCopy)
{
    for (int i = 0; i < 3; ++i)
        Start(dir_.filePath(QStringLiteral("probe%1").arg(i)), cache_);
    for (int i = 0; i < 3; ++i)
        ExpectProbe(dir_.filePath(QStringLiteral("probe%1").arg(i)));
    const QStringList entries = CacheEntries();
    ASSERT_EQ(entries.size(), 1) << entries.join(u' ').toStdString();
    for (const auto &show : shows_)
        EXPECT_EQ(show->state(), QProcess::Running);
}

TEST_F(LauncherTest, AKilledUnpackLeavesNoBrokenCopyAndIsCleanedUpLater)
{
    // Kill the launcher as soon as its temporary folder appears, mid-unpack.
    QProcess *first = Start(dir_.filePath(QStringLiteral("never")), cache_);
    const bool caught = WaitFor([&] { return !CacheEntries().filter(QStringLiteral(".unpack-")).isEmpty(); }, 20000);
    EXPECT_TRUE(caught) << "the unpack was not seen";
    ::kill(pid_t(first->processId()), SIGKILL);
    first->waitForFinished();
    if (caught) {
        const QStringList left = CacheEntries();
        // Either the rename had not happened (only the temporary folder is there) or
        // the copy was complete; never a half-written folder under the final name.
        for (const QString &name : left) {
            if (!name.startsWith(QLatin1String(".unpack-")))
                EXPECT_TRUE(QFileInfo::exists(cache_ + QStringLiteral("/amorbox/") + name + QStringLiteral("/amor-show")));
        }
    }
    Start(dir_.filePath(QStringLiteral("probe")), cache_);
    ExpectProbe(dir_.filePath(QStringLiteral("probe")));
    const QStringList entries = CacheEntries();
    ASSERT_EQ(entries.size(), 1) << entries.join(u' ').toStdString();
    EXPECT_FALSE(entries[0].startsWith(QLatin1String(".unpack-")));
}

TEST_F(LauncherTest, AnUnwritableCacheRunsFromATemporaryFolderRemovedAfterwards)
{
    // A cache folder that cannot be created (its parent is a file): as with a
    // read-only home, the launcher says so and runs from TMPDIR.
    QFile blocker(dir_.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess *launcher = Start(dir_.filePath(QStringLiteral("probe")), blocker.fileName() + QStringLiteral("/cache"));
    ExpectProbe(dir_.filePath(QStringLiteral("probe")));
    EXPECT_EQ(QDir(tmp_).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("amorbox-")).size(), 1);
    launcher->terminate(); // forwarded to the show; the launcher then removes the folder
    ASSERT_TRUE(launcher->waitForFinished(20000));
    const QString err = QString::fromUtf8(launcher->readAllStandardError());
    EXPECT_TRUE(err.contains(QLatin1String("cannot unpack into"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("temporary folder"))) << err.toStdString();
    const QStringList left = QDir(tmp_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.filter(QStringLiteral("amorbox-")).isEmpty()) << left.join(u' ').toStdString();
}

TEST_F(LauncherTest, CopiesOfOtherShowsUnusedForAMonthAreRemoved)
{
    // Old copies from other versions of the show, one used lately, and things in
    // the cache folder that are not copies at all.
    const QString root = cache_ + QStringLiteral("/amorbox/");
    const auto make = [&](const QString &name, int daysAgo) {
        ASSERT_TRUE(QDir().mkpath(root + name + QStringLiteral("/lib")));
        QFile f(root + name + QStringLiteral("/lib/libold.so"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        const timeval when[2] = {{time(nullptr) - daysAgo * 86400L, 0}, {time(nullptr) - daysAgo * 86400L, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(root + name).constData(), when), 0);
    };
    make(QStringLiteral("0123456789abcdef01234567"), 40);
    make(QStringLiteral("76543210fedcba9876543210"), 3);
    make(QStringLiteral("notes-of-mine"), 400);
    make(QStringLiteral(".remove-0000000000000000000000aa"), 0); // a removal cut short

    Start(dir_.filePath(QStringLiteral("probe")), cache_);
    ExpectProbe(dir_.filePath(QStringLiteral("probe")));
    QStringList entries = CacheEntries();
    ASSERT_EQ(entries.size(), 3) << entries.join(u' ').toStdString();
    EXPECT_TRUE(entries.removeOne(QStringLiteral("76543210fedcba9876543210")));
    EXPECT_TRUE(entries.removeOne(QStringLiteral("notes-of-mine")));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(entries[0]).hasMatch());
    // This show's copy counts as used now.
    EXPECT_LT(QFileInfo(root + entries[0]).lastModified().secsTo(QDateTime::currentDateTime()), 60);
}

// Ctrl-C, a kill or a closed terminal end the show as its own end does: the
// music file it wrote beside amor.exe is gone and the program ends by that
// signal. Run from a temporary folder, the launcher passes the signal on, removes
// the folder and ends with 128 + the signal.
TEST_F(LauncherTest, ASignalEndsTheShowWithoutLeavingItsMusicFile)
{
    struct Case {
        int sig;
        bool fromTemporaryFolder;
    };
    const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
    QFile blocker(dir_.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::vector<QString> folders;
    std::vector<QProcess *> shows;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString folder = dir_.filePath(QStringLiteral("show%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(program_, folder + QStringLiteral("/amor.exe")));
        const QString cache = cases[i].fromTemporaryFolder ? blocker.fileName() + QStringLiteral("/cache") : cache_;
        shows.push_back(Start(dir_.filePath(QStringLiteral("probe%1").arg(i)), cache, {},
                              folder + QStringLiteral("/amor.exe")));
        folders.push_back(folder);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        ExpectProbe(dir_.filePath(QStringLiteral("probe%1").arg(i)), folders[i]);
        // The music starts after the opening picture, some 17 s in.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folders[i] + QStringLiteral("/amor")); }, 90000))
            << "no music file written, case " << i;
    }
    for (size_t i = 0; i < std::size(cases); ++i)
        ::kill(pid_t(shows[i]->processId()), cases[i].sig);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "signal " << cases[i].sig << (cases[i].fromTemporaryFolder ? " through the launcher" : ""));
        ASSERT_TRUE(shows[i]->waitForFinished(30000));
        if (cases[i].fromTemporaryFolder) {
            EXPECT_EQ(shows[i]->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(shows[i]->exitCode(), 128 + cases[i].sig);
        } else {
            EXPECT_EQ(shows[i]->exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(shows[i]->exitCode(), cases[i].sig);
        }
        EXPECT_EQ(QDir(folders[i]).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("amor.exe")});
    }
    EXPECT_TRUE(TmpEntries().isEmpty()) << TmpEntries().join(u' ').toStdString();
}

// Ctrl-C while the launcher unpacks: it stops, removes what it wrote and ends
// by that signal, in the cache and in a temporary folder alike.
TEST_F(LauncherTest, AnInterruptedUnpackLeavesNothingBehind)
{
    QFile blocker(dir_.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char *name;
        bool inCache;
    };
    for (const Case &c : {Case{"in the cache", true}, Case{"in a temporary folder", false}}) {
        SCOPED_TRACE(c.name);
        const QString cache = c.inCache ? cache_ : blocker.fileName() + QStringLiteral("/cache");
        const auto unpacking = [&] {
            return c.inCache ? !CacheEntries().filter(QStringLiteral(".unpack-")).isEmpty() : !TmpEntries().isEmpty();
        };
        QProcess *p = Start(dir_.filePath(QStringLiteral("never")), cache);
        ASSERT_TRUE(WaitFor(unpacking, 20000)) << "the unpack was not seen";
        ::kill(pid_t(p->processId()), SIGINT);
        ASSERT_TRUE(p->waitForFinished(20000));
        // Ended by the signal: during the unpack, or (had it just finished) the show.
        EXPECT_TRUE((p->exitStatus() == QProcess::CrashExit && p->exitCode() == SIGINT)
                    || (p->exitStatus() == QProcess::NormalExit && p->exitCode() == 128 + SIGINT))
            << p->exitStatus() << " " << p->exitCode();
        EXPECT_FALSE(unpacking()) << CacheEntries().join(u' ').toStdString() << " / "
                                  << TmpEntries().join(u' ').toStdString();
    }
}

// Without a display to open its windows on, the show says so in one line and
// ends with 1; with no display at all nothing is unpacked first.
TEST_F(LauncherTest, WithoutADisplayItSaysSoInOneLine)
{
    struct Case {
        const char *display; // null: not set
        bool unpacks;
    };
    const Case cases[] = {{nullptr, false}, {":4711", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display ? c.display : "DISPLAY not set");
        if (c.display && QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X4711")))
            continue; // someone serves that display here
        QProcess *p = Start(dir_.filePath(QStringLiteral("never")), cache_, [&](QProcessEnvironment &env) {
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            if (c.display)
                env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
            else
                env.remove(QStringLiteral("DISPLAY"));
        });
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 1);
        const QString err = QString::fromUtf8(p->readAllStandardError());
        EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QLatin1String("amor.exe: ")) && err.contains(QLatin1String("needs a graphical desktop")))
            << err.toStdString();
        EXPECT_EQ(QFileInfo::exists(cache_ + QStringLiteral("/amorbox")), c.unpacks);
    }
}

} // namespace
