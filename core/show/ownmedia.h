// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender's own backdrop picture and song, and the order in which the show
// takes them: a file beside the show first, then what the sender carried inside
// the program, then the show's built-in media.
//
// Picture: "picture.jpg", then "picture", in the show's folder: a regular file
// (never a link or a folder) of at most 20 MB, a JPEG or PNG within the size
// limits of mediacheck.h that the platform decodes. The first that does is the
// backdrop; otherwise the carried picture when it decodes; otherwise the built-in
// backdrop. Every one is drawn the same way, stretched over the screen.
//
// Music: the music rules of the show's folder ("music", "music.mp3") come first
// (music.h); without such a file the carried song plays (written as the show's
// own music file, exactly as the built-in music is) when it is an MP3; otherwise
// the built-in music.
#include <string>

namespace amor {
class Platform;
class Trace;
}

namespace amor::show {

inline constexpr const char *kPictureNames[] = {"picture.jpg", "picture"};
// The ids the platform knows the chosen own pictures by.
inline constexpr char kBesidePictureId[] = "own/beside";
inline constexpr char kCarriedPictureId[] = "own/carried";

struct BackdropChoice {
    std::string id;      // the picture id to stretch over the screen
    std::string source;  // "beside", "carried" or "built-in"
    std::string file;    // the file's name for "beside"
};

// Picks the backdrop in the order above and has the platform decode it. Reads no
// more than 20 MB of each candidate and writes nothing. Traces the choice
// ("backdrop") unless it is the built-in picture.
BackdropChoice ChooseBackdrop(Platform &platform, const std::string &carriedPicture, const std::string &builtInId,
                              Trace *trace);

// The song that plays when the show's folder has no music file: the carried one
// when it is an MP3, else the built-in music.
const std::string &SongToPlay(const std::string &carriedMusic, const std::string &builtInMusic);

} // namespace amor::show
