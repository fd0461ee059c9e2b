// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A show program made from the carried image and the texts: the image before its
// placeholder, the content block built from the texts, the image after it, and the
// sender's own media area. The pieces are written one after another; the carried
// image itself is never copied or changed.
#include "generateerror.h"
#include "texts.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace amor::gen {

// Where the placeholder starts in image, scanning as the patcher does
// (non-overlapping, left to right), when it occurs exactly once; nothing when it
// is missing or found more than once.
std::optional<std::size_t> UniquePlaceholderOffset(std::string_view image, std::string_view placeholder);

struct ShowProgram {
    std::string_view before; // the image up to the placeholder
    std::string block;       // kBlockSize bytes in the placeholder's place
    std::string_view after;  // the rest of the image
    std::string_view ownArea;

    // The pieces in file order (the own area empty when there is none). They view
    // this object's block: valid while it lives and is not moved.
    std::array<std::string_view, 4> pieces() const { return {before, block, after, ownArea}; }
    std::size_t size() const { return before.size() + block.size() + after.size() + ownArea.size(); }
};

// Checks the texts (CheckTexts), builds the block from their bytes and cuts the
// image at `placeholderOffset` (a block's length must fit there). `pump` is called
// between fill steps (a window answers its events meanwhile). On failure *out is
// left alone and the failure says why: a text's problem, a payload too large,
// or NoPlaceholder for an offset that leaves no room for the block.
Failure BuildShowProgram(const EncodedTexts &texts, std::string_view image, std::size_t placeholderOffset,
                         std::string_view ownArea, ShowProgram *out, const std::function<void()> &pump = {});

} // namespace amor::gen
