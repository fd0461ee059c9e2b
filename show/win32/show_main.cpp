// SPDX-License-Identifier: GPL-3.0-or-later
// amor-show.exe: the show on Windows. Reads its texts from the content slot, runs
// the show's core on the Win32 platform in real time and returns its exit code.
#include "carriedmedia.h"
#include "block.h"
#include "ownfiles.h"
#include "scheduler.h"
#include "showrun.h"
#include "slot.h"
#include "win32platform.h"

#include <windows.h>
#include <objbase.h>

using namespace amor;
using namespace amor::win32;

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
        // The sender's own picture and song, carried after this program's image.
        const carried::Media own = CarriedMediaOfFile(ProgramPath());
        if (const carried::Entry *picture = own.find(carried::Kind::Picture))
            config.ownPicture = picture->bytes;
        if (const carried::Entry *song = own.find(carried::Kind::Music))
            config.ownMusic = song->bytes;

        show::ShowRun run(std::move(config), platform, scheduler, nullptr);
        code = run.run();
        SetCurrentScheduler(nullptr);
    }
    CoUninitialize();
    return code;
}
