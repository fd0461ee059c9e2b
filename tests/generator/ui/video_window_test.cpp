// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's 导出视频 button and the export window: an export ends with a
// message saying where the video is; Cancel stops it and leaves nothing behind.
#include "messagebox.h"
#include "qtclock.h"
#include "scheduler.h"
#include "videoexport.h"
#include "videowindow.h"
#include "windows.h"
#include "windowseams.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace amor;

TEST(VideoWindow, ExportsWithAClosingMessageAndCancelLeavesNothing)
{
    // The export needs ffmpeg on the PATH; without it the test is skipped, not failed.
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    auto clock = MakeVirtualScheduler();
    SetCurrentScheduler(clock.get());
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir home, store, out;
    qputenv("HOME", home.path().toLocal8Bit());
    GeneratorContext context(store.path());
    WindowSeamsOf(context).sound = [](const QString &) {};
    QStringList messages;
    // Every modal window is answered the same way: the text of 透明标签1 is recorded and 超级按钮1 is
    // pressed. messages therefore counts the closing messages.
    WindowSeamsOf(context).modalWindow = [&](QWidget *w) {
        messages << w->findChild<QLabel *>(QStringLiteral("透明标签1"))->text();
        QTest::mousePress(w->findChild<QWidget *>(QStringLiteral("超级按钮1")), Qt::LeftButton);
    };

    MainWindow *main = LoadMainWindow(context);
    // advance(0) runs what the virtual clock has due now, so the main window finishes loading
    // before its button is clicked.
    clock->advance(0);
    main->findChild<QAbstractButton *>(QStringLiteral("按钮_导出视频"))->click();
    VideoWindow *w = OpenVideoWindow(context); // the one the button opened
    ASSERT_TRUE(w && w->isVisible());
    // The first export uses the built binary at 1024x576 and stops at 2000 ms, which keeps it
    // short.
    w->setOptionsHook([](VideoOptions &o) {
        o.program = QStringLiteral(AMOR_BIN_DIR "/amorbox");
        o.size = QSize(1024, 576);
        o.stopAtMs = 2000;
    });
    const QString video = out.filePath(QStringLiteral("我们的.mp4"));
    w->setTarget(video);
    w->setSizeChoice(1);
    QSignalSpy ended(w->exporter(), &VideoExport::finished);
    w->findChild<QAbstractButton *>(QStringLiteral("开始导出"))->click();
    ASSERT_TRUE(ended.wait(600000));
    // finished carries the success flag in argument 0 and a message in argument 2.
    ASSERT_TRUE(ended.first().at(0).toBool()) << ended.first().at(2).toString().toStdString();
    // qWait runs the real event loop for 50 ms, so the message queued after finished is shown and
    // answered.
    QTest::qWait(50); // the closing message runs from the event loop
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(video))) << messages[0].toStdString();
    EXPECT_TRUE(QFileInfo(video).size() > 0);

    // Again, full length, into another file: Cancel while it runs.
    w = OpenVideoWindow(context);
    // Only the program is set this time, so the export runs the full show at the window's own
    // size.
    w->setOptionsHook([](VideoOptions &o) { o.program = QStringLiteral(AMOR_BIN_DIR "/amorbox"); });
    const QString second = out.filePath(QStringLiteral("second.mp4"));
    w->setTarget(second);
    QSignalSpy ended2(w->exporter(), &VideoExport::finished);
    QSignalSpy progress(w->exporter(), &VideoExport::progress);
    w->findChild<QAbstractButton *>(QStringLiteral("开始导出"))->click();
    // The loop waits until progress reports a value other than 0, or the export has already ended.
    // This way Cancel comes while the work is under way, not before it starts.
    while (ended2.isEmpty() && (progress.isEmpty() || progress.last().at(0).toInt() == 0))
        ASSERT_TRUE(progress.wait(600000));
    w->findChild<QAbstractButton *>(QStringLiteral("取消"))->click();
    // finished may already have arrived before Cancel was handled; otherwise up to 30 s are given
    // for it.
    ASSERT_TRUE(ended2.size() == 1 || ended2.wait(30000));
    EXPECT_TRUE(w->exporter()->cancelled());
    EXPECT_TRUE(w->isVisible()); // the window stays for another try
    EXPECT_EQ(messages.size(), 1);
    // Hidden files are listed too, so a leftover partial or temporary file from the cancelled
    // export would also fail the check.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("我们的.mp4")});

    for (QWidget *t : QApplication::topLevelWidgets())
        t->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetCurrentScheduler(nullptr);
}
