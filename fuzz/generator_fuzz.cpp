// SPDX-License-Identifier: GPL-3.0-or-later
// The generator core's readers of outside bytes: the texts JSON (whatever it
// reads writes back and reads again the same, but for a lone CR right before a
// line break, which the format cannot tell from the break itself; the texts it
// gives go through the codec and the check), and a font's character map.
#include "core/generator/coverage.h"
#include "core/generator/texts.h"
#include "core/generator/textsjson.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    amor::gen::Texts texts;
    std::string error;
    if (amor::gen::ParseTextsJson(bytes, &texts, &error)) {
        bool crBeforeBreak = false;
        for (const std::string &text : texts.text)
            crBeforeBreak = crBeforeBreak || text.find("\r\r\n") != std::string::npos;
        amor::gen::Texts again;
        if (!amor::gen::ParseTextsJson(amor::gen::TextsToJson(texts), &again, &error)
            || (!crBeforeBreak && again != texts))
            std::abort();
        (void)amor::gen::CheckTexts(amor::gen::EncodeTexts(texts));
        for (const std::string &text : texts.text)
            if (amor::gen::Utf16ToUtf8(amor::gen::Utf8ToUtf16(text)) != text && amor::gen::CheckTexts(
                    amor::gen::EncodeTexts(amor::gen::Texts{{text, {}, {}, {}}})) == std::nullopt)
                std::abort(); // a text that does not survive UTF-16 must be refused
    } else if (error.empty()) {
        std::abort();
    }
    amor::gen::CodeRanges ranges;
    amor::gen::ReadCharacterMap(bytes, &ranges);
    return 0;
}
