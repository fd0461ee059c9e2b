// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's 导出视频 button and the export window: an export ends with a
// message saying where the video is; Cancel stops it and leaves nothing behind.
#include "videoexport.h"
#include "videowindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace amor;

TEST(VideoWindow, ExportsWithAClosingMessageAndCancelLeavesNothing)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir out;
    QStringList messages;
    const VideoWindowSeams seams{
        [] { return ShowTexts{QStringLiteral("你好"), QStringLiteral("再见"), QStringLiteral("爱你"), QStringLiteral("花")}; },
        [&](bool ok, const QString &text) { messages << (ok ? "ok: " : "failed: ") + text; }};

    VideoWindow *w = OpenVideoWindow(seams);
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(OpenVideoWindow(seams), w); // one at a time
    w->setOptionsHook([](VideoOptions &o) {
        o.program = QStringLiteral(AMOR_BIN_DIR "/amorbox");
        o.size = QSize(1024, 576);
        o.stopAtMs = 2000;
    });
    const QString video = out.filePath(QStringLiteral("我们的.mp4"));
    w->setTarget(video);
    QSignalSpy ended(w->exporter(), &VideoExport::finished);
    w->findChild<QAbstractButton *>(QStringLiteral("开始导出"))->click();
    ASSERT_TRUE(ended.wait(600000));
    ASSERT_TRUE(ended.first().at(0).toBool()) << ended.first().at(2).toString().toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("ok: ") && messages[0].contains(QDir::toNativeSeparators(video)))
        << messages[0].toStdString();
    EXPECT_GT(QFileInfo(video).size(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Again, full length, into another file: Cancel while it runs.
    w = OpenVideoWindow(seams);
    w->setOptionsHook([](VideoOptions &o) { o.program = QStringLiteral(AMOR_BIN_DIR "/amorbox"); });
    w->setTarget(out.filePath(QStringLiteral("second.mp4")));
    QSignalSpy ended2(w->exporter(), &VideoExport::finished);
    QSignalSpy progress(w->exporter(), &VideoExport::progress);
    w->findChild<QAbstractButton *>(QStringLiteral("开始导出"))->click();
    while (ended2.isEmpty() && (progress.isEmpty() || progress.last().at(0).toInt() == 0))
        ASSERT_TRUE(progress.wait(600000));
    w->findChild<QAbstractButton *>(QStringLiteral("取消"))->click();
    ASSERT_TRUE(ended2.size() == 1 || ended2.wait(30000));
    EXPECT_TRUE(w->exporter()->cancelled());
    EXPECT_TRUE(w->isVisible()); // the window stays for another try
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("我们的.mp4")});
    w->close();
}
