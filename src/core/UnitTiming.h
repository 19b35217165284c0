#pragma once

#include "EditRecord.h"
#include "Encoding.h"
#include "SungUnits.h"
#include "TagMarks.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace permina::core {

class Sheet;
struct RowTiming;

// The sung units of a row and which of them have a start: the first unit starts at the row's
// leading tag; any other at a tag right before it. A tag after a unit with a space or a mark
// between it and the next unit ends the unit before (a pause); right before the next unit it is
// that one's start as well.
struct RowUnits {
    std::vector<SungUnit> units;
    std::vector<bool> started;
    bool hasLeadingTag = false;

    // The first unit that has no start yet.
    std::optional<std::size_t> nextUnstarted() const;
    // The last unit that has a start.
    std::optional<std::size_t> lastStarted() const;
};
RowUnits rowUnits(std::string_view row, Encoding encoding, std::size_t index);

// Whether a unit tap may still land in the row: it begins with "[]", or with a tag and has a unit
// without a start (a row timed as a line has its first).
bool hasUnitsToTime(std::string_view row, std::size_t index, Encoding encoding);

// The edit that writes `tag` as the start of the row's first unit without one, or nothing when
// every unit has its start. The first unit's start fills the row's "[]"; with `afresh`, the row
// is being timed anew and `tag` takes the place of a line tag (a row with no tag inside it).
std::optional<Edit> startNextUnit(const Sheet& sheet, std::size_t row, std::string_view tag,
                                  Encoding encoding, bool afresh = false);
// The edit that writes `tag` after the last started unit of the row, ending it; nothing when the
// row has no started unit or a tag already stands there.
std::optional<Edit> endLastUnit(const Sheet& sheet, std::size_t row, std::string_view tag,
                                Encoding encoding);

// The tag (its place among rowTags) that starts sung unit `unit` of a timed row: the leading tag
// for the first unit, the tag right before it for another; nothing for a unit sung on in the
// piece before it, or past the row's units.
std::optional<std::size_t> unitStartTag(const RowTiming& timing, std::size_t unit);

// The onset of `onsets` (in order) nearest to `time` within the snap window (see Onsets.h) that
// also lies within `range`: a unit's tag snaps only between its neighbours.
std::optional<std::int64_t> nearestOnsetWithin(std::span<const std::int64_t> onsets,
                                               std::int64_t time, const TagRange& range);

// Edits of a row's units, one step each; nothing when the row offers no such edit.
// Where unit `unit` of the row may be split: the bytes of the row between its morae (see Morae.h;
// a letter of a word is one), in order; none for a unit of one mora or past the row's units.
std::vector<std::size_t> splitPlaces(std::string_view row, std::size_t index, Encoding encoding,
                                     std::size_t unit);
// Splits unit `unit` at byte `at` of the row, one of its splitPlaces: a tag there, at the point
// of the unit's piece's span that as many of its morae come before as before `at`. Without `at`,
// after its first mora and half way through the span. The tag is in the form of the tag that
// starts the piece.
std::optional<Edit> splitUnit(const Sheet& sheet, std::size_t row, std::size_t unit,
                              Encoding encoding, std::optional<std::size_t> at = std::nullopt);
// Joins unit `unit` with the next: the tags between them (the next one's start, and the end of a
// pause before it) are taken out. Nothing when no tag stands between them (the next is sung on
// with this one already), or none after the next (the row would read as a line, its characters
// split again).
std::optional<Edit> joinUnits(const Sheet& sheet, std::size_t row, std::size_t unit,
                              Encoding encoding);
// Spreads the row's units evenly by morae between its leading tag and its end tag: a tag before
// every unit and the end tag after the last, the text between them as it was. A row whose tags
// make it one unit (a line with an end tag) is spread over the characters its text gives.
// Nothing for a row without an end tag or with fewer than two units.
std::optional<Edit> spreadUnits(const Sheet& sheet, std::size_t row, Encoding encoding);
// Units `first` to `last` of a row, a run of them.
struct UnitRun {
    std::size_t first = 0;
    std::size_t last = 0;
};
// Spreads the run's units evenly by morae between the tag that starts its first unit and the
// next tag after its last: the tags between them written again, every other byte as it was.
// Nothing when the first has no tag of its own, no tag follows the last, or the run is one unit.
std::optional<Edit> spreadRun(const Sheet& sheet, std::size_t row, UnitRun run, Encoding encoding);

// How far a row timed a character at a time is sung at `reading`: the byte where its first tag
// still to come stands, or the row's end once every tag has passed. Nothing for a row timed as a
// line (one tag or none).
std::optional<std::size_t> sungUntil(std::string_view row, std::size_t index, Encoding encoding,
                                     std::int32_t reading);

// What the check of a sheet's tags finds wrong with a row.
enum class TagFault {
    earlierThanRowBefore, // the row starts before the tagged row above it
    unitBeforeStart,      // a tag inside the row is earlier than the row's start
    unitsBackwards,       // the tags inside the row go backwards
    noEnd,                // the row has unit starts but no tag ends its last started unit
    rubyParentNowhere,    // a ruby line whose parent the lyrics hold nowhere
    readingOutsideParent, // a reading's tag falls outside the time its parent is sung in
    moraeBackwards        // the tags inside a ruby line's reading go backwards
};
struct TagProblem {
    std::size_t row = 0;
    TagFault fault = TagFault::noEnd;
    bool operator==(const TagProblem&) const = default;
};
// Every fault of the sheet's tags, row by row in order; those of readings (see RubyKeep.h) too.
std::vector<TagProblem> checkTags(const Sheet& sheet, Encoding encoding);

} // namespace permina::core
