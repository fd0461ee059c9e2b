// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes of this program's content block, read from its slot up to the
// terminating zero: the placeholder in the program as built, the block the
// generator wrote in a generated copy.
#include "core/base/blocksize.h"

#include <string>

namespace amor::win32 {

// The size of the content block (and of the placeholder).
inline constexpr std::size_t kSlotSize = AMOR_BLOCK_SIZE;

std::string ReadContentSlot();

} // namespace amor::win32
