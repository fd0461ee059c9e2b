// The show window's hidden templates: the pictures and text styles every segment
// copies into the box. Pictures come from the resources under :/show/.
#include "segments.h"
#include "templatenames.h"

#include "spritebox.h"

namespace amor::show {

namespace {

SpriteTemplate Picture(const QString &name)
{
    SpriteTemplate t;
    t.name = name;
    t.picture = QStringLiteral(":/show/") + name;
    return t;
}

// "宋体" is drawn with the serif CJK face, the default GB2312 face with the sans
// one; both named explicitly so that no other CJK face is picked by fallback.
QFont TextFont(const char *family, int pixelSize)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Bold);
    return f;
}

SpriteTemplate Text(const QString &name, const QString &caption, const QFont &font,
                    const QColor &colour)
{
    SpriteTemplate t;
    t.name = name;
    t.caption = caption;
    t.font = font;
    t.colour = colour;
    return t;
}

} // namespace

QList<SpriteTemplate> ShowWindowTemplates()
{
    const char *serif = "Noto Serif CJK SC";
    const char *sans = "Noto Sans CJK SC";
    return {
        Picture(tpl::kHeartDot),
        Text(tpl::kHeartWords, QStringLiteral("爱心内部语"), TextFont(sans, 29), QColor(255, 80, 128)),
        Picture(tpl::kPinkHeart),
        Text(tpl::kFestivalText, QStringLiteral("七夕，你我相约，可好？"), TextFont(sans, 32),
             QColor(0, 0, 0)),
        Picture(tpl::kQixi),
        Picture(tpl::kQixiDate),
        Text(tpl::kConfession, QStringLiteral("表白的话"), TextFont(serif, 20), QColor(0xff, 0, 0)),
        Picture(tpl::kMorningGlory),
        Picture(tpl::kFlower),
        Picture(tpl::kBouquet),
        Text(tpl::kAfterFlowers, QStringLiteral("献花之后的话"), TextFont(serif, 32), QColor(0xff, 0, 0)),
        Picture(tpl::kHeartOfRoses),
        Text(tpl::kClosing, QStringLiteral("结束语"), TextFont(sans, 29), QColor(0xff, 0x50, 0x80)),
        Picture(tpl::kAmorPicture),
    };
}

} // namespace amor::show
