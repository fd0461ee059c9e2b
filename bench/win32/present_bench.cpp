// SPDX-License-Identifier: GPL-3.0-or-later
// amor-win32-bench: the Windows show's drawing at full size, on the screen it runs
// on (1920 x 1080 for the figures in bench/win32/run.sh), under Wine or on Windows.
//
// The scene is the show at its busiest: the backdrop, 60 petals, the 174 dots of
// both heart outlines, the rose bouquet at full size and a line of text. Each
// frame moves every petal (the petals' own step) and, in the "redraw" workload,
// also asks the show box to redraw itself whole (as the words after the flowers
// do at every fading step). Every figure comes from one process:
//
//   compose       the whole screen composed into a picture (no window)
//   layers/...    the full-screen layers as their own per-pixel translucent
//                 windows, as the show paints them on Windows before its backdrop
//                 appears (and everywhere after it, before the stage was made)
//   stage/...     the stage: one opaque window composing the layers, as the show
//                 paints them once its backdrop is up
//
// For each: milliseconds per frame (mean and worst, wall clock, the system's own
// work on the window included as far as it happens in this process), the process
// CPU time per frame, and the pixels handed to the system per frame.
//
//   amor-win32-bench [FRAMES [CASE]]   (default 120 frames, every case)
#include "scheduler.h"
#include "segments.h"
#include "showrun.h"
#include "spritebox.h"
#include "../showscene.h"
#include "petals.h"
#include "win32platform.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace amor;
using namespace amor::show;
using namespace amor::win32;

