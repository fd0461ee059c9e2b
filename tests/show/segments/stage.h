// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A show box on a virtual clock with the show window's templates, the pictures
// replaced by plain pictures of the shipped sizes, and every box operation
// captured in a trace.
#include "contentblock.h"
#include "qtbridge.h"
#include "qtclock.h"
#include "qtpainter.h"
#include "qttrace.h"
#include "scheduler.h"
#include "segments.h"
#include "showtexts.h"
#include "spritebox.h"
#include "trace.h"

#include <QJsonObject>
#include <QList>
#include <QSize>

#include <memory>

namespace amor::test {

struct Stage {
    explicit Stage(QSize screen, const ShowTexts &texts = {});
    ~Stage();

    // Captured events of the show box ("create", "move", ...) touching object id.
    QList<QJsonObject> eventsFor(int id) const;
    // Captured events of one kind.
    QList<QJsonObject> events(const QString &ev) const { return EventsOf(trace, ev); }
    // Ids created from a template, in creation order.
    QList<int> created(const QString &templateName) const;
    // Width and height an object of the template has at a zoom (measured on a
    // scratch box, so the stage's box and trace are untouched).
    QSize sizeAt(const std::string &templateName, int perMille) const;
    qint64 now() const { return clock->nowMs(); }

    QSize screen;
    std::unique_ptr<VirtualScheduler> clock;
    Trace trace;
    std::unique_ptr<SpriteBox> box;
    show::ShowContext ctx;
};

// The templates of the show window with every picture as a file of its shipped size.
std::vector<SpriteTemplate> TestTemplates();

// Lines joined with CR LF, the way the texts are held.
QString Lines(std::initializer_list<const char16_t *> lines);

// trunc(a/2 - b/2) computed independently of the code under test.
int Half(int outer, int inner);

// The x, y of a "create" or "move" event.
inline QPoint At(const QJsonObject &e) { return QPoint(e.value("x").toInt(), e.value("y").toInt()); }

} // namespace amor::test
