// SPDX-License-Identifier: GPL-3.0-or-later
// Build helper: writes what the Windows generator carries without Qt:
//   TEXTS     the default texts: the four texts in content-block order, each as its
//             GB18030 bytes after their count in four little-endian bytes;
//   COVERAGE  the characters the Windows show draws: sorted inclusive ranges of code
//             points, each as two four-byte little-endian numbers.
#include "generator/coverage.h"
#include "showtexts.h"
#include "textcodec.h"

#include <cstdio>
#include <string>
#include <utility>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: amor-default-texts TEXTS COVERAGE\n");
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
    std::string ranges;
    const amor::FontCoverage *coverage = amor::FontCoverage::ForTarget(u"windows");
    if (!coverage || !coverage->valid()) {
        std::fprintf(stderr, "amor-default-texts: the Windows show's faces cannot be read\n");
        return 1;
    }
    auto put = [&ranges](char32_t v) {
        for (int i = 0; i < 4; ++i)
            ranges += char((std::uint32_t(v) >> (8 * i)) & 0xff);
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!coverage->covers(c))
            continue;
        const char32_t first = c;
        while (c < 0x10FFFF && coverage->covers(c + 1))
            ++c;
        put(first);
        put(c);
    }
    for (const auto &[path, bytes] : {std::pair{argv[1], &out}, std::pair{argv[2], &ranges}}) {
        std::FILE *f = std::fopen(path, "wb");
        if (!f || std::fwrite(bytes->data(), 1, bytes->size(), f) != bytes->size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "amor-default-texts: cannot write %s\n", path);
            return 1;
        }
    }
    return 0;
}
