// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A screen of a chosen size that records what the run asks of its windows.
#include "showplatform.h"
#include "showrun.h"

#include <QStringList>

namespace amor::show::testing {

class FakeHost : public QtShowPlatform {
public:
    // Each message is stored as title and text joined into one string, so tests can compare
    // messages as plain strings.
    FakeHost(QSize screen, const QString &runDir) : QtShowPlatform(runDir, screen)
    {
        setMessageHook([this](const QString &title, const QString &text) { messages << title + text; });
    }
    // Only records the request and creates no window. Start adds nothing here and is recorded by
    // showWindow as "backdrop". Opening and Closing share one entry of the form "picture:" plus
    // the window's name.
    void createWindow(WindowId id, const WindowSpec &) override
    {
        switch (id) {
        case WindowId::Start: break;
        case WindowId::Petal: calls << "petal"; break;
        case WindowId::Show: calls << "show"; break;
        case WindowId::Opening:
        case WindowId::Closing: calls << QStringLiteral("picture:") + WindowName(id); break;
        }
    }
    void showWindow(WindowId id) override
    {
        if (id == WindowId::Start)
            calls << "backdrop";
    }
    // Records each request for a colour-key refresh, whichever window it names.
    void refreshColourKey(WindowId) override { calls << "colourKey"; }

    QStringList messages, calls;
};

} // namespace amor::show::testing
