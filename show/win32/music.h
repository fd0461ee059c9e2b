// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Plays one music file in an endless loop through MCI (the system's MP3 playback).
// Any failure (no sound device, a file that is not music, a folder) is final and
// silent: the show carries on without music.
#include <string>

namespace amor::win32 {

class LoopPlayer {
public:
    LoopPlayer() = default;
    ~LoopPlayer();
    LoopPlayer(const LoopPlayer &) = delete;
    LoopPlayer &operator=(const LoopPlayer &) = delete;

    void play(const std::wstring &path);
    void stop();
    bool playing() const { return open_; }
    // The MCI error of the last failed step (0 when none), for tests and logs.
    unsigned long lastError() const { return error_; }

private:
    bool open_ = false;
    unsigned long error_ = 0;
};

} // namespace amor::win32
