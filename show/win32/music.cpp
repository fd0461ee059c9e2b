// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/win32/music.h"

#include <windows.h>
#include <mmsystem.h>

namespace amor::win32 {

namespace {
const wchar_t kAlias[] = L"amor_music";
}

LoopPlayer::~LoopPlayer() { stop(); }

void LoopPlayer::play(const std::wstring &path)
{
    stop();
    error_ = 0;
    const DWORD attrs = GetFileAttributesW(path.c_str());
    if (path.empty() || attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY))
        return; // nothing to play (a folder never plays): stay silent
    // The file may have any name ("music", "amor"): name the MP3 player explicitly.
    const std::wstring open = L"open \"" + path + L"\" type mpegvideo alias " + kAlias;
    error_ = mciSendStringW(open.c_str(), nullptr, 0, nullptr);
    if (error_ != 0)
        return;
    open_ = true;
    error_ = mciSendStringW((std::wstring(L"play ") + kAlias + L" from 0 repeat").c_str(), nullptr, 0,
                            nullptr);
    if (error_ != 0)
        stop();
}

void LoopPlayer::stop()
{
    if (!open_)
        return;
    mciSendStringW((std::wstring(L"close ") + kAlias).c_str(), nullptr, 0, nullptr);
    open_ = false;
}

} // namespace amor::win32
