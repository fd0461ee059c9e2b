// SPDX-License-Identifier: GPL-3.0-or-later
// amorbox.exe: the generator's windows, or one command of its command line when
// it is started with arguments.
#include "cli.h"
#include "genwindows.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    LocalFree(argv);
    if (!args.empty()) {
        amor::wingen::AttachStandardStreams();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // WIC scales an own picture
        return amor::wingen::RunCommandLine(args);
    }
    // The pictures are decoded by WIC, and the folder chooser needs COM too.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int code = amor::wingen::RunGeneratorWindows();
    CoUninitialize();
    return code;
}
