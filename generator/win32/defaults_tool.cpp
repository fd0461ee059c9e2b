// SPDX-License-Identifier: GPL-3.0-or-later
// Build helper: writes the generator's default texts for the Windows generator,
// which carries them without Qt: the four texts in content-block order, each as
// its GB18030 bytes after their count in four little-endian bytes.
#include "showtexts.h"
#include "textcodec.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: amor-default-texts OUT\n");
        return 2;
    }
    std::string out;
    for (const amor::TextRow &row : amor::kTextRows) {
        const QByteArray bytes = amor::EncodeText(amor::DefaultTexts()[row.id]);
        const auto n = std::uint32_t(bytes.size());
        for (int i = 0; i < 4; ++i)
            out += char((n >> (8 * i)) & 0xff);
        out.append(bytes.constData(), std::size_t(bytes.size()));
    }
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "amor-default-texts: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
