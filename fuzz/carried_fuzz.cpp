// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the readers of the sender's own media: the carried area
// as the whole file's end (found by its footer, and from a start offset taken
// from the first byte), and the picture and MP3 checks of every entry found and of
// the bytes themselves.
#include "carried.h"
#include "core/base/mediacheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    auto read = [bytes](std::uint64_t at, std::size_t n) {
        return at <= bytes.size() ? std::string(bytes.substr(std::size_t(at), n)) : std::string();
    };
    const std::uint64_t start = size > 0 ? data[0] % (size + 1) : 0;
    for (const auto &media : {amor::carried::Load(size, read), amor::carried::Load(size, read, start)}) {
        if (!media)
            continue;
        for (const auto &e : media->entries) {
            (void)amor::mediacheck::PictureAcceptable(amor::mediacheck::ProbePicture(e.bytes));
            (void)amor::mediacheck::ProbeMp3(e.bytes);
        }
        // What parses builds back to the same bytes.
        if (amor::carried::Build(*media) != bytes.substr(bytes.size() - amor::carried::Build(*media).size()))
            __builtin_trap();
    }
    (void)amor::mediacheck::PictureAcceptable(amor::mediacheck::ProbePicture(bytes));
    (void)amor::mediacheck::ProbeMp3(bytes);
    return 0;
}
