#include "look.h"
#include "windows.h"

#include "scheduler.h"
#include "spritebox.h"
#include "spriteboxview.h"
#include "trace.h"
#include "windowkit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace amor {

namespace {

// Stand-ins for the splash pictures, written once to a private folder so that
// the sprite box loads them like any picture.
QString SplashPicture(const QString &name, QSize size, const StandInPainter &standIn)
{
    const QString resource = QStringLiteral(":/generator/splash/") + name;
    if (QFile::exists(resource))
        return resource;
    static QTemporaryDir dir;
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!QFile::exists(path))
        LoadPicture({}, size, standIn).save(path);
    return path;
}

void DrawTitleStandIn(QPainter &p, QSize size, const QString &text)
{
    QFont f = SerifFont(size.height() - 14, true);
    QPainterPath path;
    path.addText(0, 0, f, text);
    const QRectF r = path.boundingRect();
    const double scale = std::min((size.width() - 8) / r.width(), (size.height() - 8) / r.height());
    p.translate(size.width() / 2.0, size.height() / 2.0);
    p.scale(scale, scale);
    p.translate(-r.center());
    QLinearGradient rainbow(r.topLeft(), r.topRight());
    const QColor colours[] = {QColor(0xff, 0x30, 0x60), QColor(0xff, 0x90, 0x20), QColor(0xf0, 0xd0, 0x20),
                              QColor(0x40, 0xc0, 0x50), QColor(0x30, 0x90, 0xf0), QColor(0xa0, 0x50, 0xe0)};
    for (int i = 0; i < 6; ++i)
        rainbow.setColorAt(i / 5.0, colours[i]);
    p.setPen(QPen(QColor(255, 255, 255, 220), 3 / scale));
    p.setBrush(rainbow);
    p.drawPath(path);
}

void DrawMoonStandIn(QPainter &p, QSize size)
{
    const QRectF all(0, 0, size.width(), size.height());
    QRadialGradient sky(all.center(), size.width() / 2.0);
    sky.setColorAt(0, QColor(0x2a, 0x2a, 0x60));
    sky.setColorAt(1, QColor(0x08, 0x08, 0x20));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawEllipse(all);
    QRadialGradient moon(all.center(), size.width() * 0.33);
    moon.setColorAt(0, QColor(0xff, 0xf4, 0xb0));
    moon.setColorAt(0.9, QColor(0xf8, 0xd8, 0x50));
    moon.setColorAt(1, QColor(0xf0, 0xc0, 0x30, 0));
    p.setBrush(moon);
    p.drawEllipse(all.center(), size.width() * 0.33, size.height() * 0.33);
    // A bridge and the couple, in silhouette.
    p.setBrush(QColor(0x10, 0x10, 0x18));
    const double w = size.width(), h = size.height();
    QPainterPath bridge;
    bridge.moveTo(w * 0.08, h * 0.78);
    bridge.quadTo(w * 0.5, h * 0.58, w * 0.92, h * 0.78);
    bridge.lineTo(w * 0.92, h * 0.82);
    bridge.quadTo(w * 0.5, h * 0.64, w * 0.08, h * 0.82);
    bridge.closeSubpath();
    p.drawPath(bridge);
    for (double x : {0.455, 0.53}) {
        p.drawEllipse(QPointF(w * x, h * 0.5), w * 0.018, w * 0.018);
        p.drawRoundedRect(QRectF(w * (x - 0.022), h * 0.52, w * 0.044, h * 0.14), 8, 8);
    }
}

} // namespace

SplashWindow::SplashWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("启动窗口"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(704, 413);

    QList<SpriteTemplate> templates;
    const struct {
        const char16_t *name;
        QSize size;
        StandInPainter draw;
    } pictures[] = {
        {u"动画物体1", QSize(504, 80), [](QPainter &p, QSize s) { DrawTitleStandIn(p, s, QStringLiteral("告白宝盒 Amorbox")); }},
        {u"动画物体2", QSize(330, 80), [](QPainter &p, QSize s) { DrawTitleStandIn(p, s, QStringLiteral("七夕专版")); }},
        {u"动画物体3", QSize(1093, 1094), DrawMoonStandIn},
    };
    for (const auto &pic : pictures) {
        SpriteTemplate t;
        t.name = QString::fromUtf16(pic.name);
        t.picture = SplashPicture(t.name, pic.size, pic.draw);
        t.standInSize = pic.size;
        templates.append(t);
    }
    box_ = new SpriteBox(QStringLiteral("splash"), templates, CurrentScheduler(), &CurrentTrace(), this);
    box_->setBackground(kColourKey);
    box_->setSize(QSize(328, 200));
    view_ = new SpriteBoxView(box_, this);
    view_->setObjectName(QStringLiteral("动画框1"));
    view_->setGeometry(0, 0, 328, 200);
}

SplashWindow::~SplashWindow()
{
    if (timer_)
        CurrentScheduler().stopTimer(timer_);
}

void SplashWindow::created()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    resize(area.size());
    move(area.topLeft());
    view_->resize(size());
    box_->setSize(size());
    // Only the objects show; the box colour is keyed out. Without a compositor
    // a see-through window would turn black, so the desktop as it was when the
    // splash opened is drawn behind the objects instead.
    if (CompositingManagerRunning()) {
        ApplyColourKey(this, kColourKey);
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
    SpriteBox *box = box_;
    auto screenSize = [this] {
        QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        return s ? s->geometry().size() : size();
    };
    auto alive = [&self] { return self && self->isVisible(); };

    const int a = box->create(QStringLiteral("动画物体1"), 0, 0, true);
    const int b = box->create(QStringLiteral("动画物体2"), 0, 0, true);
    for (int i = 1; i <= 50; ++i) {
        box->setZoom(a, 20 * i);
        box->setZoom(b, 20 * i);
        const QSize screenNow = screenSize();
        const double W = screenNow.width(), H = screenNow.height();
        const double wA = box->width(a), hA = box->height(a), wB = box->width(b), hB = box->height(b);
        box->move(a, int(W / 2 - wA / 2), int(H / 2 - hA / 2));
        box->move(b, int(W / 2 - wB / 2), int(H / 2 - hB / 2 + hA));
        clock.wait(50);
        if (!alive())
            return;
    }
    clock.wait(3000);
    if (!alive())
        return;

    box->destroyAll();
    const int c = box->create(QStringLiteral("动画物体3"), 0, 0, true);
    box->setZoom(c, 500);
    {
        const QSize screenNow = screenSize();
        const double W = screenNow.width(), H = screenNow.height();
        box->move(c, int(W / 2 - box->width(c) / 2.0), int(H / 2 - box->height(c) / 2.0));
    }
    for (int i = 1; i <= 100; ++i) {
        box->setTransparency(c, 100 - i);
        clock.wait(50);
        if (!alive())
            return;
    }
    clock.wait(3000);
    if (!alive())
        return;

    // The main window comes first, so that a window always remains open.
    LoadMainWindow();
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

SplashWindow *LoadSplashWindow()
{
    auto *w = new SplashWindow;
    w->created();
    w->show();
    return w;
}

} // namespace amor
