// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sender's own files on Windows: a picture beside the show, read only when it
// is a plain file of its folder, and the media carried after a program's image.
#include "carried.h"

#include <cstddef>
#include <optional>
#include <string>

namespace amor::win32 {

// The bytes of `name` in `folder` when it is a regular file of at most maxBytes:
// never a folder, device or reparse point, and (where links look like plain files,
// as under Wine) only when the file opened is the one at that very path.
std::optional<std::string> ReadRegularFile(const std::wstring &folder, const std::string &name, std::size_t maxBytes);

// The media carried at the end of the file at path (a program's own file):
// nothing when there is none or it is damaged.
carried::Media CarriedMediaOfFile(const std::wstring &path);
// This program's own file.
std::wstring ProgramPath();

} // namespace amor::win32
