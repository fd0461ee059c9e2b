// SPDX-License-Identifier: GPL-3.0-or-later
// The show window's hidden templates: the pictures and text styles every segment
// copies into the box. Pictures are the media table's "show/<name>".
#include "media.h"
#include "segments.h"
#include "spritebox.h"
#include "templatenames.h"

namespace amor::show {

namespace {

SpriteTemplate Picture(const char *name)
{
    SpriteTemplate t;
    t.name = name;
    t.picture = media::ShowPictureId(name);
    return t;
}

// "宋体" is drawn with the serif CJK face, the default GB2312 face with the sans
// one; both named explicitly so that no other CJK face is picked by fallback.
// The show draws bold text only.
SpriteTemplate Text(const char *name, const char *caption, const char *family, int pixelSize,
                    Colour colour)
{
    SpriteTemplate t;
    t.name = name;
    t.caption = caption;
    t.style = TextStyle{family, pixelSize, true, colour};
    return t;
}

} // namespace

std::vector<SpriteTemplate> ShowWindowTemplates()
{
    const char *serif = "Noto Serif CJK SC";
    const char *sans = "Noto Sans CJK SC";
    return {
        Picture(tpl::kHeartDot),
        Text(tpl::kHeartWords, "爱心内部语", sans, 29, {255, 80, 128}),
        Picture(tpl::kPinkHeart),
        Text(tpl::kFestivalText, "七夕，你我相约，可好？", sans, 32, {0, 0, 0}),
        Picture(tpl::kQixi),
        Picture(tpl::kQixiDate),
        Text(tpl::kConfession, "表白的话", serif, 20, {0xff, 0, 0}),
        Picture(tpl::kMorningGlory),
        Picture(tpl::kFlower),
        Picture(tpl::kBouquet),
        Text(tpl::kAfterFlowers, "献花之后的话", serif, 32, {0xff, 0, 0}),
        Picture(tpl::kHeartOfRoses),
        Text(tpl::kClosing, "结束语", sans, 29, {0xff, 0x50, 0x80}),
        Picture(tpl::kAmorPicture),
    };
}

} // namespace amor::show
