// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The content block: the fixed-size text inside the show program that carries the
// four texts from the generator to the show. Both sides share one split rule.
//
// Layout of a built block (all bytes in the text codec's encoding):
//   E1 "&*&@#" E2 "&*&@#" E3 "&*&@#" E4 "&*&@#amorqiyuan" then "a" up to kBlockSize,
// where En is a text in line encoding: every line followed by "|".
//
// These are the Qt forms of the core's block functions (block.h), for the
// generator and the tools: texts as QString, bytes as QByteArray.
#include "block.h"
#include "showtexts.h"

#include <QByteArray>
#include <QList>

namespace amor {

// The shared split rule: scans character by character (a byte >= 0x80 followed by
// a non-zero byte is one double-byte character, so a separator never matches from
// a trail byte); every separator ends a piece (even an empty one); a non-empty
// rest after the last separator is the last piece; an empty text gives nothing.
QList<QByteArray> SplitText(const QByteArray &text, const QByteArray &separator);

// Every CR LF-separated line followed by "|"; an empty text stays empty.
QByteArray EncodeBlockLines(const QByteArray &text);

// The payload (fields and end marker, no fill) of texts, in codec bytes.
QByteArray BuildPayload(const ShowTexts &texts);
// The whole block: payload filled with "a" to kBlockSize. A payload longer than
// the block is returned unfilled (callers must refuse it: see BlockFits).
QByteArray BuildContentBlock(const ShowTexts &texts);
bool BlockFits(const ShowTexts &texts);

// Cuts a zero-terminated block (the bytes up to the first zero, or all of them)
// into its fields: everything before the marker word, split at the separator.
QList<QByteArray> ParseContentBlock(const QByteArray &block);
// The display lines of one field.
QList<QByteArray> SplitBlockLines(const QByteArray &field);

// The texts of a parsed block, decoded; a missing field reads as empty.
ShowTexts TextsFromFields(const QList<QByteArray> &fields);

// True when a text would cut the block if written unchanged: it holds the field
// separator or the marker word.
bool ContainsBlockControl(const QString &text);

// The texts in codec bytes by name, as the core takes them.
BlockTexts EncodeTexts(const ShowTexts &texts);
// The fields of a parsed block by name (line encoding), as a show run takes them.
BlockTexts FieldsByName(const QList<QByteArray> &fields);

} // namespace amor
