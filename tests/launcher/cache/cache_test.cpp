// SPDX-License-Identifier: GPL-3.0-or-later
// The cache a generated Linux show unpacks into, attacked and damaged: folders on
// the way that another user owns or may write into, and links, are never used (the
// show runs from a private temporary folder instead, and nothing planted there
// runs); a copy that was cut, changed or replaced is moved aside and unpacked
// again; a cache or temporary folder whose file system forbids running programs
// is named as such. The planting runs as the user nobody when the tests run as
// root.
#include "launcher_fixture.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <cstdlib>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using namespace amor::test;

constexpr uid_t kNobody = 65534;

class CacheTest : public LauncherFixture {
protected:
    void SetUp() override
    {
        LauncherFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Where the other user plants: a folder everyone may enter (a checkout or
        // the test's own temporary folder may be closed to others).
        char plant[] = "/tmp/amor-plant-XXXXXX";
        ASSERT_NE(::mkdtemp(plant), nullptr);
        plant_ = QString::fromLocal8Bit(plant);
        ASSERT_EQ(::chmod(plant, 0755), 0);
    }

    void TearDown() override
    {
        LauncherFixture::TearDown();
        if (!plant_.isEmpty())
            QDir(plant_).removeRecursively();
    }

    static bool AsRoot() { return ::geteuid() == 0; }

    // A folder in the planting area with the given permissions (set exactly).
    QString PlantFolder(const QString &name, mode_t mode)
    {
        const QString path = plant_ + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }

    // Runs the shell script as the other user (nobody) when running as root, as
    // this user otherwise.
    void Plant(const QString &script)
    {
        QProcess sh;
        if (AsRoot())
            sh.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                                                 QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-ec"), script});
        else
            sh.start(QStringLiteral("sh"), {QStringLiteral("-ec"), script});
        ASSERT_TRUE(sh.waitForFinished(20000));
        ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    }

    // A script that plants a program named amor-show in the folder dir: when run,
    // it leaves the file marker_.
    QString PlantShow(const QString &dir) const
    {
        return QStringLiteral("mkdir -p '%1'; printf '#!/bin/sh\\necho ran > %2\\n' > '%1/amor-show'; chmod 755 '%1/amor-show'\n")
            .arg(dir, marker_);
    }

    // Ends a show started with Start() the way a user would and returns what the
    // launcher said.
    static QString Stop(QProcess *p)
    {
        p->terminate();
        EXPECT_TRUE(p->waitForFinished(30000));
        return QString::fromUtf8(p->readAllStandardError());
    }

    QString plant_;
    QString marker_ = QStringLiteral("/tmp/amor-planted-program-ran-%1").arg(::getpid());
};

// A cache on the way to which someone else can change what runs: the show runs
// from a private temporary folder instead, and what they planted never runs.
TEST_F(CacheTest, FoldersOthersCanChangeAreNotUsed)
{
    struct Case {
        const char *name;
        bool otherUser;            // needs a second user to plant (root only)
        QString home;              // the cache home given to the launcher
        QString script;            // the planting
        const char *why;           // what the launcher says
    };
    const QString shared = PlantFolder(QStringLiteral("shared"), 0777);
    const QString sticky = PlantFolder(QStringLiteral("sticky"), 01777);
    const QString sticky2 = PlantFolder(QStringLiteral("sticky2"), 01777);
    const QString sticky3 = PlantFolder(QStringLiteral("sticky3"), 01777);
    const QString bundle = QStringLiteral("/amorbox/") + hash_;
    const Case cases[] = {
        {"a cache home others may write into", false, shared, PlantShow(shared + bundle), "others may write into"},
        {"amorbox/ of another user in a sticky folder", true, sticky, PlantShow(sticky + bundle),
         "belongs to another user"},
        {"amorbox/ a link to another folder", false, sticky2,
         PlantShow(sticky2 + QStringLiteral("/elsewhere/") + hash_)
             + QStringLiteral("ln -s elsewhere '%1/amorbox'\n").arg(sticky2),
         "is a link"},
        {"a cache home of another user", true, sticky3 + QStringLiteral("/theirs"),
         QStringLiteral("mkdir -m 755 '%1/theirs'\n").arg(sticky3) + PlantShow(sticky3 + QStringLiteral("/theirs") + bundle),
         "belongs to another user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && !AsRoot())
            continue; // no second user to plant as
        Plant(c.script);
        const QString probe = dir_.filePath(QStringLiteral("probe-%1").arg(&c - cases));
        QProcess *show = Start(probe, c.home);
        ExpectProbe(probe);
        EXPECT_TRUE(ShowExe(show).startsWith(tmp_ + QStringLiteral("/amorbox-"))) << ShowExe(show).toStdString();
        const QString err = Stop(show);
        EXPECT_TRUE(err.contains(QLatin1String("not using the cache")) && err.contains(QLatin1String(c.why)))
            << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker_)) << "the planted program ran";
        QFile::remove(marker_);
        EXPECT_TRUE(TmpEntries().isEmpty()) << TmpEntries().join(u' ').toStdString();
    }
}

