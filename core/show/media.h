// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The show's media table: every picture and animation the show draws, by id, with
// its size, and the frame delays of the animations. Both platform layers carry
// the same files (media/assets) under these ids; a test checks the table against
// the files.
#include "types.h"

#include <string>
#include <string_view>
#include <vector>

namespace amor::media {

struct Picture {
    const char *id; // "show/<name>"
    int width;
    int height;
};

// An animated picture: its frames, each shown for its delay before the next.
struct Animation {
    const char *id;
    int width;
    int height;
    std::vector<int> delaysMs; // one per frame
};

// Every still picture of the show (sprite templates and the backdrop).
const std::vector<Picture> &ShowPictures();
// The two picture-window animations.
const Animation &OpeningAnimation();
const Animation &ClosingAnimation();
// The generator's splash pictures.
const std::vector<Picture> &SplashPictures();

// The size of a picture or animation of the table; empty when it is not in it.
Size SizeOf(std::string_view id);

// Ids.
inline constexpr char kBackdrop[] = "show/backdrop";
inline constexpr char kOpening[] = "show/opening";
inline constexpr char kClosing[] = "show/closing";
inline constexpr char kMusic[] = "show/music";
// "show/" + name: a show window template's picture.
std::string ShowPictureId(std::string_view templateName);

} // namespace amor::media
