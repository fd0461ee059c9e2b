// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop.h"

#include "block.h"
#include "qtbridge.h"
#include "scheduler.h"
#include "showrun.h"
#include "windowkit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "fonts.h"

namespace amor::show {

namespace {

// Paints a keyed layer: where the scene fills with the key colour the layer stays
// fully transparent, so anti-aliased edges and fading sprites keep their own alpha
// and blend with whatever lies beneath the window, never with the key colour.
class KeyedPainter : public QtPainter {
public:
    using QtPainter::QtPainter;
    void fillRect(const Rect &r, Colour c) override
    {
        if (!(c == kColourKey)) {
            QtPainter::fillRect(r, c);
            return;
        }
        qt().save();
        qt().setCompositionMode(QPainter::CompositionMode_Source);
        qt().fillRect(ToQt(r), Qt::transparent);
        qt().restore();
    }
};

bool IsPicture(WindowId id) { return id == WindowId::Opening || id == WindowId::Closing; }

const char *ObjectName(WindowId id)
{
    switch (id) {
    case WindowId::Start: return "startWindow";
    case WindowId::Petal: return "petalWindow";
    case WindowId::Show: return "showWindow";
    case WindowId::Opening: return "openingWindow";
    case WindowId::Closing: return "closingWindow";
    }
    return "";
}

// One window of the show, painted from the scene. A keyed layer composes the
// repainted area in a picture so that the colour key can be applied to exactly
// the pixels the scene produced. Without a compositor the petal window is the
// stage (the whole screen as seen, but the picture window), and a picture window
// blends its face over the stage's picture of the screen beneath it.
class SceneWindow : public FixedWindow {
public:
    SceneWindow(const DesktopPlatform &platform, WindowId id, const WindowSpec &spec, bool stage)
        : FixedWindow(spec.topmost), platform_(platform), id_(id), keyed_(spec.colourKeyed), stage_(stage)
    {
        setObjectName(QString::fromLatin1(ObjectName(id)));
        if (!spec.title.empty())
            setWindowTitle(ToQt(spec.title));
        setGeometry(ToQt(spec.geometry));
        if (IsPicture(id))
            setFixedSize(ToQt(spec.geometry.size()));
        if (keyed_ && !stage_)
            ApplyColourKey(this, QtColourKey());
        else
            setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        const Scene *scene = platform_.scene();
        const QRect area = e->rect();
        if (!scene)
            return;
        if (keyed_ && !stage_) {
            QImage frame(area.size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
            {
                QPainter p(&frame);
                p.translate(-area.topLeft());
                KeyedPainter painter(p, &platform_.desktop());
                scene->paintWindow(id_, painter, FromQt(area));
            }
            KeyOutColour(frame, QtColourKey());
            QPainter p(this);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(area.topLeft(), frame);
            return;
        }
        QPainter p(this);
        QtPainter painter(p, &platform_.desktop());
        if (stage_) {
            scene->paintScreen(painter, FromQt(area), false);
        } else if (IsPicture(id_) && !platform_.composited()) {
            const QPoint at = pos();
            p.save();
            p.translate(-at);
            scene->paintScreen(painter, FromQt(area.translated(at)), false);
            p.restore();
            p.setOpacity(platform_.windowAlpha(id_) / 255.0);
            scene->paintWindow(id_, painter, FromQt(area));
        } else {
            scene->paintWindow(id_, painter, FromQt(area));
        }
    }
    void mousePressEvent(QMouseEvent *) override {} // clicking the picture does nothing

private:
    const DesktopPlatform &platform_;
    WindowId id_;
    bool keyed_;
    bool stage_;
};

void Dispose(QPointer<FixedWindow> &w)
{
    if (w) {
        w->closeForGood();
        delete w.data();
    }
}

} // namespace

DesktopPlatform::DesktopPlatform(QString runDir, std::optional<bool> composited)
    : QtShowPlatform(std::move(runDir)), composited_(composited ? *composited : CompositingManagerRunning())
{
}

DesktopPlatform::~DesktopPlatform()
{
    for (WindowId id : {WindowId::Closing, WindowId::Opening, WindowId::Show, WindowId::Petal, WindowId::Start})
        Dispose(windows_[id]);
}

QWidget *DesktopPlatform::window(WindowId id) const
{
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget *DesktopPlatform::pictureWindow() const
{
    if (QWidget *w = window(WindowId::Opening))
        return w;
    return window(WindowId::Closing);
}

int DesktopPlatform::windowAlpha(WindowId id) const
{
    auto it = alpha_.find(id);
    return it == alpha_.end() ? 255 : it->second;
}

void DesktopPlatform::createWindow(WindowId id, const WindowSpec &spec)
{
    Dispose(windows_[id]);
    if (id == WindowId::Show && !composited_)
        return; // the stage composes the show box itself
    const bool stage = id == WindowId::Petal && !composited_;
    if (stage) {
        // The stage: what the desktop showed before the show began, then the
        // backdrop; the show box is composed over the petals once it exists.
        if (QScreen *s = QGuiApplication::primaryScreen())
            desktop_ = s->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    }
    windows_[id] = new SceneWindow(*this, id, spec, stage);
}

void DesktopPlatform::showWindow(WindowId id)
{
    FixedWindow *w = windows_[id];
    if (!w)
        return;
    if (IsPicture(id) && composited_)
        SetWindowAlpha(w, windowAlpha(id));
    w->show();
    w->raise();
    if (id == WindowId::Start) {
        // Without a window manager a newly mapped window lands on top: put the
        // topmost layers back above the backdrop.
        for (WindowId above : {WindowId::Petal, WindowId::Show, WindowId::Opening, WindowId::Closing})
            if (FixedWindow *o = windows_[above])
                o->raise();
        if (FixedWindow *petal = windows_[WindowId::Petal])
            petal->update();
        // The picture of the desktop is never drawn again: give it back (a
        // screen's worth of memory for the rest of the run).
        desktop_ = QImage();
    }
}

void DesktopPlatform::hideWindow(WindowId id)
{
    if (FixedWindow *w = windows_[id])
        w->hide();
}

void DesktopPlatform::destroyWindow(WindowId id)
{
    Dispose(windows_[id]);
    alpha_.erase(id);
}

void DesktopPlatform::setWindowAlpha(WindowId id, int alpha)
{
    alpha_[id] = alpha;
    FixedWindow *w = windows_[id];
    if (!w)
        return;
    if (composited_)
        SetWindowAlpha(w, alpha);
    else
        w->update();
}

void DesktopPlatform::refreshColourKey(WindowId id)
{
    if (FixedWindow *w = windows_[id]; w && composited_)
        ApplyColourKey(w, QtColourKey());
}

void DesktopPlatform::invalidate(WindowId id, const Rect &area)
{
    const QRect r = ToQt(area);
    if (!composited_ && id == WindowId::Show)
        id = WindowId::Petal; // composed on the stage
    if (FixedWindow *w = windows_[id])
        w->update(r);
    if (!composited_ && !IsPicture(id)) {
        // Petals fall beneath a picture window: keep its blended picture fresh.
        for (WindowId p : {WindowId::Opening, WindowId::Closing})
            if (FixedWindow *w = windows_[p]; w && w->geometry().intersects(r))
                w->update(r.translated(-w->pos()));
    }
}

void DesktopPlatform::showMessage(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

int RunShowProgram(QApplication &app, const QByteArray &slot, const QString &folder, const carried::Media &own)
{
    Q_UNUSED(app);
    amor::RegisterEmbeddedFonts();
    std::unique_ptr<Scheduler> clock = MakeRealScheduler();
    SetCurrentScheduler(clock.get());

    ShowConfig config;
    config.texts = block::FieldsByName(block::Parse(std::string_view(slot.constData(), size_t(slot.size()))));
    config.embeddedMusic = EmbeddedMusic();
    SetOwnMedia(config, own);

    DesktopPlatform platform(folder);
    platform.setMusicPlayer(MakeMediaPlayer());
    int code = 0;
    {
        ShowRun run(std::move(config), platform, *clock, nullptr);
        // Ctrl-C, a kill or a closed terminal end the show as its own end does:
        // the music stops and the show's own music file is removed.
        EndOnSignals ending([&platform, &run] {
            platform.stopMusic();
            ReleaseMusic(platform, run.music(), EmbeddedMusic(), nullptr);
        });
        code = run.run();
    }
    SetCurrentScheduler(nullptr);
    return code;
}

} // namespace amor::show