namespace {

// What the show paints, for the layers of the busiest moment.
class BenchScene : public Scene {
public:
    ShowLayers layers;
    void paintWindow(WindowId id, Painter &p, const Rect &area) const override
    {
        if (id == WindowId::Start) {
            p.drawStretchedPicture(layers.backdrop, Rect{0, 0, layers.screen.w, layers.screen.h}, area);
            return;
        }
        const SpriteBox *box = id == WindowId::Petal ? layers.petals : layers.show;
        p.fillRect(area, box ? box->background() : kColourKey);
        if (box)
            box->paint(p, area);
    }
    void paintScreen(Painter &p, const Rect &area, bool withPicture) const override
    {
        ComposeScreen(p, layers, area, withPicture);
    }
};

double CpuMs()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME &t) {
        return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

// Lets the system take the window's new pictures (messages, and the idle point
// at which Wine hands window pictures to the X server).
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

struct Figures {
    double meanMs = 0, maxMs = 0, cpuMs = 0, pixels = 0;
};

void Print(const char *name, const Figures &f)
{
    std::printf("%-16s %9.2f %9.2f %9.2f %12.0f\n", name, f.meanMs, f.maxMs, f.cpuMs, f.pixels);
    std::fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    SetProcessDPIAware();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int frames = argc > 1 ? std::max(1, _wtoi(argv[1])) : 120;
    const std::wstring only = argc > 2 ? argv[2] : L"";
    auto wanted = [&only](const wchar_t *name) { return only.empty() || only == name; };

    VirtualScheduler clock;
    SetCurrentScheduler(&clock);
    Win32Platform metrics(Win32Platform::Mode::Headless, ProgramFolder(), Size{1, 1});
    const Size screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};

    BenchScene scene;
    scene.layers.screen = screen;
    scene.layers.backdrop = media::kBackdrop;
    scene.layers.backdropVisible = true;

    Random random;
    PetalLayer petals(clock, metrics, nullptr, random, screen);
    petals.setRollsForTest([] { return std::pair{0, 1}; }); // no petals of its own
    const char *kinds[] = {"动画物体_花瓣1", "动画物体_花瓣2", "动画物体_花瓣3", "动画物体_花瓣4"};
    std::vector<int> petalIds;
    for (int i = 0; i < 60; ++i)
        petalIds.push_back(petals.box().create(kinds[i % 4], (i * 397) % screen.w, (i * 211) % screen.h));
    scene.layers.petals = &petals.box();

    SpriteBox box("show", ShowWindowTemplates(), clock, metrics, nullptr);
    box.setSize(screen);
    bench::FillHeartAndBouquet(box, clock, screen);
    box.setCaption("动画物体_表白的话1", "我们的故事从这里开始，一直走下去");
    const int line = box.create("动画物体_表白的话1", 0, 0);
    box.move(line, (screen.w - box.width(line)) / 2, screen.h * 3 / 4);
    scene.layers.show = &box;

    std::printf("amor-win32-bench: %d x %d, %d objects, %d frames\n", screen.w, screen.h,
                petals.box().objectCount() + box.objectCount(), frames);
    std::printf("%-16s %9s %9s %9s %12s\n", "case", "mean_ms", "max_ms", "cpu_ms", "pixels");

    // compose: the whole screen into a picture.
    if (wanted(L"compose")) {
        metrics.setScene(&scene);
        Figures f;
        const double cpu0 = CpuMs();
        for (int i = 0; i < std::max(frames / 4, 1); ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            Image img = metrics.composeScreen();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            f.meanMs += ms;
            f.maxMs = std::max(f.maxMs, ms);
        }
        const int n = std::max(frames / 4, 1);
        f.meanMs /= n;
        f.cpuMs = (CpuMs() - cpu0) / n;
        f.pixels = double(screen.w) * screen.h;
        Print("compose", f);
        metrics.setScene(nullptr);
    }

    for (bool stage : {false, true}) {
        for (bool redraw : {false, true}) {
            const wchar_t *name = stage ? (redraw ? L"stage/redraw" : L"stage/petals")
                                        : (redraw ? L"layers/redraw" : L"layers/petals");
            if (!wanted(name))
                continue;
            Win32Platform platform(Win32Platform::Mode::Screen, ProgramFolder());
            platform.setStageFromStart(false); // the layers keep their own windows until the stage shows
            platform.setScene(&scene);
            // The boxes' changes go to the windows, as the show wires them.
            petals.box().takeDirty();
            box.takeDirty();
            const int l1 = petals.box().addChangeListener([&] {
                for (const Rect &r : petals.box().takeDirty())
                    platform.invalidate(WindowId::Petal, r);
            });
            const int l2 = box.addChangeListener([&] {
                for (const Rect &r : box.takeDirty())
                    platform.invalidate(WindowId::Show, r);
            });
            const Rect full{0, 0, screen.w, screen.h};
            platform.createWindow(WindowId::Start, WindowSpec{full, false, false, "amor-win32-bench"});
            platform.createWindow(WindowId::Petal, WindowSpec{full, true, true, {}});
            platform.showWindow(WindowId::Petal);
            if (stage)
                platform.showWindow(WindowId::Start);
            platform.createWindow(WindowId::Show, WindowSpec{full, true, true, {}});
            platform.showWindow(WindowId::Show);
            for (int i = 0; i < 10; ++i)
                Pump();

            Figures f;
            const std::uint64_t px0 = platform.presentedPixels();
            const double cpu0 = CpuMs();
            for (int i = 0; i < frames; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                for (int id : petalIds) {
                    const int y = petals.box().top(id) + 4;
                    petals.box().move(id, petals.box().left(id) + 1, y > screen.h ? -40 : y);
                }
                if (redraw)
                    box.redraw();
                platform.repaintWindows(true);
                Pump();
                const double ms
                    = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                f.meanMs += ms;
                f.maxMs = std::max(f.maxMs, ms);
            }
            f.meanMs /= frames;
            f.cpuMs = (CpuMs() - cpu0) / frames;
            f.pixels = double(platform.presentedPixels() - px0) / frames;
            char narrow[32];
            std::snprintf(narrow, sizeof narrow, "%ls", name);
            Print(narrow, f);
            petals.box().removeChangeListener(l1);
            box.removeChangeListener(l2);
            platform.setScene(nullptr);
        }
    }
    SetCurrentScheduler(nullptr);
    CoUninitialize();
    return 0;
}
