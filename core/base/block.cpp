// SPDX-License-Identifier: GPL-3.0-or-later
#include "block.h"

#include <cstring>

namespace amor::block {

// Builds and reads the fixed-size content block. BuildPayload joins each text's line encoding from
// EncodeLines with the field separator, in table order, and ends with the end marker; Build pads
// that with the fill byte, and Fits measures it. Parse undoes this with the same Split: it cuts at
// the first zero, keeps what precedes the marker word and splits that at the separator, and then
// TextsOf or FieldsByName give the fields names. ContainsControl applies Split as well, so a
// writer refuses exactly what the reader would cut.
std::vector<std::string> Split(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    const size_t n = text.size();
    const size_t sepLen = separator.size();
    if (n == 0)
        return pieces;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    size_t start = 0;
    size_t i = 0;
    while (i < n) {
        // A separator is tried at each character start, before the double-byte step. So "x&*&@#y"
        // gives "x" and "y", and a leading separator gives an empty first piece.
        if (sepLen > 0 && i + sepLen <= n && std::memcmp(p + i, separator.data(), sepLen) == 0) {
            pieces.emplace_back(text.substr(start, i - start));
            i += sepLen;
            start = i;
            continue;
        }
        // A byte >= 0x80 followed by a non-zero byte is one double-byte character:
        // a separator never starts at its trail byte.
        if (p[i] >= 0x80 && i + 1 < n && p[i + 1] != 0)
            i += 2;
        else
            i += 1;
    }
    if (start < n)
        pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string EncodeLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 1);
    // Example: "ab\r\ncd" becomes "ab|cd|". A trailing CR LF leaves no empty last line, so
    // "ab\r\n" gives just "ab|".
    for (const std::string &line : Split(text, "\r\n")) {
        out += line;
        out += kLineSeparator;
    }
    return out;
}

std::string BuildPayload(const BlockTexts &texts)
{
    std::string payload;
    for (const TextRow &row : kTextRows) {
        // Each row after the first is preceded by the separator, and the end marker itself starts
        // with one, so four texts give four separators in all.
        if (row.id != kTextRows.front().id)
            payload += kFieldSeparator;
        payload += EncodeLines(texts[row.id]);
    }
    payload += kEndMarker;
    return payload;
}

std::string Build(const BlockTexts &texts)
{
    std::string b = BuildPayload(texts);
    if (b.size() < size_t(kBlockSize))
        b.append(size_t(kBlockSize) - b.size(), kFillByte);
    return b;
}

bool Fits(const BlockTexts &texts) { return BuildPayload(texts).size() <= size_t(kBlockSize); }

std::vector<std::string> Parse(std::string_view b)
{
    // The block is read as a zero-terminated text.
    const size_t zero = b.find('\0');
    const std::string_view text = zero == std::string_view::npos ? b : b.substr(0, zero);
    const std::vector<std::string> beforeMarker = Split(text, kMarkerWord);
    if (beforeMarker.empty())
        return {};
    // The separator that ends the fourth field leaves no empty piece after it, yet an empty fourth
    // text still counts: "E3&*&@#&*&@#" yields E3 and then "".
    return Split(beforeMarker.front(), kFieldSeparator);
}

std::vector<std::string> SplitLines(std::string_view field)
{
    return Split(field, std::string_view(&kLineSeparator, 1));
}

BlockTexts TextsOf(const std::vector<std::string> &fields)
{
    auto text = [&](size_t i) {
        std::string out;
        if (i >= fields.size())
            return out;
        bool first = true;
        for (const std::string &line : SplitLines(fields[i])) {
            if (!first)
                out += "\r\n";
            out += line;
            first = false;
        }
        return out;
    };
    BlockTexts out;
    for (const TextRow &row : kTextRows)
        out[row.id] = text(std::size_t(row.id));
    return out;
}

BlockTexts FieldsByName(const std::vector<std::string> &fields)
{
    BlockTexts out;
    for (const TextRow &row : kTextRows)
        if (std::size_t(row.id) < fields.size())
            out[row.id] = fields[std::size_t(row.id)];
    return out;
}

bool ContainsControl(std::string_view bytes)
{
    // Found exactly where the reader would cut: the split rule gives more than one
    // piece, or a first piece shorter than the text.
    for (const std::string_view sep : {std::string_view(kFieldSeparator), std::string_view(kMarkerWord)}) {
        const std::vector<std::string> pieces = Split(bytes, sep);
        // The second test catches a separator at the very end, which Split drops with its empty
        // rest: "x&*&@#" gives only "x", one piece shorter than the text.
        if (pieces.size() > 1 || (pieces.size() == 1 && pieces.front().size() != bytes.size()))
            return true;
    }
    return false;
}

} // namespace amor::block
