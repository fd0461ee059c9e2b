// SPDX-License-Identifier: GPL-3.0-or-later
#include "carriedmedia.h"

namespace amor::win32 {

// Scans the table in order; the first entry with a matching name wins. No match gives a blob with
// null data.
Blob CarriedMedia(std::string_view name)
{
    std::size_t n = 0;
    const CarriedEntry *t = CarriedTable(&n);
    for (std::size_t i = 0; i < n; ++i)
        if (name == t[i].name)
            return Blob{t[i].begin, std::size_t(t[i].end - t[i].begin)};
    return {};
}

} // namespace amor::win32
