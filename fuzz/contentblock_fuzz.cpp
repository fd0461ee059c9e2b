// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: the content block reader and the split rule on arbitrary bytes.
#include "contentblock.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> fields = amor::ParseContentBlock(bytes);
    qsizetype total = 0;
    for (const QByteArray &field : fields) {
        for (const QByteArray &line : amor::SplitBlockLines(field))
            total += line.size();
    }
    // Pieces never hold more bytes than the text they come from.
    if (total > bytes.size())
        __builtin_trap();
    // Splitting at an arbitrary separator taken from the input itself.
    if (size > 2) {
        const QByteArray sep = bytes.left(1 + data[0] % 4);
        qsizetype sum = 0;
        for (const QByteArray &piece : amor::SplitText(bytes, sep))
            sum += piece.size();
        if (sum > bytes.size())
            __builtin_trap();
    }
    return 0;
}
