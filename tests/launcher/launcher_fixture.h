// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A generated Linux show (amorbox generate --target linux) and a private Xvfb to
// start it on, shared by the tests of the launcher.
#include "contentblock.h"
#include "placeholder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace amor::test {

inline const QString kBin = QStringLiteral(AMOR_BIN_DIR);

inline QByteArray ReadAll(const QString &path)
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

class LauncherFixture : public ::testing::Test {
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
        // The bundle's name, from the trailer at the end of the image: a magic of
        // 16 bytes and three 64-bit numbers, then the hash.
        hash_ = QString::fromLatin1(written.mid(written.size() - 72 + 40, 24));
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

    using EnvChange = std::function<void(QProcessEnvironment &)>;

    // Starts amor.exe (or a copy of it) from another working folder, as a double
    // click would.
    QProcess *Start(const QString &probe, const QString &cache, const EnvChange &change = {},
                    const QString &program = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        env.insert(QStringLiteral("TMPDIR"), tmp_);
        env.insert(QStringLiteral("AMOR_SHOW_PROBE"), probe);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (change)
            change(env);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir_.path());
        p->start(program.isEmpty() ? program_ : program, {});
        EXPECT_TRUE(p->waitForStarted());
        shows_.push_back(std::move(p));
        return shows_.back().get();
    }

    // The probe the show writes once it has read its block: its folder, the
    // confession as the show decoded it (with the carried ICU), then the block.
    void ExpectProbe(const QString &probe, const QString &folder = {})
    {
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(probe); }, 30000)) << "the show did not start";
        const QByteArray got = ReadAll(probe);
        const qsizetype nl = got.indexOf('\n');
        const qsizetype nl2 = got.indexOf('\n', nl + 1);
        EXPECT_EQ(QString::fromUtf8(got.left(nl)), folder.isEmpty() ? QFileInfo(program_).absolutePath() : folder);
        const QString confession = QString::fromUtf8(QByteArray::fromHex(got.mid(nl + 1, nl2 - nl - 1)));
        EXPECT_TRUE(confession.startsWith(u"启动器的测试") && confession.contains(u"第二行")) << confession.toStdString();
        EXPECT_EQ(got.mid(nl2 + 1), expectedBlock_);
    }

    QStringList CacheEntries() const
    {
        return QDir(cache_ + QStringLiteral("/amorbox"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // What launchers left in TMPDIR (the show's toolkit may keep a runtime folder
    // of its own there).
    QStringList TmpEntries() const
    {
        return QDir(tmp_)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .filter(QStringLiteral("amorbox-"));
    }

    // The program the show runs: the process started, or, where the launcher runs
    // the show from a temporary folder and waits for it, its child.
    static QString ShowExe(const QProcess *p)
    {
        const auto exe = [](qint64 pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); };
        const QString own = exe(p->processId());
        if (!own.endsWith(QLatin1String("/amor.exe")))
            return own;
        const QByteArray children =
            ReadAll(QStringLiteral("/proc/%1/task/%1/children").arg(p->processId())).trimmed();
        return children.isEmpty() ? own : exe(children.split(' ').first().toLongLong());
    }

    static inline QProcess *xvfb_ = nullptr;
    static inline QTemporaryDir *work_ = nullptr;
    static inline QString display_, program_, hash_;
    static inline QByteArray expectedBlock_;
    QTemporaryDir dir_;
    QString cache_, tmp_;
    std::vector<std::unique_ptr<QProcess>> shows_;
};

} // namespace amor::test
