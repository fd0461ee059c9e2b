// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the GIF decoder: every frame, twice (rewind), on a small
// canvas limit so that each input stays quick.
#include "gifdecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    amor::gif::Limits limits;
    limits.maxCanvasPixels = 1u << 20;
    amor::gif::Decoder d(data, size, limits);
    if (!d.valid())
        return 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::uint32_t sum = 0;
        while (d.next())
            sum += d.canvas()[d.canvas().size() / 2];
        (void)sum;
        d.rewind();
    }
    return 0;
}