// A copy in the cache that was cut, changed or replaced after it was unpacked is
// noticed at the next start, moved aside and unpacked again; one whose files were
// only touched is used as it is.
TEST_F(CacheTest, ADamagedCopyIsUnpackedAgain)
{
    // A cache the other user can reach, should this user open a folder of it.
    cache_ = PlantFolder(QStringLiteral("cache"), 0755);
    const QString bundle = cache_ + QStringLiteral("/amorbox/") + hash_;
    QProcess *first = Start(dir_.filePath(QStringLiteral("probe")), cache_);
    ExpectProbe(dir_.filePath(QStringLiteral("probe")));
    first->kill();
    first->waitForFinished();
    const auto lib = [&](const char *name) {
        const QStringList found = QDir(bundle + QStringLiteral("/lib")).entryList({QString::fromLatin1(name) + u'*'});
        EXPECT_FALSE(found.isEmpty()) << name;
        return found.isEmpty() ? QString() : bundle + QStringLiteral("/lib/") + found.first();
    };
    const auto cut = [](const QString &path) { QFile f(path); EXPECT_TRUE(f.resize(0)); };
    const auto flip = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 at = f.size() / 2;
        f.seek(at);
        char b = 0;
        f.getChar(&b);
        f.seek(at);
        f.putChar(char(b ^ 0x5a));
    };
    const auto replace = [&](const std::function<void()> &with) {
        QDir(bundle).removeRecursively();
        with();
    };
    struct Case {
        const char *name;
        std::function<void()> damage;
        bool damaged;
        bool otherUser = false;
    };
    const Case cases[] = {
        {"a library cut to nothing", [&] { cut(lib("libQt6Core.so")); }, true},
        {"a library removed", [&] { EXPECT_TRUE(QFile::remove(lib("libQt6Gui.so"))); }, true},
        {"the platform plugin removed",
         [&] { EXPECT_TRUE(QFile::remove(bundle + QStringLiteral("/plugins/platforms/libqxcb.so"))); }, true},
        {"a byte of a library changed", [&] { flip(lib("libQt6Widgets.so")); }, true},
        {"the show without its run bit",
         [&] { EXPECT_EQ(::chmod(QFile::encodeName(bundle + QStringLiteral("/amor-show")).constData(), 0644), 0); }, true},
        {"no record of a finished unpack",
         [&] { EXPECT_TRUE(QFile::remove(bundle + QStringLiteral("/.amorbox-manifest"))); }, true},
        {"the copy replaced by a file",
         [&] { replace([&] { QFile f(bundle); EXPECT_TRUE(f.open(QIODevice::WriteOnly)); }); }, true},
        {"the copy replaced by a dangling link",
         [&] { replace([&] { EXPECT_TRUE(QFile::link(QStringLiteral("nowhere"), bundle)); }); }, true},
        {"the copy opened to others, a program planted in it",
         [&] {
             ASSERT_EQ(::chmod(QFile::encodeName(cache_ + QStringLiteral("/amorbox")).constData(), 0755), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(bundle).constData(), 0777), 0);
             Plant(QStringLiteral("rm -f '%1/amor-show'\n").arg(bundle) + PlantShow(bundle));
         },
         true, true},
        {"files touched, contents unchanged",
         [&] {
             for (const char *name : {"libQt6Core.so", "libQt6Gui.so"})
                 EXPECT_EQ(::utimes(QFile::encodeName(lib(name)).constData(), nullptr), 0);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && !AsRoot())
            continue;
        c.damage();
        const QString probe = dir_.filePath(QStringLiteral("probe-%1").arg(&c - cases));
        QProcess *show = Start(probe, cache_);
        ExpectProbe(probe);
        EXPECT_EQ(ShowExe(show), bundle + QStringLiteral("/amor-show"));
        show->kill();
        show->waitForFinished();
        const QString err = QString::fromUtf8(show->readAllStandardError());
        EXPECT_EQ(err.contains(QLatin1String("is damaged")), c.damaged) << err.toStdString();
        EXPECT_EQ(CacheEntries(), QStringList{hash_});
        EXPECT_TRUE(TmpEntries().isEmpty()) << TmpEntries().join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker_)) << "the planted program ran";
        QFile::remove(marker_);
    }
}

// A file system mounted noexec: named as such, not "permission denied"; the show
// runs from the next temporary folder that allows programs.
TEST_F(CacheTest, AFileSystemThatForbidsProgramsIsNamed)
{
    const QString noexec = dir_.filePath(QStringLiteral("noexec"));
    ASSERT_TRUE(QDir().mkpath(noexec));
    if (!AsRoot() || ::mount("tmpfs", QFile::encodeName(noexec).constData(), "tmpfs", MS_NOEXEC, "size=256m") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(noexec)};

    // The cache there: the show runs from TMPDIR.
    QProcess *show = Start(dir_.filePath(QStringLiteral("probe1")), noexec);
    ExpectProbe(dir_.filePath(QStringLiteral("probe1")));
    EXPECT_TRUE(ShowExe(show).startsWith(tmp_ + QStringLiteral("/amorbox-"))) << ShowExe(show).toStdString();
    QString err = Stop(show);
    EXPECT_TRUE(err.contains(QLatin1String("forbids running programs (mounted noexec)"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("ermission denied"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(noexec + QStringLiteral("/amorbox/") + hash_)) << "unpacked where it cannot run";

    // TMPDIR there too: the show runs from /tmp, and that folder goes at the end.
    show = Start(dir_.filePath(QStringLiteral("probe2")), noexec,
                 [&](QProcessEnvironment &env) { env.insert(QStringLiteral("TMPDIR"), noexec); });
    ExpectProbe(dir_.filePath(QStringLiteral("probe2")));
    const QString exe = ShowExe(show);
    EXPECT_TRUE(exe.startsWith(QStringLiteral("/tmp/amorbox-") + hash_)) << exe.toStdString();
    err = Stop(show);
    EXPECT_TRUE(err.contains(QLatin1String("not using TMPDIR"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(exe).absolutePath()));
    EXPECT_TRUE(QDir(noexec).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral("amorbox-")).isEmpty());
}

} // namespace
