// SPDX-License-Identifier: GPL-3.0-or-later
#include "spritebox.h"

#include "scheduler.h"
#include "trace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

namespace amor {

namespace {

// What a caption shows: one line, control characters as spaces.
std::string DisplayCaption(std::string text)
{
    // Every byte below 0x20 becomes a space; the unsigned cast leaves bytes 0x80 and above, which
    // are negative as plain char, untouched, so multibyte UTF-8 survives.
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return text;
}

// Per-template state. caption is only read by create() for text templates, so setCaption changes
// what the next object shows and never an existing one.
struct TemplateData {
    SpriteTemplate def;
    std::string caption; // current caption for new objects
    // Filled once by pictureSizeOf; sized stays true even when the fallback size was used, so the
    // platform is asked at most once per template.
    Size pictureSize;    // known once an object of it was made
    bool sized = false;
};

struct Object {
    int id = 0;
    // Creation order, the tie-breaker in ids() so that within one layer a later object paints over
    // an earlier one.
    std::uint64_t seq = 0;
    int tpl = 0; // index into templates
    int x = 0, y = 0;
    // fx and fy carry the fractional part between autoAdvance ticks; move() resets them to the new
    // integer position.
    double fx = 0, fy = 0; // exact position while advancing
    Size natural;
    // Zoom in thousandths per axis: 1000 is natural size, 500 half, 2000 double.
    int zoomH = 1000, zoomV = 1000;
    int transparency = 0;
    int layer = 0;
    bool visible = true;
    std::string caption; // text objects
    bool isText = false;
    // Handle of the repeating autoAdvance timer, 0 when none runs.
    int advanceTimer = 0;
};

// A picture this large (the festival heart alone is 47 MB decoded) is given back
// to the platform once no object shows it.
constexpr std::int64_t kKeepPictureBytes = 4 * 1024 * 1024;

// Many scattered rectangles cost more to keep apart than to repaint a bit more.
constexpr size_t kMaxDirtyRects = 48;

} // namespace

struct SpriteBox::Impl {
    std::string name;
    std::vector<TemplateData> templates;
    std::unordered_map<std::string, int> templateIndex;
    Scheduler *scheduler = nullptr;
    const Metrics *metrics = nullptr;
    Trace *trace = nullptr;
    Size size;
    Colour background{128, 128, 0, 255};
    std::map<int, Object> objects;
    int nextId = 1;
    std::uint64_t nextSeq = 1;
    std::vector<Rect> dirty;
    bool trackDirty = false;
    // Each listener carries the handle addChangeListener returned, so it can be removed without
    // comparing functions.
    std::vector<std::pair<int, std::function<void()>>> listeners;
    int nextListener = 1;

