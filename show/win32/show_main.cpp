// SPDX-License-Identifier: GPL-3.0-or-later
// amor-show.exe: the show on Windows. Reads its texts from the content slot, runs
// the show's core on the Win32 platform in real time and returns its exit code.
//
// With AMOR_LATENESS_LOG set to a file name, the run writes there every wait that
// returned 50 ms or more after its deadline as it happens ("late <ms> at <s>"),
// and at its end how well it kept to its schedule (measurements; nothing else
// changes).
#include "carriedmedia.h"
#include "block.h"
#include "ownfiles.h"
#include "scheduler.h"
#include "showrun.h"
#include "show/win32/slot.h"
#include "win32platform.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>

using namespace amor;
using namespace amor::win32;

namespace {

FILE *OpenLatenessLog()
{
    const wchar_t *file = _wgetenv(L"AMOR_LATENESS_LOG");
    return file && *file ? _wfopen(file, L"w") : nullptr;
}

void WriteLatenessSummary(FILE *f, const Win32Platform &platform, const Win32EventClock &clock, long long over50,
                          long long over100)
{
    const Win32EventClock::Lateness &l = clock.lateness();
    std::fprintf(f, "run_s %.3f\n", clock.nowUs() / 1e6);
    std::fprintf(f, "waits %lld\n", static_cast<long long>(l.waits));
    std::fprintf(f, "late_mean_ms %.3f\n", l.waits ? l.sumUs / 1000.0 / l.waits : 0.0);
    std::fprintf(f, "late_max_ms %.3f\n", l.maxUs / 1000.0);
    std::fprintf(f, "late_max_at_s %.3f\n", l.maxAtUs / 1e6);
    std::fprintf(f, "late_over_50ms %lld\n", over50);
    std::fprintf(f, "late_over_100ms %lld\n", over100);
    std::fprintf(f, "paint_total_ms %.1f\n", platform.paintMsTotal());
    std::fprintf(f, "paint_max_ms %.3f\n", platform.paintMsMax());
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
        FILE *log = OpenLatenessLog();
        long long over50 = 0, over100 = 0;
        if (log)
            platform.eventClock().setLatenessHook([&](std::int64_t deadlineUs, std::int64_t lateUs) {
                over100 += lateUs >= 100000;
                if (lateUs < 50000)
                    return;
                ++over50;
                std::fprintf(log, "late %.3f at %.3f\n", lateUs / 1000.0, deadlineUs / 1e6);
                std::fflush(log);
            });
        RealScheduler scheduler(platform.eventClock());
        SetCurrentScheduler(&scheduler);

        show::ShowConfig config;
        config.texts = block::FieldsByName(block::Parse(ReadContentSlot()));
        const Blob music = CarriedMedia(":/show/music");
        config.embeddedMusic.assign(reinterpret_cast<const char *>(music.data), music.size);
        // The sender's own picture and song, carried after this program's image.
        const carried::Media own = CarriedMediaOfFile(ProgramPath());
        if (const carried::Entry *picture = own.find(carried::Kind::Picture))
            config.ownPicture = picture->bytes;
        if (const carried::Entry *song = own.find(carried::Kind::Music))
            config.ownMusic = song->bytes;

        show::ShowRun run(std::move(config), platform, scheduler, nullptr);
        code = run.run();
        SetCurrentScheduler(nullptr);
        if (log) {
            platform.eventClock().setLatenessHook(nullptr);
            WriteLatenessSummary(log, platform, platform.eventClock(), over50, over100);
            std::fclose(log);
        }
    }
    CoUninitialize();
    return code;
}
