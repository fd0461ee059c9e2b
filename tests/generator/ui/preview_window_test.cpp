// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration window's 预览 button and the preview window, found by their
// names, in virtual time: an edit is drawn 100 ms later, exactly as
// `amorbox preview` draws the same texts, and stills an edit cannot change are
// kept.
#include "preview.h"
#include "previewwindow.h"
#include "qtclock.h"
#include "scheduler.h"
#include "common/textsjson.h"
#include "windows.h"
#include "windowseams.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace amor;

namespace {

// Writes the texts as JSON into the given folder and runs the built `amorbox preview` on them at
// one moment, with the same 1280x720 size and date that the request hooks set on the window. The
// PNG it writes is converted to RGB32 so that it can be compared with the window's picture. Each
// call reuses the same texts.json and still.png. Its checks are EXPECTs, so a failed run still
// returns whatever image is read, and the comparison in the caller reports the failure.
QImage CommandLineStill(const ShowTexts &texts, const QString &moment, const QTemporaryDir &dir)
{
    const QString json = dir.filePath(QStringLiteral("texts.json")), out = dir.filePath(QStringLiteral("still.png"));
    QFile f(json);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(TextsToJson(texts));
    f.close();
    QProcess p;
    p.start(QStringLiteral(AMOR_BIN_DIR "/amorbox"),
            {QStringLiteral("preview"), QStringLiteral("--texts"), json, QStringLiteral("--at"), moment,
             QStringLiteral("--out"), out, QStringLiteral("--size"), QStringLiteral("1280x720"),
             QStringLiteral("--date"), QStringLiteral("2026-01-05")});
    // 300000 ms is five minutes: a slow render may take its time, but a hung child ends the wait
    // with a failure.
    EXPECT_TRUE(p.waitForFinished(300000));
    // On a nonzero exit the child's standard error is printed with the failure.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(PreviewWindow, DrawsAnEditAsTheCommandLineDoesAndKeepsWhatItCannotChange)
{
    // Timers in the window code go through this scheduler until it is reset at the end. The test
    // moves time with advance(), so the 100 ms wait after an edit can be checked to the
    // millisecond.
    auto clock = MakeVirtualScheduler();
    SetCurrentScheduler(clock.get());
    // Closing the last window must not quit the application, since other tests run in the same
    // process.
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir home, store, scratch;
    // HOME points at an empty temporary folder, so nothing is read from or written to the real
    // home.
    qputenv("HOME", home.path().toLocal8Bit());
    {
        // The context lives in this block, so it and its windows are gone before the scheduler is
        // unset at the end.
        GeneratorContext context(store.path());
        // The seams replace sound, the end of the program and modal windows, so no sound plays,
        // nothing exits and no dialog blocks; a modal window is closed as soon as it would be
        // shown.
        WindowSeamsOf(context).sound = [](const QString &) {};
        WindowSeamsOf(context).programEnd = [](int) {};
        WindowSeamsOf(context).modalWindow = [](QWidget *w) { w->close(); };

        ConfigWindow *config = LoadConfigWindow(context);
        ASSERT_NE(config, nullptr);
        clock->advance(2000); // the store's first open
        config->findChild<QAbstractButton *>(QStringLiteral("按钮_预览"))->click();
        // The preview window is a child of the configuration window. qobject_cast gives null if
        // the named widget is of another type, and the ASSERT then stops the test.
        auto *w = qobject_cast<PreviewWindow *>(config->findChild<QWidget *>(QStringLiteral("预览窗口")));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // Each render request is rewritten to use the built binary with the same size and date as
        // CommandLineStill, so the window's stills and the command line's can match pixel for
        // pixel.
        w->setRequestHook([](PreviewRequest &r) {
            r.program = QStringLiteral(AMOR_BIN_DIR "/amorbox");
            r.size = QSize(1280, 720);
            r.date = QDate(2026, 1, 5);
        });
        auto *picture = w->findChild<PreviewPicture *>(QStringLiteral("预览_画面"));
        ASSERT_NE(picture, nullptr);
        // One button a moment, captioned with the name of the text it shows.
        const std::pair<const char *, const char16_t *> buttons[] = {
            {"confession", u"表白的话"}, {"afterFlowers", u"献花之后的话"}, {"heart", u"爱心内部语"}, {"closing", u"结束语"}};
        // Each moment has a button named 预览_ plus its key, captioned with the name of the text
        // that moment shows.
        for (const auto &[name, caption] : buttons) {
            auto *button = w->findChild<QAbstractButton *>(QStringLiteral("预览_") + QLatin1String(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->text(), QString::fromUtf16(caption)) << name;
        }
        // finished carries a success flag as argument 0 and, as the next line prints it, a message
        // as argument 1.
        QSignalSpy done(w->renderer(), &PreviewRenderer::finished);

        // The first render starts 100 ms after the window opens; wait() then runs the event loop
        // until the child process reports.
        clock->advance(100);
        ASSERT_TRUE(done.wait(300000));
        ASSERT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();
        done.clear();
        // A renderer waits for the next edit; it ends with the window.
        EXPECT_TRUE(w->renderer()->hasSpare());
        // The picture shows the confession still first, so the two must be the same image.
        const QImage before = w->still(PreviewMoment::Confession);
        ASSERT_FALSE(before.isNull());
        EXPECT_EQ(picture->picture(), before);

        auto *box = config->findChild<QPlainTextEdit *>(QStringLiteral("编辑框_表白的话"));
        ASSERT_NE(box, nullptr);
        box->setPlainText(QStringLiteral("晚安啦\n想你了"));
        // 99 ms after the edit nothing has started; one more millisecond reaches the 100 ms and
        // the render begins.
        clock->advance(99);
        EXPECT_FALSE(w->renderer()->running()); // still typing
        clock->advance(1);
        EXPECT_TRUE(w->renderer()->running());
        ASSERT_TRUE(done.wait(300000));
        ASSERT_TRUE(done.takeFirst().at(0).toBool());
        const QImage after = picture->picture();
        EXPECT_NE(after, before);
        // The redrawn still must equal what the command line draws from the very texts the boxes
        // now hold.
        EXPECT_EQ(after, CommandLineStill(config->boxTexts(), QStringLiteral("confession"), scratch));

        // The closing words come last: the other three stills stay as they are.
        const qint64 kept = w->still(PreviewMoment::Heart).cacheKey();
        config->findChild<QPlainTextEdit *>(QStringLiteral("编辑框_结束语"))->setPlainText(QStringLiteral("明天见"));
        clock->advance(100);
        ASSERT_TRUE(done.wait(300000));
        // cacheKey identifies a QImage's data, so an equal key shows that the heart still was
        // neither redrawn nor replaced by the edit to the closing words.
        EXPECT_EQ(w->still(PreviewMoment::Heart).cacheKey(), kept);
        // No wait follows, so the closing still must already have been drawn by the render that
        // followed the edit.
        w->setMoment(PreviewMoment::Closing);
        EXPECT_EQ(picture->picture(),
                  CommandLineStill(config->boxTexts(), QStringLiteral("closing"), scratch));

        // Texts the show could not carry are not drawn: the window says why.
        const QImage shown = picture->picture();
        // 0xD800 alone is an unpaired high surrogate. The texts are refused before any render
        // starts, the status label names the box that holds it, and the picture stays as it was.
        box->setPlainText(QStringLiteral("半个") + QChar(0xD800));
        clock->advance(100);
        EXPECT_FALSE(w->renderer()->running());
        EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("预览_状态"))->text().contains(QStringLiteral("表白的话")));
        EXPECT_EQ(picture->picture(), shown);

        // Closing the window ends the renderer that was waiting for the next edit.
        w->close();
        EXPECT_FALSE(w->renderer()->hasSpare());
        // Closing every top-level window and delivering deferred deletes removes the widgets
        // before the context leaves its scope.
        for (QWidget *t : QApplication::topLevelWidgets())
            t->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The scheduler is unset before the clock it points to is destroyed at the end of the
    // function.
    SetCurrentScheduler(nullptr);
}

TEST(PreviewWindow, PlaysTheShowInItsPictureUntilEsc)
{
    auto clock = MakeVirtualScheduler();
    SetCurrentScheduler(clock.get());
    qApp->setQuitOnLastWindowClosed(false);
    {
        QWidget editor;
        // The window opens for a plain parent widget with a provider that returns empty texts, so
        // no configuration window is needed.
        PreviewWindow *w = OpenPreviewWindow(&editor, [] { return ShowTexts{}; });
        w->setRequestHook([](PreviewRequest &r) { r.program = QStringLiteral(AMOR_BIN_DIR "/amorbox"); });
        auto *picture = w->findChild<PreviewPicture *>(QStringLiteral("预览_画面"));
        ASSERT_NE(picture, nullptr);
        // frame carries the newest frame as a QImage in argument 0; finished is counted to check
        // that play ends once.
        QSignalSpy frames(w->player(), &PreviewPlayer::frame);
        QSignalSpy ended(w->player(), &PreviewPlayer::finished);
        w->findChild<QAbstractButton *>(QStringLiteral("预览_播放"))->click();
        EXPECT_TRUE(w->player()->running());
        // Each wait may take up to 60 s. Waiting for three frames makes sure the picture has been
        // replaced more than once.
        while (frames.size() < 3)
            ASSERT_TRUE(frames.wait(60000));
        // Frames come scaled to the picture, and the picture shows the newest.
        const QImage frame = frames.last().at(0).value<QImage>();
        // For a 640x480 picture, for example, 1920x1080 scaled with the aspect ratio kept gives
        // 640x360.
        EXPECT_EQ(frame.size(), QSize(1920, 1080).scaled(picture->size(), Qt::KeepAspectRatio));
        EXPECT_EQ(picture->picture(), frame);

        // The first Esc stops play and emits finished once; the second, with nothing playing,
        // closes the window.
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->player()->running());
        EXPECT_EQ(ended.size(), 1);
        EXPECT_TRUE(w->isVisible()); // Esc ended the play, not the window
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SetCurrentScheduler(nullptr);
}
