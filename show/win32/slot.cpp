// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/win32/slot.h"

#include <cstring>

// Defined in slotdata.S, outside C++: the compiler can neither fold its length nor
// copy its bytes, and the barrier keeps it from assuming anything when reading.
extern "C" const char amor_content_slot[];

namespace amor::win32 {

std::string ReadContentSlot()
{
    const char *p = amor_content_slot;
    asm volatile("" : "+r"(p) : : "memory");
    return std::string(p, strnlen(p, kSlotSize));
}

} // namespace amor::win32
