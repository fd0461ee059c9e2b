// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four texts on the generator's side, in plain C++: as the sender typed them
// (UTF-8, lines separated by CR LF), encoded once into the show's GB18030 bytes,
// and checked on those bytes before they are saved or written into a show.
#include "block.h"
#include "texttable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace amor::gen {

// The texts by TextId, UTF-8. A lone UTF-16 surrogate (typed into an edit box,
// read from a JSON escape) is kept in its three-byte form ED A0..BF xx, which is
// no valid UTF-8: the check below finds it instead of losing it.
struct Texts {
    std::array<std::string, kTextCount> text;

    std::string &operator[](TextId id) { return text[std::size_t(id)]; }
    const std::string &operator[](TextId id) const { return text[std::size_t(id)]; }
    friend bool operator==(const Texts &, const Texts &) = default;
};

// UTF-16 to UTF-8 and back, keeping a lone surrogate in its three-byte form (so
// the two are each other's inverse on any UTF-16). Other bytes that are no
// character become U+FFFD on the way back, one for each byte.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u16string Utf8ToUtf16(std::string_view utf8);

// The texts in codec bytes, and which of them held something that is no whole
// character (a lone surrogate or other malformed UTF-8): such a place takes the
// single byte 0x1A in the bytes, and the check refuses the text.
struct EncodedTexts {
    BlockTexts bytes;
    std::array<bool, kTextCount> broken{};
};

// Every text through the codec once; everything after works on these bytes.
EncodedTexts EncodeTexts(const Texts &texts);

enum class TextProblem {
    TooLong,       // over the text's limit in codec bytes (texttable.h)
    BlockMarker,   // holds the show's field separator or its marker word
    NulCharacter,  // holds U+0000: the show would read the text cut short there
    LoneSurrogate, // holds half of a character (a surrogate without its pair, or other broken UTF-8)
};

struct TextFault {
    TextId field = TextId::Confession;
    TextProblem problem = TextProblem::TooLong;
    std::size_t bytes = 0; // the text's size in codec bytes
    friend bool operator==(const TextFault &, const TextFault &) = default;
};

// The first failing text, in content-block order; within a text the problems are
// checked in the order of TextProblem. Nothing when all four pass.
std::optional<TextFault> CheckTexts(const EncodedTexts &texts);

} // namespace amor::gen
