// SPDX-License-Identifier: GPL-3.0-or-later
// amor-show.exe: the show on Windows. Reads its texts from the content slot, runs
// the show's core on the Win32 platform in real time and returns its exit code.
//
// With AMOR_LATENESS_LOG set to a file name, the run writes there at its end how
// well it kept to its schedule (measurements; nothing else changes).
#include "carriedmedia.h"
#include "block.h"
#include "scheduler.h"
#include "showrun.h"
#include "slot.h"
#include "win32platform.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>

using namespace amor;
using namespace amor::win32;

namespace {

void WriteLatenessLog(const Win32Platform &platform, Win32EventClock &clock)
{
    const wchar_t *file = _wgetenv(L"AMOR_LATENESS_LOG");
    if (!file || !*file)
        return;
    FILE *f = _wfopen(file, L"w");
    if (!f)
        return;
    const Win32EventClock::Lateness &l = clock.lateness();
    std::fprintf(f, "run_s %.3f\n", clock.nowUs() / 1e6);
    std::fprintf(f, "waits %lld\n", static_cast<long long>(l.waits));
    std::fprintf(f, "late_mean_ms %.3f\n", l.waits ? l.sumUs / 1000.0 / l.waits : 0.0);
    std::fprintf(f, "late_max_ms %.3f\n", l.maxUs / 1000.0);
    std::fprintf(f, "late_max_at_s %.3f\n", l.maxAtUs / 1e6);
    std::fprintf(f, "paint_total_ms %.1f\n", platform.paintMsTotal());
    std::fprintf(f, "paint_max_ms %.3f\n", platform.paintMsMax());
    std::fclose(f);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Real pixels: the show fills the screen it measures.
    SetProcessDPIAware();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int code = 0;
    {
        Win32Platform platform(Win32Platform::Mode::Screen, ProgramFolder());
        RealScheduler scheduler(platform.eventClock());
        SetCurrentScheduler(&scheduler);

        show::ShowConfig config;
        config.texts = block::FieldsByName(block::Parse(ReadContentSlot()));
        const Blob music = CarriedMedia(":/show/music");
        config.embeddedMusic.assign(reinterpret_cast<const char *>(music.data), music.size);

        show::ShowRun run(std::move(config), platform, scheduler, nullptr);
        code = run.run();
        SetCurrentScheduler(nullptr);
        WriteLatenessLog(platform, platform.eventClock());
    }
    CoUninitialize();
    return code;
}
