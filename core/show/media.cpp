// SPDX-License-Identifier: GPL-3.0-or-later
#include "media.h"

namespace amor::media {

const std::vector<Picture> &ShowPictures()
{
    // Built on the first call; every later call returns the same vector. Each entry is id, width,
    // height in pixels.
    static const std::vector<Picture> pictures = {
        {"show/backdrop", 2362, 1181},
        {"show/动画物体1", 100, 85},
        {"show/动画物体_花瓣1", 50, 31},
        {"show/动画物体_花瓣2", 40, 44},
        {"show/动画物体_花瓣3", 35, 37},
        {"show/动画物体_花瓣4", 30, 22},
        {"show/动画物体_牵牛花", 150, 500},
        {"show/动画物体_花朵1", 300, 450},
        {"show/动画物体_玫瑰花束", 595, 482},
        {"show/动画物体_爱心玫瑰", 1000, 750},
        {"show/动画物体_粉色爱心", 3543, 3318},
        {"show/动画物体_七夕", 1748, 1240},
        {"show/动画物体_七夕约吗", 1754, 1285},
        {"show/动画物体_Amor图片", 300, 120},
    };
    return pictures;
}

const Animation &OpeningAnimation()
{
    // 40 frames of 100 ms each, a 4 s cycle, at the interlude window's 400 x 372.
    static const Animation a{kOpening, 400, 372, std::vector<int>(40, 100)};
    return a;
}

const Animation &ClosingAnimation()
{
    static const Animation a{kClosing, 400, 372, std::vector<int>(40, 100)};
    return a;
}

const std::vector<Picture> &SplashPictures()
{
    static const std::vector<Picture> pictures = {
        {"generator/splash/动画物体1", 504, 80},
        {"generator/splash/动画物体2", 330, 80},
        {"generator/splash/动画物体3", 1093, 1094},
    };
    return pictures;
}

Size SizeOf(std::string_view id)
{
    // The still pictures are searched first, show then splash, and then the two animations. The
    // first entry whose id matches by content wins.
    for (const auto *list : {&ShowPictures(), &SplashPictures()})
        for (const Picture &p : *list)
            if (id == p.id)
                return {p.width, p.height};
    for (const Animation *a : {&OpeningAnimation(), &ClosingAnimation()})
        if (id == a->id)
            return {a->width, a->height};
    // An id in none of the lists gives a default Size, the empty size the header promises.
    return {};
}

std::string ShowPictureId(std::string_view templateName)
{
    // "动画物体_花瓣1" becomes "show/动画物体_花瓣1", an id of ShowPictures().
    return "show/" + std::string(templateName);
}

} // namespace amor::media
