// SPDX-License-Identifier: GPL-3.0-or-later
// The show's text on a composited desktop: real windows on an X server (Xvfb) with a
// compositing manager (xcompmgr). The screen, grabbed while a line is shown and while
// one fades in, must agree with the frame the renderer composes for the same layers,
// and the glyph edges must carry no olive tint from the colour key.
#include "desktop.h"
#include "segments.h"
#include "showrun.h"
#include "spritebox.h"
#include "templatenames.h"
#include "windowkit.h"

#include "fonts.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "qtpainter.h"
#include "scheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace amor;
using namespace amor::show;

namespace {

const QSize kScreen(1024, 768);

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    } while (t.elapsed() < ms);
}

// The screen as the X server shows it, once the compositor has settled: two grabs in
// a row that agree.
QImage GrabSettled()
{
    QImage last;
    for (int i = 0; i < 40; ++i) {
        Pump(150);
        QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}

// The olive cast the colour key RGB(128,128,0) gives a pixel it was blended with:
// green (and red) stand high above blue. Measured against the clean picture, so a
// pixel that is yellowish in the picture itself does not count.
int OliveCast(QRgb p) { return std::min(qRed(p), qGreen(p)) - qBlue(p); }

struct Comparison {
    int olive = 0;         // pixels whose olive cast exceeds the clean one by more than 24
    double meanDiff = 0;   // mean absolute channel difference
    int farOff = 0;        // pixels differing by more than 48 in some channel
    int pixels = 0;
};

Comparison Compare(const QImage &shot, const QImage &clean, const QRect &area)
{
    Comparison c;
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb s = shot.pixel(x, y), k = clean.pixel(x, y);
            if (OliveCast(s) - OliveCast(k) > 24)
                ++c.olive;
            const int dr = std::abs(qRed(s) - qRed(k)), dg = std::abs(qGreen(s) - qGreen(k)),
                      db = std::abs(qBlue(s) - qBlue(k));
            sum += dr + dg + db;
            if (std::max({dr, dg, db}) > 48)
                ++c.farOff;
            ++c.pixels;
        }
    }
    c.meanDiff = c.pixels ? sum / (3.0 * c.pixels) : 0;
    return c;
}

struct TextCase {
    const char *name;
    std::string tpl;
    std::string text;
    int transparency; // 0 shown; between: fading in
};
void PrintTo(const TextCase &c, std::ostream *os) { *os << c.name; }

class XServer {
public:
    bool start(QString *why)
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()
            || QStandardPaths::findExecutable("xcompmgr").isEmpty()) {
            *why = "Xvfb or xcompmgr is not installed";
            return false;
        }
        xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!xvfb_.waitForStarted()) {
            *why = "Xvfb does not start";
            return false;
        }
        QByteArray number;
        while (!number.contains('\n') && xvfb_.waitForReadyRead(10000))
            number += xvfb_.readAllStandardOutput();
        if (number.trimmed().isEmpty()) {
            *why = "Xvfb gave no display";
            return false;
        }
        display_ = ":" + number.trimmed();
        qputenv("DISPLAY", display_);
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    void startCompositor()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLatin1(display_));
        manager_.setProcessEnvironment(env);
        manager_.start("xcompmgr", {});
        manager_.waitForStarted();
    }
    ~XServer()
    {
        manager_.terminate();
        manager_.waitForFinished(5000);
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }

private:
    QProcess xvfb_, manager_;
    QByteArray display_;
};

