// SPDX-License-Identifier: GPL-3.0-or-later
// The compositing-manager check against a real X server: false on a bare Xvfb,
// true while xcompmgr runs, false again once it has gone.
#include "windowkit.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

// Polls CompositingManagerRunning every 50 ms for up to 5000 ms and returns true as soon as it
// gives the expected answer. The detection can lag behind xcompmgr starting or stopping, so a
// single check right after starting or terminating it could still see the old state.
bool WaitFor(bool expected)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (amor::CompositingManagerRunning() == expected)
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

TEST(Compositing, DetectsTheManagerOnTheXServer)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()
        || QStandardPaths::findExecutable("xcompmgr").isEmpty())
        GTEST_SKIP() << "Xvfb or xcompmgr is not installed";

    QProcess xvfb;
    // With "-displayfd 1" Xvfb picks a free display number and writes it, ending in a newline, to
    // its standard output. The loop below reads until that newline arrives or 10 s pass with no
    // output.
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted());
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(10000))
        number += xvfb.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty());
    const QByteArray display = ":" + number.trimmed();
    // These must be set before the QGuiApplication below is constructed, since Qt chooses its
    // platform plugin and connects to the display at that point.
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");

    int argc = 1;
    char name[] = "show_compositing";
    char *argv[] = {name, nullptr};
    {
        QGuiApplication app(argc, argv);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        EXPECT_FALSE(amor::CompositingManagerRunning());

        QProcess manager;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLatin1(display));
        manager.setProcessEnvironment(env);
        manager.start("xcompmgr", {});
        ASSERT_TRUE(manager.waitForStarted());
        EXPECT_TRUE(WaitFor(true));
        manager.terminate();
        manager.waitForFinished(5000);
        EXPECT_TRUE(WaitFor(false));
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}
