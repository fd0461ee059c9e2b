/*
 * Helpers for the segments: one display string per line of a content-block field, and placing a
 * box object at the screen's centre.
 */
#include "segment_util.h"

#include "contentblock.h"
#include "spritebox.h"
#include "textcodec.h"

namespace amor::show::detail {

QStringList DisplayLines(const QByteArray &field)
{
    QStringList lines;
    for (const QByteArray &bytes : SplitBlockLines(field)) {
        QString line = DecodeText(bytes);
        // A line break left inside a decoded line becomes a space, so each entry is drawn as
        // exactly one line.
        for (QChar &c : line) {
            if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator)
                c = u' ';
        }
        lines << line;
    }
    return lines;
}

void CentreObject(ShowContext &ctx, int id)
{
    SpriteBox &box = *ctx.box;
    box.move(id, Centred(ScreenW(ctx), box.width(id)), Centred(ScreenH(ctx), box.height(id)));
}

} // namespace amor::show::detail
