// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sprite box ("animation box"): sprite objects created from named templates,
// moved, zoomed, blended and layered, with automatic advance. This is the model;
// a platform paints it through paint() into its own Painter, so windows and
// offscreen frames look the same. Drawing order: layer, then creation order. Text
// objects show their caption as plain text on one line (never markup, never
// wrapped) in the template's style, and measure as that text; the box clips
// everything.
//
// Ids are positive and unique per box. Every operation on an id that no longer
// exists does nothing, and every read on it returns 0.
#include "platform.h"
#include "types.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace amor {

class Scheduler;
class Trace;

// One hidden template object of a window: either a picture or a caption.
struct SpriteTemplate {
    std::string name;    // e.g. "动画物体_花瓣1"
    std::string picture; // picture id; empty for a text object
    std::string caption; // initial caption of a text object
    TextStyle style;     // text objects: family, pixel size, weight, colour
    int zoom = 1000;     // per mille, both axes
    int layer = 0;
    double angle = 0;    // degrees clockwise from straight up (direction of automatic advance)
    // Size of the stand-in drawn when the platform has no such picture (64 x 64 if unset).
    Size standInSize;
};

class SpriteBox {
public:
    // name is used in traces ("show", "petal", "splash"). metrics measures
    // captions and tells pictures' sizes.
    SpriteBox(std::string name, std::vector<SpriteTemplate> templates, Scheduler &scheduler,
              const Metrics &metrics, Trace *trace = nullptr);
    ~SpriteBox();
    SpriteBox(const SpriteBox &) = delete;
    SpriteBox &operator=(const SpriteBox &) = delete;

    const std::string &name() const;
    void setSize(Size size);
    Size size() const;
    void setBackground(Colour c);
    Colour background() const;

    // New object from a template with its top-left at (x, y); 0 for an unknown template.
    int create(const std::string &templateName, int x, int y, bool visible = true);
    void move(int id, int x, int y);
    int left(int id) const;
    int top(int id) const;
    int width(int id) const; // current (zoomed) size of what the object shows
    int height(int id) const;
    // Per mille on each axis; ignored unless both are positive.
    void setZoom(int id, int horizontal, int vertical);
    void setZoom(int id, int perMille) { setZoom(id, perMille, perMille); }
    // 0 opaque .. 100 invisible, linear blend.
    void setTransparency(int id, int percent);
    void setLayer(int id, int layer);
    void setVisible(int id, bool visible = true);
    bool exists(int id) const;
    void destroy(int id);
    void destroy(std::initializer_list<int> ids);
    void destroyAll();
    void redraw();
    // Caption used by objects created from the template afterwards.
    void setCaption(const std::string &templateName, const std::string &text);
    // From now on move the object by step pixels along its angle every intervalMs.
    // With stopAtBorder the advance stops once no part of the object lies inside
    // the box, and with destroyWhenStopped the object is then destroyed.
    void autoAdvance(int id, int step, int intervalMs, bool stopAtBorder, bool destroyWhenStopped);

    int objectCount() const;
    std::vector<int> ids() const; // in drawing order (bottom first)
    // Current rectangle of an object (empty for a missing id).
    Rect rect(int id) const;
    int transparency(int id) const;
    int layer(int id) const;
    bool isVisible(int id) const;
    int zoomH(int id) const;
    int zoomV(int id) const;
    std::string templateOf(int id) const;
    std::string caption(int id) const; // text objects: their own caption

    // Paints every visible object (not the background) in drawing order; with a
    // clip, objects outside it are skipped.
    void paint(Painter &painter) const;
    void paint(Painter &painter, const Rect &clip) const;
    // Area changed since the last call (in box coordinates, inside the box), for
    // partial repaints. Tracking starts with the first call.
    std::vector<Rect> takeDirty();

    // Called after every change of what the box shows. Returns a handle.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int handle);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace amor
