// SPDX-License-Identifier: GPL-3.0-or-later
#include "look.h"
#include "windows.h"

#include "media.h"
#include "qtbridge.h"
#include "qtpainter.h"
#include "scheduler.h"
#include "spritebox.h"
#include "spriteboxview.h"
#include "trace.h"
#include "windowkit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace amor {

SplashWindow::SplashWindow(GeneratorContext &context)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), context_(context)
{
    setObjectName(QStringLiteral("启动窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(704, 413);

    // The splash pictures of the media table, each template named as its picture.
    std::vector<SpriteTemplate> templates;
    for (const media::Picture &pic : media::SplashPictures()) {
        SpriteTemplate t;
        t.picture = pic.id;
        t.name = t.picture.substr(t.picture.rfind('/') + 1);
        t.standInSize = Size{pic.width, pic.height};
        templates.push_back(t);
    }
    box_ = std::make_unique<SpriteBox>("splash", std::move(templates), CurrentScheduler(), DefaultMetrics(),
                                       &CurrentTrace());
    box_->setBackground(kColourKey);
    box_->setSize(Size{328, 200});
    view_ = new SpriteBoxView(box_.get(), this);
    view_->setObjectName(QStringLiteral("动画框1"));
    view_->setGeometry(0, 0, 328, 200);
}

SplashWindow::~SplashWindow()
{
    if (timer_)
        CurrentScheduler().stopTimer(timer_);
    // The view watches the box: it goes first.
    delete view_;
    view_ = nullptr;
}

void SplashWindow::created()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    resize(area.size());
    move(area.topLeft());
    view_->resize(size());
    box_->setSize(FromQt(size()));
    // Only the objects show; the box colour is keyed out. Without a compositor
    // a see-through window would turn black, so the desktop as it was when the
    // splash opened is drawn behind the objects instead.
    if (CompositingManagerRunning()) {
        ApplyColourKey(this, QtColourKey());
    } else if (screen) {
        const QPixmap desktop = screen->grabWindow(0);
        static_cast<SpriteBoxView *>(view_)->setUnderlay([desktop](QPainter &p, const QRect &area) {
            p.drawPixmap(area, desktop, area);
        });
    }
    timer_ = CurrentScheduler().startTimer(1000, false, [this] { animate(); });
}

void SplashWindow::animate()
{
    Scheduler &clock = CurrentScheduler();
    // The tick runs once; it is stopped first so that it cannot come back while
    // the animation waits.
    clock.stopTimer(timer_);
    timer_ = 0;
    QPointer<SplashWindow> self(this);
    SpriteBox *box = box_.get();
    auto screenSize = [this] {
        QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        return s ? s->geometry().size() : size();
    };
    // Waits, then tells whether the splash is still there to go on with.
    auto waitAlive = [&clock, &self](int ms) {
        clock.wait(ms);
        return self && self->isVisible();
    };

    const int a = box->create("动画物体1", 0, 0, true);
    const int b = box->create("动画物体2", 0, 0, true);
    for (int i = 1; i <= 50; ++i) {
        box->setZoom(a, 20 * i);
        box->setZoom(b, 20 * i);
        const QSize screenNow = screenSize();
        const double W = screenNow.width(), H = screenNow.height();
        const double wA = box->width(a), hA = box->height(a), wB = box->width(b), hB = box->height(b);
        box->move(a, int(W / 2 - wA / 2), int(H / 2 - hA / 2));
        box->move(b, int(W / 2 - wB / 2), int(H / 2 - hB / 2 + hA));
        if (!waitAlive(50))
            return;
    }
    if (!waitAlive(3000))
        return;

    box->destroyAll();
    const int c = box->create("动画物体3", 0, 0, true);
    box->setZoom(c, 500);
    {
        const QSize screenNow = screenSize();
        const double W = screenNow.width(), H = screenNow.height();
        box->move(c, int(W / 2 - box->width(c) / 2.0), int(H / 2 - box->height(c) / 2.0));
    }
    for (int i = 1; i <= 100; ++i) {
        box->setTransparency(c, 100 - i);
        if (!waitAlive(50))
            return;
    }
    if (!waitAlive(3000))
        return;

    // The main window comes first, so that a window always remains open.
    LoadMainWindow(context_);
    if (self)
        close();
}

void SplashWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

SplashWindow *LoadSplashWindow(GeneratorContext &context)
{
    auto *w = new SplashWindow(context);
    w->created();
    w->show();
    return w;
}

} // namespace amor
