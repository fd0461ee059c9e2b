// SPDX-License-Identifier: GPL-3.0-or-later
// The built show program in real time: it starts under the offscreen platform on a
// 1024 x 768 screen, writes its music file "amor" into its own folder after the
// opening window, and keeps running (a show lasts minutes).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

TEST(ShowProgram, StartsWritesItsMusicAndKeepsRunning)
{
    QTemporaryDir dir;
    const QString show = dir.filePath("amor-show");
    ASSERT_TRUE(QFile::copy(QStringLiteral(AMOR_BIN_DIR "/amor-show"), show));
    QFile::setPermissions(show, QFile::permissions(show) | QFile::ExeOwner);
    QFile config(dir.filePath("screen.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1024,"height":768,
                     "logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    config.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(show, {});
    ASSERT_TRUE(p.waitForStarted(5000));

    // "amor" appears once the opening window is gone, about 18.6 s after start.
    const QString amor = dir.filePath("amor");
    QElapsedTimer wall;
    wall.start();
    while (!QFileInfo::exists(amor) && wall.elapsed() < 40000 && p.state() == QProcess::Running)
        p.waitForFinished(250);
    EXPECT_TRUE(QFileInfo::exists(amor));
    EXPECT_GT(QFileInfo(amor).size(), 0);
    EXPECT_GT(wall.elapsed(), 15000); // not before the petals and the opening picture
    // Still running a few seconds later: the show does not end early.
    EXPECT_FALSE(p.waitForFinished(3000));
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished(5000);
}
