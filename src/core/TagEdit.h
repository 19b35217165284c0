#pragma once

#include "EditRecord.h"
#include "Encoding.h"
#include "TimeTag.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace permina::core {

class Sheet;

// A time tag at the start of a row's text, in the program's own form "[mm:ss:xx]" or in one of
// LRC's, "[mm:ss.xx]" and "[mm:ss.xxx]": minutes of two or more digits, seconds 00-59.
struct LeadingTag {
    std::size_t offset = 0; // where the tag begins (after a byte-order mark on the first row)
    std::size_t length = 0;
    std::int32_t milliseconds = 0;
    TagForm form = TagForm::Program;
};

// The tag the row's text begins with, if it begins with one that fits a reading (below 2^31 ms).
std::optional<LeadingTag> leadingTag(std::string_view row, std::size_t index);

// A tag that may stand inside a row's text, at the very start of `text` (offset 0): one of the
// leading tag's forms, or a word tag of enhanced LRC, "<mm:ss.xx>", "<mm:ss.xxx>" or
// "<mm:ss:xx>", with the same digits.
std::optional<LeadingTag> innerTagAt(std::string_view text);
// Whether the byte can open a tag inside a row's text.
constexpr bool opensTag(char c) {
    return c == '[' || c == '<';
}

// Every time tag of a row, in the order they stand: the leading one, then the tags inside the
// text that karaoke timing writes between sung units (see innerTagAt). A tag inside the text begins
// on a character of the row's encoding: a '[' that is the second byte of a Shift-JIS character is
// none.
std::vector<LeadingTag> rowTags(std::string_view row, std::size_t index, Encoding encoding);

// Moving tags earlier or later: the edit (empty when no row changed), whether a tag had to stop
// at [00:00:00], and whether a tag could not move later at all (it is already at the largest
// reading a tag holds).
struct TagMove {
    Edit edit;
    bool clamped = false;
    bool stuck = false;
};

// The one rule of moving a tag, whatever path moves it: moved by `delta` ms a tag reads
// `milliseconds + delta`, held between [00:00:00] (`clamped` when it stopped there) and the
// largest reading.
struct MovedTime {
    std::int32_t milliseconds = 0;
    bool clamped = false;
};
MovedTime movedTime(std::int32_t milliseconds, std::int64_t delta);
// How far a tag in a form of hundredths (the program's, LRC's "[mm:ss.xx]") moves for `delta`
// ms: its reading shows without the last digit, so it moves by whole hundredths, rounded down.
// A delta of 15 moves it 10 later, one of -15 20 earlier.
std::int64_t hundredthsDelta(std::int64_t delta);

// Whether the row holds a tag after its leading one (or after its "[]").
bool hasInnerTag(std::string_view row, std::size_t index, Encoding encoding);

// Which tags of a row a move takes: all of them, or the leading one alone when the row is known
// to hold no other (looking through a row of megabytes for tags costs more than the move).
enum class TagsMoved { all, leadingOnly };

// Moves every tag of one row by `delta` milliseconds, the tags inside it with the leading one, so
// that they keep their order.
TagMove nudgeTag(const Sheet& sheet, std::size_t row, std::int32_t delta, Encoding encoding,
                 TagsMoved which = TagsMoved::all);
// Moves the tags of row `from` and every row after it by `delta` milliseconds.
TagMove shiftTags(const Sheet& sheet, std::size_t from, std::int32_t delta, Encoding encoding);
// The same shift made on the sheet at once, kept in the edit returned as the changes of the first
// row that changes and a TagShift for the rows after it: one pass over the rows, tags of the
// same width rewritten where they lie, and a history that grows with the tags moving back cannot
// give back, not with the rows. `leadingTimes` is as for remakeShift.
TagMove makeShift(Sheet& sheet, std::size_t from, std::int32_t delta, Encoding encoding,
                  std::span<std::int32_t> leadingTimes = {});
// Turns the row's leading tag back into the empty tag, so that the next tap fills it again, and
// takes out every tag inside its text: the row is as it was before it was timed.
Edit resetTag(const Sheet& sheet, std::size_t row, Encoding encoding);

} // namespace permina::core
