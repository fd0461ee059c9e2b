// SPDX-License-Identifier: GPL-3.0-or-later
#include "segment_util.h"

#include "block.h"
#include "spritebox.h"

namespace amor::show::detail {

std::vector<std::string> DisplayLines(const ShowContext &ctx, const std::string &field)
{
    std::vector<std::string> lines;
    // Each line of the field as block::SplitLines splits it, passed through the context's codec
    // when one is set and otherwise kept as raw bytes.
    for (const std::string &bytes : block::SplitLines(field)) {
        const std::string line = ctx.decode ? ctx.decode(bytes) : bytes;
        std::string out;
        out.reserve(line.size());
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\r' || c == '\n') {
                out += ' ';
            } else if (c == '\xE2' && i + 2 < line.size() && line[i + 1] == '\x80'
                       && (line[i + 2] == '\xA8' || line[i + 2] == '\xA9')) {
                out += ' '; // U+2028 line separator, U+2029 paragraph separator
                // The UTF-8 form of U+2028/U+2029 is three bytes; the i + 2 bound makes sure all
                // three are present, and skipping two more keeps the loop from copying their tail
                // bytes.
                i += 2;
            } else {
                out += c;
            }
        }
        lines.push_back(std::move(out));
    }
    return lines;
}

void CentreObject(ShowContext &ctx, int id)
{
    SpriteBox &box = *ctx.box;
    // Both axes use the zoomed size; for example a 301-pixel-wide object on a 1280-wide screen
    // goes to trunc(640 - 150.5) = 489.
    box.move(id, Centred(ScreenW(ctx), box.width(id)), Centred(ScreenH(ctx), box.height(id)));
}

} // namespace amor::show::detail
