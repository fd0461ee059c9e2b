// SPDX-License-Identifier: GPL-3.0-or-later
// The self-contained Linux show as the recipient gets it: a generated amor.exe
// started on a real X server (Xvfb). Checks that the launcher unpacks once into
// the cache and reuses it, survives concurrent starts and a killed unpack, runs
// from a temporary folder (and removes it) when the cache cannot be written, that
// the show reads exactly the block the generator patched, and that a running show
// maps nothing from the system beyond the short list the README gives.
#include "contentblock.h"
#include "placeholder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <signal.h>
#include <sys/time.h>

namespace {

const QString kBin = QStringLiteral(AMOR_BIN_DIR);

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <typename Pred>
bool WaitFor(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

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

class LauncherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        xvfb_ = new QProcess;
        xvfb_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb_->waitForStarted() || !WaitFor([] { return xvfb_->canReadLine() || xvfb_->waitForReadyRead(50); }, 10000))
            return;
        display_ = QStringLiteral(":") + QString::fromLatin1(xvfb_->readLine().trimmed());

        work_ = new QTemporaryDir;
        const QString runDir = work_->filePath(QStringLiteral("run"));
        QDir().mkpath(runDir);
        QFile texts(work_->filePath(QStringLiteral("texts.json")));
        texts.open(QIODevice::WriteOnly);
        texts.write(R"({"confession":"启动器的测试\n第二行","closing":"结束","heartWords":"爱心","afterFlowers":"花"})");
        texts.close();
        QProcess gen;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), work_->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        gen.setProcessEnvironment(env);
        gen.start(kBin + QStringLiteral("/amorbox"),
                  {QStringLiteral("generate"), QStringLiteral("--out"), runDir, QStringLiteral("--texts"), texts.fileName(),
                   QStringLiteral("--target"), QStringLiteral("linux")});
        if (!gen.waitForFinished(60000) || gen.exitCode() != 0)
            return;
        program_ = runDir + QStringLiteral("/amor.exe");

        // The block as generation patched it: at the placeholder's place in the image.
        const QByteArray image = ReadAll(kBin + QStringLiteral("/amor-show-linux"));
        const QByteArray written = ReadAll(program_);
        const qsizetype at = image.indexOf(amor::PlaceholderBytes());
        if (at < 0 || written.size() != image.size())
            return;
        const QByteArray slot = written.mid(at, amor::kBlockSize);
        expectedBlock_ = slot.left(slot.indexOf('\0') < 0 ? slot.size() : slot.indexOf('\0'));
    }

    static void TearDownTestSuite()
    {
        if (xvfb_) {
            xvfb_->kill();
            xvfb_->waitForFinished();
        }
        delete xvfb_;
        delete work_;
        xvfb_ = nullptr;
        work_ = nullptr;
    }

    void SetUp() override
    {
        if (display_.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed or did not start";
        ASSERT_FALSE(program_.isEmpty()) << "amorbox generate --target linux failed";
        ASSERT_FALSE(expectedBlock_.isEmpty());
        cache_ = dir_.filePath(QStringLiteral("cache"));
        tmp_ = dir_.filePath(QStringLiteral("tmp"));
        QDir().mkpath(tmp_);
    }

    void TearDown() override
    {
        for (auto &p : shows_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    // Starts amor.exe from another working folder, as a double click would.
    QProcess *Start(const QString &probe, const QString &cache)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        env.insert(QStringLiteral("TMPDIR"), tmp_);
        env.insert(QStringLiteral("AMOR_SHOW_PROBE"), probe);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir_.path());
        p->start(program_, {});
        EXPECT_TRUE(p->waitForStarted());
        shows_.push_back(std::move(p));
        return shows_.back().get();
    }

    // The probe the show writes once it has read its block: its folder, the
    // confession as the show decoded it (with the carried ICU), then the block.
    void ExpectProbe(const QString &probe)
    {
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(probe); }, 30000)) << "the show did not start";
        const QByteArray got = ReadAll(probe);
        const qsizetype nl = got.indexOf('\n');
        const qsizetype nl2 = got.indexOf('\n', nl + 1);
        EXPECT_EQ(QString::fromUtf8(got.left(nl)), QFileInfo(program_).absolutePath());
        const QString confession = QString::fromUtf8(QByteArray::fromHex(got.mid(nl + 1, nl2 - nl - 1)));
        EXPECT_TRUE(confession.startsWith(u"启动器的测试") && confession.contains(u"第二行")) << confession.toStdString();
        EXPECT_EQ(got.mid(nl2 + 1), expectedBlock_);
    }

    QStringList CacheEntries() const
    {
        return QDir(cache_ + QStringLiteral("/amorbox"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static inline QProcess *xvfb_ = nullptr;
    static inline QTemporaryDir *work_ = nullptr;
    static inline QString display_, program_;
    static inline QByteArray expectedBlock_;
    QTemporaryDir dir_;
    QString cache_, tmp_;
    std::vector<std::unique_ptr<QProcess>> shows_;
};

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

} // namespace
