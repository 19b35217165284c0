#pragma once

#include "core/EditRecord.h"
#include "core/Encoding.h"
#include "core/LyricTiming.h"
#include "core/ReadingSplit.h"

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace permina::core {
class Sheet;
}

namespace permina::app {

// The readings the user writes, takes away and accepts, as edits of the sheet's ruby lines: one
// edit a command, so that one undo takes it back. Ranges are bytes of a row's text with its tags
// taken out (what the ruby lines' occurrences count in).

// Which places of the same characters a reading goes over.
enum class RubyScope {
    thisPlace,   // this occurrence only: a line with its start and end
    everyPlace,  // every occurrence of the same characters
    placesUnread // this one and every other that has no reading yet (an accepted suggestion)
};

enum class RubyRefusal {
    none,
    notAPlace,      // the characters are not a place the ruby lines can name (inside another)
    cannotWrite,    // no lines give it: the place is not timed yet, and others are not to have it
    nothingToTake,  // no reading over those characters
    nothingChanged, // they read that already
};

struct RubyEdit {
    std::optional<core::Edit> edit;
    RubyRefusal refusal = RubyRefusal::none;
};

// A reading wanted over characters of a row.
struct RubyWish {
    std::size_t row = 0;
    core::TextRange range;
    std::string reading; // empty: take the reading away
};

// The row's text as the ruby lines read it: its tags taken out.
std::string rubyTextOf(std::string_view row, std::size_t index, core::Encoding encoding);

// The reading the sheet gives over exactly those characters now (empty: none), and the range
// and reading of the one over or across them, if any.
struct ReadingHere {
    core::TextRange range;
    std::string reading;
};
std::optional<ReadingHere> readingAt(const core::Sheet& sheet, core::Encoding encoding,
                                     std::size_t row, core::TextRange range);

// Writes (or, with an empty reading, takes away) each wish over its places in `scope`, all in
// one edit. The ruby lines of other characters keep their bytes; a sheet without ruby lines gets
// its block after the lyric rows with a blank row before it. A wish whose characters already
// read so is left out; the edit is refused when none is left or one cannot be written.
RubyEdit writeReadings(const core::Sheet& sheet, core::Encoding encoding,
                       std::span<const RubyWish> wishes, RubyScope scope);

// Takes away the reading over (or across) the characters, in `scope`.
RubyEdit removeReading(const core::Sheet& sheet, core::Encoding encoding, std::size_t row,
                       core::TextRange range, RubyScope scope);

// Converts the inline readings ("｜親《ルビ》", "親(ルビ)") of the rows (every row when none is
// given) into ruby lines, in one edit: the marks and readings leave the rows, a line per parent
// without a line of its own yet goes into the ruby block. `kept` counts the readings left for the
// user (a second reading of a parent, or a parent that has lines already).
struct InlineConversion {
    std::optional<core::Edit> edit;
    std::size_t converted = 0;
    std::size_t kept = 0;
};
InlineConversion convertInlineReadings(const core::Sheet& sheet, core::Encoding encoding,
                                       std::optional<std::size_t> onlyRow = std::nullopt);

// The user's own readings, most recent first: what a suggestion offers before the dictionary's.
using UserReadings = std::vector<std::pair<std::string, std::string>>; // parent, reading

// The readings to suggest over a row's text: the user's readings wherever their characters
// stand, then the dictionary's where they meet none of the user's; none over characters that
// have a reading already (`read`).
std::vector<core::SuggestedReading>
suggestionsFor(std::string_view text, core::Encoding encoding, const UserReadings& user,
               std::span<const core::SuggestedReading> dictionary,
               std::span<const core::TextRange> read);

} // namespace permina::app

namespace permina::app {

// The characters of the rows that read something, row by row (bytes of each row's text without
// tags). A row's readings depend on the row alone and the ruby lines, so only these are read.
std::map<std::size_t, std::vector<core::TextRange>>
readRanges(const core::Sheet& sheet, core::Encoding encoding, std::span<const std::size_t> rows);

} // namespace permina::app
