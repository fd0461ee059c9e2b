// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's music: which file to play from the show's folder, and the show's own
// copy of the embedded music ("amor").
#include <string>

namespace amor {
class Platform;
class Trace;
}

namespace amor::show {

// What start-up decided to play and what it wrote to do so.
struct MusicPlan {
    // The file handed to the player: a name in the show's folder, or (for a
    // private copy) a path. Empty: nothing plays.
    std::string playFile;
    bool inRunFolder = true;
    bool userMusic = false; // "music" or "music.mp3" from the show's folder
    // The folder's "amor" belongs to this run: it was absent or held exactly the
    // embedded music (a copy left by an interrupted run), and was written now.
    bool ownAmor = false;
    // A foreign "amor" (not written by the show) is left alone; the embedded music
    // then plays from this private temporary file instead, removed at the end.
    std::string privateCopy;
};

// Chooses the music:
//  - "music" in the show's folder (a file or a folder of that name) plays first;
//  - otherwise "music.mp3";
//  - otherwise the embedded music, written to the folder's "amor". When "amor"
//    already exists and is not exactly the embedded music in a regular file, it is
//    someone else's: it is neither overwritten nor deleted, and the embedded music
//    is written to a private temporary file instead; so it is when the folder
//    cannot be written.
// Writes go through a temporary file and a rename, so "amor" is either complete or
// absent. Traces the write ("file") as it happens.
MusicPlan ChooseMusic(Platform &platform, const std::string &embedded, Trace *trace);

// Removes what ChooseMusic wrote: the folder's "amor" only when this run wrote it
// and it still holds the embedded music, and the private copy. A missing file is
// not an error.
void ReleaseMusic(Platform &platform, const MusicPlan &plan, const std::string &embedded, Trace *trace);

} // namespace amor::show
