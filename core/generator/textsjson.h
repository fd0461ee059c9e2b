// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four texts as UTF-8 JSON: {"confession":…,"closing":…,"heartWords":…,"afterFlowers":…}
// (keys from texttable.h). On reading, "\n" and "\r\n" line breaks become CR LF;
// on writing, CR LF becomes "\n" (so a lone CR right before a line break reads
// back as part of that break: the format cannot tell the two apart).
//
// Reading takes one JSON object (a leading byte order mark is skipped). Each of
// the four keys must be there and hold a string; other keys are ignored, and of
// a key given twice the last value counts. The file must be valid UTF-8. Inside
// strings it is lenient as a hand-edited file needs: raw control characters are
// kept, and an unknown escape \x stands for x. A \u escape of a lone surrogate is
// kept (texts.h), for the check to refuse.
#include "texts.h"

#include <string>
#include <string_view>

namespace amor::gen {

// False with a one-line reason in *error (when given) for bad JSON, a missing key
// or a value that is not a string; *texts is then left alone.
bool ParseTextsJson(std::string_view json, Texts *texts, std::string *error);
std::string TextsToJson(const Texts &texts);

} // namespace amor::gen
