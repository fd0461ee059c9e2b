// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The media the Windows show carries: the same files as the Linux show, under the
// same names (":/show/backdrop", ":/show/动画物体1", ":/fonts/sans-bold", ...),
// embedded in the program's read-only data.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace amor::win32 {

struct Blob {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// The carried file of that name (UTF-8); an empty blob when there is none.
Blob CarriedMedia(std::string_view name);

// Every carried file, for listing: calls f(name, blob) in a fixed order.
template <typename F> void ForEachCarriedMedia(F f);

struct CarriedEntry {
    const char *name;
    const std::uint8_t *begin;
    const std::uint8_t *end;
};
const CarriedEntry *CarriedTable(std::size_t *count);

template <typename F> void ForEachCarriedMedia(F f)
{
    std::size_t n = 0;
    const CarriedEntry *t = CarriedTable(&n);
    for (std::size_t i = 0; i < n; ++i)
        f(std::string_view(t[i].name), Blob{t[i].begin, std::size_t(t[i].end - t[i].begin)});
}

} // namespace amor::win32