TEST(CompositedText, ScreenAgreesWithTheRenderedFrameAndEdgesAreClean)
{
    XServer server;
    QString why;
    if (!server.start(&why))
        GTEST_SKIP() << why.toStdString();
    server.startCompositor();

    int argc = 1;
    char name[] = "show_composited_text";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QElapsedTimer waited;
    waited.start();
    while (!CompositingManagerRunning() && waited.elapsed() < 5000)
        Pump(50);
    ASSERT_TRUE(CompositingManagerRunning());
    RegisterEmbeddedFonts();

    std::unique_ptr<VirtualScheduler> clock = MakeVirtualScheduler();
    SetCurrentScheduler(clock.get());

    // The layers as they stand during the segments: backdrop, an empty petal
    // layer, the show box with one line of text.
    ShowLayers layers;
    layers.screen = FromQt(kScreen);
    layers.backdrop = media::kBackdrop;
    SpriteBox petals("petal", {}, *clock, DefaultMetrics());
    petals.setSize(FromQt(kScreen));
    SpriteBox box("show", ShowWindowTemplates(), *clock, DefaultMetrics());
    box.setSize(FromQt(kScreen));
    layers.petals = &petals;
    layers.show = &box;
    // The windows paint what a run would show with these layers.
    struct LayerScene : Scene {
        const ShowLayers &l;
        explicit LayerScene(const ShowLayers &layers) : l(layers) {}
        void paintWindow(WindowId id, Painter &p, const Rect &area) const override
        {
            if (id == WindowId::Start) {
                p.drawStretchedPicture(l.backdrop, Rect{0, 0, l.screen.w, l.screen.h}, area);
                return;
            }
            const SpriteBox *b = id == WindowId::Petal ? l.petals : l.show;
            p.fillRect(area, b->background());
            b->paint(p, area);
        }
        void paintScreen(Painter &p, const Rect &area, bool withPicture) const override
        {
            ComposeScreen(p, l, area, withPicture);
        }
    } scene(layers);

    {
        const Rect full{0, 0, kScreen.width(), kScreen.height()};
        DesktopPlatform host(QDir::tempPath(), true);
        host.setScene(&scene);
        box.addChangeListener([&] {
            for (const Rect &r : box.takeDirty())
                host.invalidate(WindowId::Show, r);
        });
        host.createWindow(WindowId::Start, WindowSpec{full, false, false, "I Amor You"});
        host.createWindow(WindowId::Petal, WindowSpec{full, true, true, {}});
        host.showWindow(WindowId::Petal);
        layers.backdropVisible = true;
        host.showWindow(WindowId::Start);
        host.createWindow(WindowId::Show, WindowSpec{full, true, true, {}});
        host.showWindow(WindowId::Show);

        const TextCase cases[] = {
            {"confession line shown", tpl::kConfession, "我愿是黑夜里的一盏明灯", 0},
            {"words after the flowers fading in, halfway", tpl::kAfterFlowers, "每一朵都是我精心为你挑选的", 50},
            {"words after the flowers starting to fade in", tpl::kAfterFlowers, "就像我对你的心", 86},
            {"closing words with a rare name and emoji", tpl::kClosing, "永远爱你的堃 🌹💕", 0},
        };
        const QString dir = QDir::temp().filePath(QStringLiteral("amor-composited-text"));
        QDir().mkpath(dir);
        int n = 0;
        for (const TextCase &c : cases) {
            SCOPED_TRACE(c.name);
            box.destroyAll();
            box.setCaption(c.tpl, c.text);
            const int id = box.create(c.tpl, 0, 0, true);
            box.move(id, (kScreen.width() - box.width(id)) / 2, (kScreen.height() - box.height(id)) / 2);
            box.setTransparency(id, c.transparency);

            const QImage shot = GrabSettled();
            QImage clean(kScreen, QImage::Format_RGB32), backdrop(kScreen, QImage::Format_RGB32);
            {
                QPainter p(&clean);
                QtPainter painter(p);
                ComposeScreen(painter, layers, full);
            }
            {
                QPainter p(&backdrop);
                QtPainter painter(p);
                PaintUnderPetals(painter, layers, full);
            }
            const QRect area = ToQt(box.rect(id)).adjusted(-4, -4, 4, 4).intersected(clean.rect());
            ++n;
            shot.copy(area).save(QStringLiteral("%1/case%2-screen.png").arg(dir).arg(n));
            clean.copy(area).save(QStringLiteral("%1/case%2-render.png").arg(dir).arg(n));

            const Comparison cmp = Compare(shot, clean, area);
            ASSERT_GT(cmp.pixels, 1000);
            EXPECT_EQ(cmp.olive, 0);
            // Small sizes may be hinted a little differently on the X server's
            // platform than offscreen; a blend with the key costs ten and more.
            EXPECT_LT(cmp.meanDiff, 6.0);
            EXPECT_LE(cmp.farOff, cmp.pixels / 200);
            // The text is really there: it differs from the bare backdrop.
            const Comparison bare = Compare(backdrop, clean, area);
            std::printf("%s: olive %d, mean diff %.2f, far off %d of %d; bare backdrop: mean diff %.2f\n", c.name,
                        cmp.olive, cmp.meanDiff, cmp.farOff, cmp.pixels, bare.meanDiff);
            EXPECT_GT(bare.meanDiff, 4 * cmp.meanDiff + 1);
        }
    }
    SetCurrentScheduler(nullptr);
}

} // namespace
