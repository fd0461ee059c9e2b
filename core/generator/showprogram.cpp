// SPDX-License-Identifier: GPL-3.0-or-later
#include "showprogram.h"

#include "block.h"

#include <algorithm>

namespace amor::gen {

std::optional<std::size_t> UniquePlaceholderOffset(std::string_view image, std::string_view placeholder)
{
    // An empty placeholder would match at offset 0 and everywhere after, so it never counts as
    // found.
    if (placeholder.empty())
        return std::nullopt;
    const std::size_t first = image.find(placeholder);
    // The second search starts after the end of the first match, so overlapping hits do not count:
    // "aa" occurs once in "aaa" by this scan.
    if (first == std::string_view::npos || image.find(placeholder, first + placeholder.size()) != std::string_view::npos)
        return std::nullopt;
    return first;
}

Failure BuildShowProgram(const EncodedTexts &texts, std::string_view image, std::size_t placeholderOffset,
                         std::string_view ownArea, ShowProgram *out, const std::function<void()> &pump)
{
    // Text faults are checked before the payload's size, so a bad text is reported even when the
    // payload would also be too large.
    if (const auto fault = CheckTexts(texts))
        return FailureOf(*fault);
    std::string block = block::BuildPayload(texts.bytes);
    if (block.size() > std::size_t(kBlockSize))
        return Failure{.code = GenerateError::PayloadTooLarge, .bytes = block.size()};
    // The test subtracts instead of adding to avoid overflow, and requires a full block's length
    // of image from the offset on.
    if (placeholderOffset > image.size() || image.size() - placeholderOffset < std::size_t(kBlockSize))
        return Failure{.code = GenerateError::NoPlaceholder};
    // The fill goes in a few steps, letting a window answer in between.
    constexpr std::size_t kStep = 2048;
    block.reserve(std::size_t(kBlockSize));
    // The block is padded with the fill byte up to the block size in steps of at most 2048 bytes.
    // The pump runs before each step, so the number of calls is the remaining length divided by
    // 2048, rounded up.
    while (block.size() < std::size_t(kBlockSize)) {
        if (pump)
            pump();
        block.append(std::min(kStep, std::size_t(kBlockSize) - block.size()), kFillByte);
    }
    // *out is written only after every check has passed, which is what leaves it untouched on
    // failure.
    out->before = image.substr(0, placeholderOffset);
    out->block = std::move(block);
    // The tail skips exactly the block's length, the span the new block replaces.
    out->after = image.substr(placeholderOffset + std::size_t(kBlockSize));
    out->ownArea = ownArea;
    return {};
}

} // namespace amor::gen
