#pragma once

#include "Encoding.h"
#include "Ruby.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace permina::core {

// Lyric sites write readings inline: "｜親《ルビ》" (the bar may be left out before kanji, and
// may be an ASCII "|") or "親(ルビ)" and "親（ルビ）" with kana in the parentheses, the parent
// being the kanji right before them. Converting takes the marks and the reading out of the row
// and gives the reading as a ruby line. Anything else in parentheses (a singer, "(Yeah)") stays.

// A reading taken out of a row: over the bytes [begin, end) of the converted row.
struct InlineReading {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string parent;  // those bytes without tags
    std::string reading; // without tags: a tap on a mark was no sung unit
    bool operator==(const InlineReading&) const = default;
};

struct ConvertedRow {
    std::string row;
    std::vector<InlineReading> readings;
};

// One row; a row without inline readings, and any row beginning with "@", comes back as it is.
ConvertedRow convertInlineRuby(std::string_view row, Encoding encoding, std::size_t index = 1);

struct ConvertedSheet {
    std::vector<std::pair<std::size_t, std::string>> changedRows; // index, new bytes
    // A line per parent, in the order the parents first come: it applies to every occurrence.
    std::vector<RubyLine> lines;
    // Readings of a parent that already has another: one line without times cannot give both,
    // so they wait for the rows to be timed (or for the user).
    std::vector<InlineReading> conflicts;
};
ConvertedSheet convertInlineRuby(std::span<const std::string_view> rows, Encoding encoding);

} // namespace permina::core
