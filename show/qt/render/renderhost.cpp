// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderhost.h"

#include "qtbridge.h"
#include "qtpainter.h"
#include "scheduler.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>

namespace amor::show {

// Paints the backdrop stretched over the whole screen into an opaque image and keeps it as the
// host's desktop, which QtPainter::drawDesktop then shows under every later frame. The whole
// screen is marked changed because everything drawn over the desktop now has a new background.
void RenderHost::showBackdropAsDesktop(const std::string &id)
{
    const QSize screen = ToQt(screenSize());
    QImage img(screen, QImage::Format_RGB32);
    QPainter p(&img);
    QtPainter painter(p);
    painter.drawStretchedPicture(id, Rect{0, 0, screen.width(), screen.height()},
                                 Rect{0, 0, screen.width(), screen.height()});
    p.end();
    desktop_ = img;
    changedAll();
}

QRegion RenderHost::takeChanged()
{
    const QRect screen(QPoint(0, 0), ToQt(screenSize()));
    // With all_ set, the whole screen is returned. all_ is set at construction and after any
    // window is created or shown. Otherwise the collected rectangles are clipped to the screen, so
    // parts of windows hanging off it are never repainted. Both are cleared, so each change is
    // reported once.
    QRegion r = all_ ? QRegion(screen) : changed_.intersected(screen);
    all_ = false;
    changed_ = QRegion();
    return r;
}

void RenderHost::createWindow(WindowId id, const WindowSpec &spec)
{
    // The geometry is remembered so that invalidate can move window-local areas into screen
    // coordinates, and destroyWindow can mark the area the window left.
    geometry_[id] = ToQt(spec.geometry);
    changedAll();
}

void RenderHost::showWindow(WindowId) { changedAll(); }

void RenderHost::destroyWindow(WindowId id)
{
    // Removing a window marks the area it covered; an unknown id marks nothing.
    if (auto it = geometry_.find(id); it != geometry_.end())
        changed(it->second);
    geometry_.erase(id);
}

void RenderHost::setWindowAlpha(WindowId id, int)
{
    // Only the window's area is marked; the alpha value itself is not kept here.
    if (auto it = geometry_.find(id); it != geometry_.end())
        changed(it->second);
}

void RenderHost::invalidate(WindowId id, const Rect &area)
{
    const auto it = geometry_.find(id);
    // A window with no recorded geometry is taken to sit at the screen's origin, so an area of (5,
    // 5, 10, 10) is marked as it stands.
    const QPoint at = it != geometry_.end() ? it->second.topLeft() : QPoint();
    changed(ToQt(area).translated(at));
}

QImage ComposeFrame(const ShowRun &run, const QtShowPlatform &host)
{
    // The screen size comes from the run's layers, not from the host's screenSize, so the picture
    // matches what the run lays out.
    return ComposeFrame(run, ToQt(run.layers().screen), &host.desktop());
}

QRegion FrameComposer::update()
{
    const QSize screen = ToQt(run_.layers().screen);
    // An empty screen paints nothing and leaves the host's changes untaken, so they are reported
    // at the next update that has a screen.
    if (screen.isEmpty())
        return {};
    QRegion area = host_.takeChanged();
    // On the first update frame_ is null, so its size differs, as it does after any change of
    // screen size. The new image's contents are undefined, so the whole screen is repainted
    // whatever the host reported.
    if (frame_.size() != screen) {
        frame_ = QImage(screen, QImage::Format_RGB32);
        area = QRect(QPoint(0, 0), screen);
    }
    if (area.isEmpty())
        return area;
    QPainter p(&frame_);
    QtPainter painter(p, &host_.desktop());
    // Each rectangle of the region is painted on its own, so two far-apart rectangles cost their
    // own areas, not the box around them.
    for (const QRect &r : area)
        run_.paintScreen(painter, FromQt(r));
    return area;
}

FrameRecorder::FrameRecorder(Scheduler &scheduler, const ShowRun &run, const QtShowPlatform &host, QString dir,
                             int fps)
    : scheduler_(scheduler), run_(run), host_(host), dir_(std::move(dir))
{
    QDir().mkpath(dir_);
    // The interval is in whole milliseconds and at least 1. fps 25 gives 40 ms and fps 30 gives
    // 33, so frames fall slightly off exact thirtieths. An fps of 0 or less counts as 1 and gives
    // 1000.
    timer_ = scheduler_.startTimer(qMax(1, 1000 / qMax(fps, 1)), true, [this] { capture(); });
}

FrameRecorder::~FrameRecorder()
{
    scheduler_.stopTimer(timer_);
}

void FrameRecorder::capture()
{
    if (run_.layers().screen.isEmpty())
        return;
    // The virtual time is zero-padded to seven digits so that names sort by time: 1500 ms becomes
    // t0001500.png. A time of eight digits makes a longer name.
    const QString name = QStringLiteral("t%1.png").arg(scheduler_.nowMs(), 7, 10, QLatin1Char('0'));
    ComposeFrame(run_, host_).save(QDir(dir_).filePath(name), "PNG", 60);
    ++frames_;
}

void Yuv420Frame::update(const QImage &rgb, const QRegion &area)
{
    if (rgb.size() != size_) {
        size_ = rgb.size();
        // The Y plane takes one byte per pixel and U and V a quarter each: 640x480 gives 307200 +
        // 76800 + 76800 = 460800 bytes. The buffer is left uninitialized because the whole picture
        // is converted straight after.
        bytes_ = QByteArray(qsizetype(size_.width()) * size_.height() * 3 / 2, Qt::Uninitialized);
        convert(rgb, rgb.rect());
        return;
    }
    for (const QRect &r : area)
        convert(rgb, r);
}

namespace {

// x86-64's baseline vectors lack 32-bit multiplies; with AVX2 there the loops run
// several times faster. The best version is chosen once at start-up.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#define AMOR_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define AMOR_VECTOR_CLONES
#endif

// BT.601 from full-range RGB to limited-range YCbCr in 16-bit fixed point. Plain
// loops over whole rows, so that the compiler turns them into vector code.
AMOR_VECTOR_CLONES void LumaRow(const quint32 *__restrict in, uchar *__restrict out, int n)
{
    for (int i = 0; i < n; ++i) {
        const quint32 p = in[i];
        const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
        // The 16 << 16 term is the limited-range offset and 32768 rounds. Black gives ((16 << 16)
        // + 32768) >> 16 = 16, and white gives 56284 * 255 plus the same offsets, which shifts
        // down to 235.
        out[i] = uchar((16829 * r + 33039 * g + 6416 * b + (16 << 16) + 32768) >> 16);
    }
}

// One chroma row from two pixel rows: each sample averages a 2x2 block.
AMOR_VECTOR_CLONES void ChromaRow(const quint32 *__restrict row0, const quint32 *__restrict row1, uchar *__restrict u,
               uchar *__restrict v, int n)
{
    for (int i = 0; i < n; ++i) {
        const quint32 a = row0[2 * i], b = row0[2 * i + 1], c = row1[2 * i], d = row1[2 * i + 1];
        const int r = int(((a >> 16) & 0xff) + ((b >> 16) & 0xff) + ((c >> 16) & 0xff) + ((d >> 16) & 0xff));
        const int g = int(((a >> 8) & 0xff) + ((b >> 8) & 0xff) + ((c >> 8) & 0xff) + ((d >> 8) & 0xff));
        // The U and V coefficients each sum to zero, so a grey block gives exactly 128 in both.
        // The offset is 128 << 18, and 1 << 17 rounds.
        const int bl = int((a & 0xff) + (b & 0xff) + (c & 0xff) + (d & 0xff));
        // Sums of four: scale by 2^18 instead of 2^16.
        u[i] = uchar((-9714 * r - 19070 * g + 28784 * bl + (128 << 18) + (1 << 17)) >> 18);
        v[i] = uchar((28784 * r - 24103 * g - 4681 * bl + (128 << 18) + (1 << 17)) >> 18);
    }
}

} // namespace

void Yuv420Frame::convert(const QImage &rgb, const QRect &area)
{
    // Whole 2x2 blocks: a chroma sample covers four pixels.
    const int x0 = qMax(0, area.left() & ~1);
    // Areas are widened to whole 2x2 blocks and clipped to the picture: an area from x 3 to 6
    // becomes 2 to 7 (x0 2, x1 8). Because width and height are even, x1 and y1 stay even and row
    // y + 1 always exists.
    const int y0 = qMax(0, area.top() & ~1);
    const int x1 = qMin(size_.width(), (area.right() + 2) & ~1);
    const int y1 = qMin(size_.height(), (area.bottom() + 2) & ~1);
    if (x1 <= x0 || y1 <= y0)
        return;
    const int w = size_.width();
    const int cw = w / 2;
    auto *yPlane = reinterpret_cast<uchar *>(bytes_.data());
    // U follows the w*h bytes of Y, and V follows the (w/2)*(h/2) bytes of U.
    uchar *uPlane = yPlane + qsizetype(w) * size_.height();
    uchar *vPlane = uPlane + qsizetype(cw) * (size_.height() / 2);
    for (int y = y0; y < y1; y += 2) {
        // Rows are read as 32-bit pixels, so rgb must have four bytes a pixel, as the RGB32 images
        // made by ComposeFrame and FrameComposer do.
        const auto *row0 = reinterpret_cast<const quint32 *>(rgb.constScanLine(y)) + x0;
        const auto *row1 = reinterpret_cast<const quint32 *>(rgb.constScanLine(y + 1)) + x0;
        LumaRow(row0, yPlane + qsizetype(y) * w + x0, x1 - x0);
        LumaRow(row1, yPlane + qsizetype(y + 1) * w + x0, x1 - x0);
        const qsizetype c = qsizetype(y / 2) * cw + x0 / 2;
        ChromaRow(row0, row1, uPlane + c, vPlane + c, (x1 - x0) / 2);
    }
}

VideoFrameClock::VideoFrameClock(Scheduler &scheduler, int fps, Sink sink)
    : scheduler_(scheduler), fps_(qMax(fps, 1)), sink_(std::move(sink))
{
    arm();
}

VideoFrameClock::~VideoFrameClock()
{
    if (timer_)
        scheduler_.stopTimer(timer_);
}

void VideoFrameClock::arm()
{
    // Each frame's due time comes from its index, not from the previous firing, so lateness never
    // accumulates: at 30 fps, frames 1, 2 and 3 fall at 33, 66 and 100 ms. A frame already overdue
    // is started with a delay of 0.
    const qint64 due = qint64(next_) * 1000 / fps_;
    timer_ = scheduler_.startTimer(int(qMax<qint64>(0, due - scheduler_.nowMs())), false, [this] {
        // The timer has fired, so it is cleared before the sink runs. If the sink returns false
        // nothing re-arms, and the destructor has no timer to stop.
        timer_ = 0;
        const int index = next_++;
        if (sink_(index, scheduler_.nowMs()))
            arm();
    });
}

} // namespace amor::show
