// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts.h"

#include "gb18030.h"

namespace amor::gen {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// What the codec writes for something that is no character (the GB18030
// substitute, as the system's converters write it).
constexpr char kSubstitute = 0x1A;

enum class Read { Scalar, Surrogate, Broken };

// One sequence at s (n > 0 bytes left): a scalar value, a surrogate in its
// three-byte form, or a broken byte (used = 1).
Read ReadOne(const unsigned char *s, std::size_t n, char32_t *cp, std::size_t *used)
{
    *used = 1;
    const unsigned c = s[0];
    if (c < 0x80) {
        *cp = c;
        return Read::Scalar;
    }
    int len = 0;
    char32_t v = 0, min = 0;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, v = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, v = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, v = c & 0x07, min = 0x10000;
    else
        return Read::Broken;
    if (n < std::size_t(len))
        return Read::Broken;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return Read::Broken;
        v = v << 6 | (s[i] & 0x3F);
    }
    if (v < min || v > 0x10FFFF)
        return Read::Broken;
    *cp = v;
    *used = std::size_t(len);
    return v >= 0xD800 && v <= 0xDFFF ? Read::Surrogate : Read::Scalar;
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    // Written through a pointer into room for the longest form (three bytes a
    // unit), then cut to size: a text of a few thousand units is one allocation.
    std::string out(utf16.size() * 3, '\0');
    char *o = out.data();
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (IsHigh(utf16[i]) && i + 1 < utf16.size() && IsLow(utf16[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            ++i;
        }
        // A lone surrogate takes its three-byte form too.
        if (cp < 0x80) {
            *o++ = char(cp);
        } else if (cp < 0x800) {
            *o++ = char(0xC0 | (cp >> 6));
            *o++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = char(0xE0 | (cp >> 12));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        } else {
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        }
    }
    out.resize(std::size_t(o - out.data()));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
    for (std::size_t i = 0, n = utf8.size(); i < n;) {
        char32_t cp = 0;
        std::size_t used = 1;
        if (ReadOne(s + i, n - i, &cp, &used) == Read::Broken)
            cp = kReplacement;
        if (cp >= 0x10000) {
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += used;
    }
    return out;
}

EncodedTexts EncodeTexts(const Texts &texts)
{
    EncodedTexts out;
    for (const TextRow &row : kTextRows) {
        const std::string &text = texts[row.id];
        std::string &bytes = out.bytes[row.id];
        bytes.reserve(text.size());
        const auto *s = reinterpret_cast<const unsigned char *>(text.data());
        for (std::size_t i = 0, n = text.size(); i < n;) {
            char32_t cp = 0;
            std::size_t used = 1;
            if (ReadOne(s + i, n - i, &cp, &used) == Read::Scalar) {
                AppendGb18030(bytes, cp);
            } else {
                bytes += kSubstitute;
                out.broken[std::size_t(row.id)] = true;
            }
            i += used;
        }
    }
    return out;
}

std::optional<TextFault> CheckTexts(const EncodedTexts &texts)
{
    for (const TextRow &row : kTextRows) {
        const std::string &bytes = texts.bytes[row.id];
        auto fault = [&](TextProblem problem) { return TextFault{row.id, problem, bytes.size()}; };
        if (bytes.size() > std::size_t(row.maxBytes))
            return fault(TextProblem::TooLong);
        // The show finds its texts by these marks: a text holding one would be cut
        // apart in the wrong places.
        if (block::ContainsControl(bytes))
            return fault(TextProblem::BlockMarker);
        // A zero ends a text for the show and the store (only U+0000 has a zero
        // byte in the codec); half a character has no bytes of its own.
        if (bytes.find('\0') != std::string::npos)
            return fault(TextProblem::NulCharacter);
        if (texts.broken[std::size_t(row.id)])
            return fault(TextProblem::LoneSurrogate);
    }
    return std::nullopt;
}

} // namespace amor::gen
