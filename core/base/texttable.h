// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The four texts of a show, in one table: every program, file and window that
// names them (the content block, the texts JSON, the generator's store, the
// configuration window's pages, the command line) takes them from here. A fifth
// text is one more row (and its segment in the show).
#include <array>
#include <cstddef>

namespace amor {

// The texts, numbered in content-block order.
enum class TextId { Confession, Closing, HeartWords, AfterFlowers };
inline constexpr std::size_t kTextCount = 4;

struct TextRow {
    TextId id;
    const char *json;   // key in the texts JSON ("confession")
    const char *key;    // UTF-8: the text's name, the store's field and the configuration page's caption
    int storeColumn;    // the store's field order (its files keep the order they were created in)
    int pageIndex;      // the configuration window's tab
    int maxBytes;       // longest text accepted, in codec (GB18030) bytes
};

// In content-block order: the order the block holds them, and in which every check
// reports the first offending text.
inline constexpr std::array<TextRow, kTextCount> kTextRows = {{
    {TextId::Confession, "confession", "表白的话", 0, 0, 2000},
    {TextId::Closing, "closing", "结束语", 2, 3, 2000},
    {TextId::HeartWords, "heartWords", "爱心内部语", 3, 2, 2000},
    {TextId::AfterFlowers, "afterFlowers", "献花之后的话", 1, 1, 2000},
}};

inline constexpr const TextRow &Row(TextId id) { return kTextRows[std::size_t(id)]; }

// Each row stands at its TextId, and the store's columns and the pages each number
// the texts 0 to kTextCount - 1 once: the block, the store and the configuration
// window all index by them.
inline constexpr bool TextRowsAreWellFormed()
{
    std::array<int, kTextCount> columns{}, pages{};
    for (std::size_t i = 0; i < kTextCount; ++i) {
        const TextRow &row = kTextRows[i];
        if (std::size_t(row.id) != i || row.storeColumn < 0 || row.storeColumn >= int(kTextCount) ||
            row.pageIndex < 0 || row.pageIndex >= int(kTextCount))
            return false;
        if (columns[std::size_t(row.storeColumn)]++ || pages[std::size_t(row.pageIndex)]++)
            return false;
    }
    return true;
}
static_assert(TextRowsAreWellFormed(), "kTextRows: a row out of place, or a store column or page used twice");

} // namespace amor
