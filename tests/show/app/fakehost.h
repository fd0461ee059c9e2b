#pragma once
// A screen of a chosen size that records what the run asks of its windows.
#include "showrun.h"

#include <QStringList>

namespace amor::show::testing {

class FakeHost : public ShowHost {
public:
    explicit FakeHost(QSize screen) : screen_(screen) {}
    QSize screenSize() const override { return screen_; }
    void message(const QString &title, const QString &text) override { messages << title + text; }
    void petalWindowLoaded(ShowLayers &) override { calls << "petal"; }
    void pictureWindowShown(ShowLayers &l) override { calls << "picture:" + l.picture->name(); }
    void backdropShown(ShowLayers &) override { calls << "backdrop"; }
    void showWindowLoaded(ShowLayers &) override { calls << "show"; }
    void colourKeyAgain(ShowLayers &) override { calls << "colourKey"; }
    void trimWorkingSet() override { ++trims; }

    QStringList messages, calls;
    int trims = 0;

private:
    QSize screen_;
};

} // namespace amor::show::testing
