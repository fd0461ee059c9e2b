// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowkit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVariant>

#if __has_include(<xcb/xcb.h>) && defined(AMOR_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define AMOR_XCB 1
#endif

#include <cstring>

namespace amor {

namespace {
// Key and alpha are stored as dynamic properties on the window, which is how ColourKeyOf and
// WindowAlpha read back what was set.
const char kKeyProperty[] = "amorColourKey";
const char kAlphaProperty[] = "amorWindowAlpha";
} // namespace

void ApplyColourKey(QWidget *window, const QColor &key)
{
    if (!window)
        return;
    // The key goes on the top-level window, where ColourKeyOf finds it from any child widget.
    window = window->window();
    if (!window->testAttribute(Qt::WA_TranslucentBackground))
        window->setAttribute(Qt::WA_TranslucentBackground);
    window->setProperty(kKeyProperty, QVariant::fromValue(key));
    window->update();
}

QColor ColourKeyOf(const QWidget *widget)
{
    if (!widget)
        return {};
    const QVariant v = widget->window()->property(kKeyProperty);
    return v.isValid() ? v.value<QColor>() : QColor();
}

void KeyOutColour(QImage &image, const QColor &key, const QRect &area)
{
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied
             || image.format() == QImage::Format_ARGB32);
    const QRect r = (area.isNull() ? image.rect() : area).intersected(image.rect());
    // Only fully opaque pixels match; a key-coloured pixel with alpha below 255 has different bits
    // and is left as it is.
    const QRgb k = qRgb(key.red(), key.green(), key.blue()); // opaque key pixel
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y)) + r.left();
        // Zero is fully transparent in both accepted formats.
        for (int x = 0; x < r.width(); ++x)
            if (line[x] == k)
                line[x] = 0;
    }
}

void SetWindowAlpha(QWidget *window, int alpha)
{
    if (!window)
        return;
    // An out-of-range value such as 300 or -1 becomes 255, fully opaque.
    if (alpha < 0 || alpha > 255)
        alpha = 255;
    window->setProperty(kAlphaProperty, alpha);
    // For example, alpha 128 gives an opacity of about 0.50.
    window->setWindowOpacity(alpha / 255.0);
    // Qt does not always pass a new opacity on to X11 without a repaint.
    window->update();
}

int WindowAlpha(const QWidget *window)
{
    if (!window)
        return 255;
    const QVariant v = window->property(kAlphaProperty);
    return v.isValid() ? v.toInt() : 255;
}

bool CompositingManagerRunning()
{
    // Non-X11 platforms are reported as composing without any check.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
#ifdef AMOR_XCB
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    // The screen number of the default screen: the display name's ".N" part.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // For DISPLAY ":0.1" the last dot follows the last colon, so the screen is 1; for "a.b:0" the
    // dot precedes the colon and the screen stays 0.
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, name.size(), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t *owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    // A compositing manager owns this selection while it runs; XCB_NONE means nobody does.
    const bool running = owner && owner->owner != XCB_NONE;
    // Both replies are allocated by xcb and must be freed here; freeing a null reply does nothing.
    free(owner);
    free(atom);
    return running;
#else
    return false;
#endif
}

FixedWindow::FixedWindow(bool topmost, QWidget *parent) : QWidget(parent)
{
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (topmost)
        flags |= Qt::Tool | Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    // A close neither deletes the widget nor ends its ownership by the caller.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void FixedWindow::closeForGood()
{
    mayClose_ = true;
    close();
}

void FixedWindow::closeEvent(QCloseEvent *event)
{
    // Only a close started by closeForGood is accepted, since it sets mayClose_ before calling
    // close().
    if (mayClose_)
        event->accept();
    else
        event->ignore();
}

// Accepting keeps the key from reaching a parent widget.
void FixedWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc (and every other key) closes nothing.
    event->accept();
}

} // namespace amor
