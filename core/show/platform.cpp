// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"

namespace amor {

const char *WindowName(WindowId id)
{
    // Each enumerator returns its trace name.
    switch (id) {
    case WindowId::Start: return "start";
    case WindowId::Petal: return "petal";
    case WindowId::Show: return "show";
    case WindowId::Opening: return "opening";
    case WindowId::Closing: return "closing";
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return "";
}

} // namespace amor
