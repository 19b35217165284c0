#pragma once

#include "EditRecord.h"
#include "Encoding.h"
#include "LyricTiming.h"
#include "Ruby.h"
#include "UnitTiming.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace permina::core {

class Sheet;

// What every occurrence of `parent` in the sheet reads now, with its times.
std::vector<WantedReading> readingsNow(const Sheet& sheet, Encoding encoding, const SheetRuby& ruby,
                                       std::string_view parent);

// What the tag check finds wrong with the readings: ruby lines whose parent occurs nowhere, or
// whose reading's tags go backwards (at the line's row), and rows where a reading's tag falls
// outside the time its occurrence is sung in (when that time is known: the occurrence ends after
// it starts).
std::vector<TagProblem> checkRuby(const Sheet& sheet, Encoding encoding);

// Adds to `changes` those that write `lines` (see rubyLinesFor) as the ruby lines of `parent`:
// into the rows of its lines, in their order and with their numbers; a row left over becomes a
// line that reads nothing ("@RubyN=parent,parent"), a line left over a row added at the end
// (after those `changes` already add).
void writeRubyOf(const Sheet& sheet, const SheetRuby& ruby, std::string_view parent,
                 std::span<const RubyLine> lines, std::vector<RowChange>& changes);

// A ruby line tells the occurrences it reads over by their times, so an edit of the rows' times
// could move an occurrence into a line's times or out of them. What each occurrence reads is
// taken before such an edit, and the parent's lines written again after it where they would no
// longer give the same: the readings stay on exactly the characters they were on, their tags
// relative to their occurrences.
class RubyHeld {
public:
    // Nothing is held for a sheet without ruby lines, nor where no line has a start or an end
    // (times cannot move an occurrence in or out of such lines) unless a row's reading tags are
    // to go (`tagsMayGo`).
    RubyHeld(const Sheet& sheet, Encoding encoding, bool tagsMayGo = false);
    // The same with the sheet's ruby lines as read already, and, when `rows` is given, only for
    // an edit that changes no row but those (rows it adds among them): the readings of the others
    // are looked at only when those rows' readings moved.
    RubyHeld(const Sheet& sheet, Encoding encoding, SheetRuby ruby, bool tagsMayGo,
             std::optional<std::vector<std::size_t>> rows);
    bool empty() const { return ruby_.empty(); }

    // The changes of the sheet's ruby rows that give every occurrence what it read before, now
    // that the rows' times changed (none when the lines still give it). The reading tags of
    // occurrences in row `untimed`, whose own tags were taken out, go with them. A parent whose
    // readings no lines can give (two occurrences sung at one time with different readings) is
    // left as it is. A parent that needs fewer lines than it had keeps its rows as lines that read
    // nothing ("@RubyN=parent,parent"), one that needs more adds rows at the end.
    std::vector<RowChange> changesAfter(const Sheet& sheet,
                                        std::optional<std::size_t> untimed = std::nullopt) const;

private:
    Encoding encoding_;
    SheetRuby ruby_;
    std::optional<std::vector<std::size_t>> rows_; // the rows held, ascending; none: every row
    std::vector<RubyPlacement> before_;            // placeRuby's, row by row
};

} // namespace permina::core
