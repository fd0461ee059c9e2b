// SPDX-License-Identifier: GPL-3.0-or-later
// The preview window opens where it covers none of the configuration window's
// controls. Run once per screen size (the offscreen platform's screen comes from
// the file named in QT_QPA_PLATFORM).
#include "previewwindow.h"
#include "qtclock.h"
#include "scheduler.h"
#include "windows.h"
#include "windowseams.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>

using namespace amor;

TEST(PreviewPlace, CoversNoControlOfTheConfigurationWindow)
{
    auto clock = MakeVirtualScheduler();
    SetCurrentScheduler(clock.get());
    qApp->setQuitOnLastWindowClosed(false);
    QTemporaryDir home, store;
    qputenv("HOME", home.path().toLocal8Bit());
    GeneratorContext context(store.path());
    WindowSeamsOf(context).sound = [](const QString &) {};
    WindowSeamsOf(context).programEnd = [](int) {};
    WindowSeamsOf(context).modalWindow = [](QWidget *w) { w->close(); };

    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(QString::number(avail.width()) + u'x' + QString::number(avail.height()),
              qEnvironmentVariable("AMOR_TEST_SCREEN"));
    ConfigWindow *config = LoadConfigWindow(context);
    ASSERT_NE(config, nullptr);
    clock->advance(2000); // the store's first open
    config->findChild<QAbstractButton *>(QStringLiteral("按钮_预览"))->click();
    auto *w = qobject_cast<PreviewWindow *>(config->findChild<QWidget *>(QStringLiteral("预览窗口")));
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();

    const QRect preview = w->frameGeometry();
    SCOPED_TRACE(QStringLiteral("preview %1,%2 %3x%4 compact %5")
                     .arg(preview.x()).arg(preview.y()).arg(preview.width()).arg(preview.height())
                     .arg(w->compact()).toStdString());
    EXPECT_TRUE(avail.contains(preview));
    int controls = 0;
    for (QWidget *c : config->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c->isWindow())
            continue;
        ++controls;
        const QRect r(config->mapToGlobal(QPoint(0, 0)) + c->pos(), c->size());
        EXPECT_FALSE(preview.intersects(r)) << c->objectName().toStdString();
    }
    EXPECT_GE(controls, 6);
    // Its own buttons and a readable picture fit in it.
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    EXPECT_GE(w->height(), w->minimumSizeHint().height());
    EXPECT_GE(w->width(), 220);
    config->close();
    QApplication::processEvents();
    SetCurrentScheduler(nullptr);
}

// A screen with no room anywhere gives no place (the caller then falls back).
TEST(PreviewPlace, NoRoomGivesNoPlace)
{
    bool compact = true;
    EXPECT_TRUE(PlacePreviewWindow(QRect(0, 0, 1024, 768), QRect(40, 40, 944, 688), QMargins(4, 32, 4, 4), 40, 100,
                                   &compact)
                    .isNull());
    const QRect right = PlacePreviewWindow(QRect(0, 0, 1920, 1080), QRect(600, 300, 720, 450), QMargins(), 40, 100,
                                           &compact);
    EXPECT_EQ(right, QRect(1328, 300, 592, 373));
    EXPECT_FALSE(compact);
}
