// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// GB18030 in plain C++, both directions, for every Unicode scalar value: one byte
// for ASCII, two bytes for the GBK area (byte-identical to GBK for every GBK
// character), four bytes for everything else. Its tables come from ICU's
// converter at build time, so it equals ICU's (and Qt's) GB18030 on every
// character, and it needs no code page of the system (Wine lacks 54936).
#include <string>
#include <string_view>

namespace amor {

// GB18030 bytes to UTF-8. Bytes that are no character become U+FFFD, one for
// each lead byte; a valid byte after a broken lead (ASCII, say) is kept.
std::string Gb18030ToUtf8(std::string_view gb18030);

// UTF-8 to GB18030. Every scalar value has its bytes; malformed UTF-8 (or an
// encoded surrogate) becomes '?', as it has no character to keep.
std::string Utf8ToGb18030(std::string_view utf8);

// One code point: appends its bytes (surrogates and values past U+10FFFF become '?').
void AppendGb18030(std::string &out, char32_t cp);

// Reads one character at `bytes` (n > 0 bytes left): its code point, or U+FFFD,
// and how many bytes it took (at least one).
char32_t ReadGb18030(const unsigned char *bytes, std::size_t n, std::size_t *used);

// Well-formed UTF-8: no overlong forms, encoded surrogates, values past U+10FFFF
// or cut sequences.
bool IsValidUtf8(std::string_view utf8);

} // namespace amor