    Size sizeOf(const Object &o) const
    {
        // Natural size times zoom / 1000, with the product taken in 64 bits and the result
        // truncated; for example 150 at zoom 1500 gives 225, and 3 at zoom 500 gives 1.
        return {int(std::int64_t(o.natural.w) * o.zoomH / 1000), int(std::int64_t(o.natural.h) * o.zoomV / 1000)};
    }
    Rect rectOf(const Object &o) const
    {
        const Size s = sizeOf(o);
        return {o.x, o.y, s.w, s.h};
    }
    Rect boxRect() const { return {0, 0, size.w, size.h}; }
    const Object *find(int id) const
    {
        auto it = objects.find(id);
        return it == objects.end() ? nullptr : &it->second;
    }
    Object *find(int id)
    {
        auto it = objects.find(id);
        return it == objects.end() ? nullptr : &it->second;
    }
    void traceEvent(const char *ev, TraceFields fields)
    {
        if (!trace || !trace->enabled())
            return;
        fields.emplace_back("box", name);
        trace->event(ev, std::move(fields));
    }
    // Nothing is recorded until takeDirty() has been called once. When the 49th rectangle arrives,
    // all of them collapse into their bounding union, so the list then holds one rectangle.
    void touch(const Rect &r)
    {
        if (!trackDirty || r.isEmpty())
            return;
        dirty.push_back(r);
        if (dirty.size() > kMaxDirtyRects) {
            Rect all;
            for (const Rect &d : dirty)
                all = all.united(d);
            dirty.assign(1, all);
        }
    }
    void changed()
    {
        if (listeners.empty())
            return;
        // A listener may remove listeners: call the ones present when this began.
        const auto now = listeners;
        // Works on the copy taken above: a listener added during this call is not run until the
        // next change, and one removed by an earlier listener is skipped by the handle check.
        for (const auto &[handle, fn] : now)
            if (std::any_of(listeners.begin(), listeners.end(), [&](const auto &l) { return l.first == handle; }))
                fn();
    }
    Size pictureSizeOf(TemplateData &t)
    {
        if (!t.sized) {
            t.sized = true;
            // An empty answer from the platform falls back to the template's standInSize, or to 64
            // x 64 when that is empty too.
            t.pictureSize = metrics->pictureSize(t.def.picture);
            if (t.pictureSize.isEmpty())
                t.pictureSize = !t.def.standInSize.isEmpty() ? t.def.standInSize : Size{64, 64};
        }
        return t.pictureSize;
    }
    void releaseIfUnused(int tpl)
    {
        const TemplateData &t = templates[size_t(tpl)];
        // Only measured picture templates whose decoded size at 4 bytes per pixel reaches 4 MiB
        // qualify: 1024 x 1024 is exactly 4 MiB and is released, 1023 x 1024 is kept. The loop
        // below also keeps the picture while any object still uses the template.
        if (t.def.picture.empty() || !t.sized
            || std::int64_t(t.pictureSize.w) * t.pictureSize.h * 4 < kKeepPictureBytes)
            return;
        for (const auto &[id, o] : objects)
            if (o.tpl == tpl)
                return;
        metrics->pictureUnused(t.def.picture);
    }
    void releaseAllUnused()
    {
        for (size_t i = 0; i < templates.size(); ++i)
            releaseIfUnused(int(i));
    }
};

SpriteBox::SpriteBox(std::string name, std::vector<SpriteTemplate> templates, Scheduler &scheduler,
                     const Metrics &metrics, Trace *trace)
    : d(std::make_unique<Impl>())
{
    d->name = std::move(name);
    d->scheduler = &scheduler;
    d->metrics = &metrics;
    d->trace = trace;
    // templateIndex maps each name to its position. With duplicate names, emplace keeps the first
    // index, so a later template of the same name is stored but cannot be reached through
    // create().
    for (SpriteTemplate &t : templates) {
        d->templateIndex.emplace(t.name, int(d->templates.size()));
        TemplateData td;
        td.caption = t.caption;
        td.def = std::move(t);
        d->templates.push_back(std::move(td));
    }
}

// Stops the advance timers, whose callbacks capture this box, so none fires on a destroyed box.
SpriteBox::~SpriteBox()
{
    for (auto &[id, o] : d->objects)
        if (o.advanceTimer)
            d->scheduler->stopTimer(o.advanceTimer);
}

const std::string &SpriteBox::name() const { return d->name; }

void SpriteBox::setSize(Size size)
{
    d->size = size;
    d->touch(d->boxRect());
    d->changed();
}

Size SpriteBox::size() const { return d->size; }

void SpriteBox::setBackground(Colour c)
{
    d->background = c;
    d->touch(d->boxRect());
    d->changed();
}

Colour SpriteBox::background() const { return d->background; }

int SpriteBox::create(const std::string &templateName, int x, int y, bool visible)
{
    // Returns 0 for an unknown template name; ids start at 1, so 0 never names an object, and
    // every query answers 0 or empty for it.
    auto ti = d->templateIndex.find(templateName);
    if (ti == d->templateIndex.end())
        return 0;
    TemplateData &t = d->templates[size_t(ti->second)];
    Object o;
    o.id = d->nextId++;
    o.seq = d->nextSeq++;
    o.tpl = ti->second;
    o.x = x;
    o.y = y;
    o.fx = x;
    o.fy = y;
    o.visible = visible;
    o.layer = t.def.layer;
    o.zoomH = o.zoomV = t.def.zoom > 0 ? t.def.zoom : 1000;
    // A template without a picture makes a text object: its current caption has control characters
    // replaced and is measured in the template's style to get its natural size.
    if (t.def.picture.empty()) {
        o.isText = true;
        o.caption = DisplayCaption(t.caption);
        o.natural = d->metrics->measureText(t.def.style, o.caption);
    } else {
        o.natural = d->pictureSizeOf(t);
    }
    const int id = o.id;
    const Object &stored = d->objects.emplace(id, std::move(o)).first->second;
    const Rect r = d->rectOf(stored);
    // A hidden object adds no dirty area, but listeners are still notified.
    if (visible)
        d->touch(r);
    d->traceEvent("create", {{"id", id}, {"tpl", templateName}, {"x", x}, {"y", y},
                             {"w", r.w}, {"h", r.h}, {"visible", visible}});
    d->changed();
    return id;
}

void SpriteBox::move(int id, int x, int y)
{
    Object *o = d->find(id);
    if (!o)
        return;
    // Both the old and the new rectangle are marked dirty, so the vacated area is repainted as
    // well as the new one.
    if (o->visible)
        d->touch(d->rectOf(*o));
    o->x = x;
    o->y = y;
    o->fx = x;
    o->fy = y;
    if (o->visible)
        d->touch(d->rectOf(*o));
    d->traceEvent("move", {{"id", id}, {"x", x}, {"y", y}});
    d->changed();
}

int SpriteBox::left(int id) const
{
    const Object *o = d->find(id);
    return o ? o->x : 0;
}

int SpriteBox::top(int id) const
{
    const Object *o = d->find(id);
    return o ? o->y : 0;
}

int SpriteBox::width(int id) const
{
    const Object *o = d->find(id);
    return o ? d->sizeOf(*o).w : 0;
}

int SpriteBox::height(int id) const
{
    const Object *o = d->find(id);
    return o ? d->sizeOf(*o).h : 0;
}

void SpriteBox::setZoom(int id, int horizontal, int vertical)
{
    Object *o = d->find(id);
    // A zoom of 0 or below on either axis is ignored entirely.
    if (!o || horizontal <= 0 || vertical <= 0)
        return;
    if (o->visible)
        d->touch(d->rectOf(*o));
    o->zoomH = horizontal;
    o->zoomV = vertical;
    if (o->visible)
        d->touch(d->rectOf(*o));
    d->traceEvent("zoom", {{"id", id}, {"h", horizontal}, {"v", vertical}});
    d->changed();
}

void SpriteBox::setTransparency(int id, int percent)
{
    Object *o = d->find(id);
    if (!o)
        return;
    o->transparency = std::clamp(percent, 0, 100);
    if (o->visible)
        d->touch(d->rectOf(*o));
    d->traceEvent("transparency", {{"id", id}, {"value", o->transparency}});
    d->changed();
}

void SpriteBox::setLayer(int id, int layer)
{
    Object *o = d->find(id);
    if (!o)
        return;
    o->layer = layer;
    if (o->visible)
        d->touch(d->rectOf(*o));
    d->traceEvent("layer", {{"id", id}, {"value", layer}});
    d->changed();
}

void SpriteBox::setVisible(int id, bool visible)
{
    Object *o = d->find(id);
    if (!o)
        return;
    o->visible = visible;
    // Marked dirty whatever the new value is, because both showing and hiding change the screen.
    d->touch(d->rectOf(*o));
    d->traceEvent("visible", {{"id", id}, {"value", visible}});
    d->changed();
}

bool SpriteBox::exists(int id) const { return d->find(id) != nullptr; }

void SpriteBox::destroy(int id)
{
    auto it = d->objects.find(id);
    if (it == d->objects.end())
        return;
    // The timer is stopped and the rectangle taken before erasing, because rectOf needs the
    // object. The release check runs after the erase, so this object no longer counts as a user of
    // its picture.
    if (it->second.advanceTimer)
        d->scheduler->stopTimer(it->second.advanceTimer);
    if (it->second.visible)
        d->touch(d->rectOf(it->second));
    const int tpl = it->second.tpl;
    d->objects.erase(it);
    d->traceEvent("destroy", {{"id", id}});
    d->releaseIfUnused(tpl);
    d->changed();
}

void SpriteBox::destroy(std::initializer_list<int> ids)
{
    for (int id : ids)
        destroy(id);
}

void SpriteBox::destroyAll()
{
    // Stops every timer, marks the whole box dirty even when it was empty, then offers every large
    // picture back to the platform.
    for (auto &[id, o] : d->objects)
        if (o.advanceTimer)
            d->scheduler->stopTimer(o.advanceTimer);
    d->objects.clear();
    d->touch(d->boxRect());
    d->traceEvent("destroy_all", {});
    d->releaseAllUnused();
    d->changed();
}

void SpriteBox::redraw()
{
    // The whole box is marked dirty and listeners are notified, whether or not anything changed.
    d->touch(d->boxRect());
    d->changed();
}

void SpriteBox::setCaption(const std::string &templateName, const std::string &text)
{
    auto ti = d->templateIndex.find(templateName);
    if (ti == d->templateIndex.end())
        return;
    // Marks nothing dirty and notifies no listener; the raw text is stored and cleaned only when
    // create() copies it into an object.
    d->templates[size_t(ti->second)].caption = text;
    d->traceEvent("caption", {{"tpl", templateName}, {"text", text}});
}

void SpriteBox::autoAdvance(int id, int step, int intervalMs, bool stopAtBorder, bool destroyWhenStopped)
{
    Object *o = d->find(id);
    if (!o)
        return;
    // A second call replaces the running advance rather than adding one.
    if (o->advanceTimer)
        d->scheduler->stopTimer(o->advanceTimer);
    const double angle = d->templates[size_t(o->tpl)].def.angle;
    // The template angle is in degrees, clockwise from straight up. For example 90 with step 2
    // gives dx = 2 and a cosine of about 1e-16, which the cut-offs below turn into an exact 0.
    const double a = angle * std::numbers::pi / 180.0;
    // Clockwise from straight up: right is sin, up is cos (screen y grows downward).
    double dx = step * std::sin(a);
    double dy = -step * std::cos(a);
    if (std::abs(dx) < 1e-9)
        dx = 0;
    if (std::abs(dy) < 1e-9)
        dy = 0;
    d->traceEvent("advance", {{"id", id}, {"step", step}, {"interval", intervalMs}, {"angle", angle}});
    o->advanceTimer = d->scheduler->startTimer(intervalMs, true, [this, id, dx, dy, stopAtBorder,
                                                                  destroyWhenStopped] {
        Object *o = d->find(id);
        if (!o)
            return;
        if (o->visible)
            d->touch(d->rectOf(*o));
        o->fx += dx;
        o->fy += dy;
        // trunc cuts toward zero, so at 45 degrees with step 1 fx runs 0.707 and then 1.414, which
        // gives x 0 and then 1.
        o->x = int(std::trunc(o->fx));
        o->y = int(std::trunc(o->fy));
        const Rect r = d->rectOf(*o);
        if (o->visible)
            d->touch(r);
        // Stops once the rectangle no longer overlaps the box at all. The object is erased here
        // directly rather than through destroy(), because its timer is already stopped and the
        // removal counts as this tick's change.
        if (stopAtBorder && !r.intersects(d->boxRect())) {
            d->scheduler->stopTimer(o->advanceTimer);
            o->advanceTimer = 0;
            if (destroyWhenStopped) {
                const int tpl = o->tpl;
                d->objects.erase(id);
                d->traceEvent("destroy", {{"id", id}});
                d->releaseIfUnused(tpl);
            }
        }
        d->changed();
    });
}

int SpriteBox::objectCount() const { return int(d->objects.size()); }

std::vector<int> SpriteBox::ids() const
{
    std::vector<const Object *> order;
    order.reserve(d->objects.size());
    for (const auto &[id, o] : d->objects)
        order.push_back(&o);
    // Ascending layer, then creation order; paint() draws in this order, so later entries appear
    // on top.
    std::sort(order.begin(), order.end(), [](const Object *a, const Object *b) {
        return a->layer != b->layer ? a->layer < b->layer : a->seq < b->seq;
    });
    std::vector<int> out;
    out.reserve(order.size());
    for (const Object *o : order)
        out.push_back(o->id);
    return out;
}

Rect SpriteBox::rect(int id) const
{
    const Object *o = d->find(id);
    return o ? d->rectOf(*o) : Rect();
}

int SpriteBox::transparency(int id) const
{
    const Object *o = d->find(id);
    return o ? o->transparency : 0;
}

int SpriteBox::layer(int id) const
{
    const Object *o = d->find(id);
    return o ? o->layer : 0;
}

bool SpriteBox::isVisible(int id) const
{
    const Object *o = d->find(id);
    return o && o->visible;
}

int SpriteBox::zoomH(int id) const
{
    const Object *o = d->find(id);
    return o ? o->zoomH : 0;
}

int SpriteBox::zoomV(int id) const
{
    const Object *o = d->find(id);
    return o ? o->zoomV : 0;
}

std::string SpriteBox::templateOf(int id) const
{
    const Object *o = d->find(id);
    return o ? d->templates[size_t(o->tpl)].def.name : std::string();
}

std::string SpriteBox::caption(int id) const
{
    const Object *o = d->find(id);
    return o ? o->caption : std::string();
}

void SpriteBox::paint(Painter &painter) const
{
    paint(painter, Rect{0, 0, 0, 0});
}

void SpriteBox::paint(Painter &painter, const Rect &clip) const
{
    // A clip of no size at all (0, 0, 0, 0) means "everything".
    const bool clipped = !(clip == Rect{});
    const Rect boxRect = d->boxRect();
    painter.save();
    painter.clipTo(boxRect);
    for (int id : ids()) {
        const Object &o = *d->find(id);
        if (!o.visible || o.transparency >= 100)
            continue;
        const Rect r = d->rectOf(o);
        if (r.isEmpty() || !r.intersects(boxRect) || (clipped && !r.intersects(clip)))
            continue;
        // For example a transparency of 25 gives opacity 0.75; objects at 100 are skipped above.
        painter.setOpacity((100 - o.transparency) / 100.0);
        const TemplateData &t = d->templates[size_t(o.tpl)];
        if (o.isText) {
            painter.drawText(t.def.style, o.caption, {o.x, o.y}, o.natural, o.zoomH / 1000.0,
                             o.zoomV / 1000.0);
        } else {
            Rect visible = r.intersected(boxRect);
            if (clipped)
                visible = visible.intersected(clip);
            painter.drawPicture(t.def.picture, r, visible);
        }
    }
    painter.restore();
}

std::vector<Rect> SpriteBox::takeDirty()
{
    // The first call turns on dirty tracking for good. Rectangles are cut to the box, those wholly
    // outside are dropped, and the list starts empty again.
    d->trackDirty = true;
    std::vector<Rect> out;
    const Rect boxRect = d->boxRect();
    for (const Rect &r : d->dirty) {
        const Rect in = r.intersected(boxRect);
        if (!in.isEmpty())
            out.push_back(in);
    }
    d->dirty.clear();
    return out;
}

int SpriteBox::addChangeListener(std::function<void()> listener)
{
    // Handles start at 1 and are never reused, so removing a stale handle removes nothing.
    const int handle = d->nextListener++;
    d->listeners.emplace_back(handle, std::move(listener));
    return handle;
}

void SpriteBox::removeChangeListener(int handle)
{
    auto &l = d->listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [handle](const auto &e) { return e.first == handle; }), l.end());
}

} // namespace amor
