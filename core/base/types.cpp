// SPDX-License-Identifier: GPL-3.0-or-later
#include "types.h"

#include <cstdio>

namespace amor {

std::string Date::iso() const
{
    // The all-zero date gives an empty string instead of a formatted value.
    if (isNull())
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

} // namespace amor
