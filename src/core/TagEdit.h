#pragma once

#include "EditRecord.h"
#include "TimeTag.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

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

// Moving tags earlier or later: the edit (empty when no row changed), whether a tag had to stop
// at [00:00:00], and whether a tag could not move later at all (it is already at the largest
// reading a tag holds).
struct TagMove {
    Edit edit;
    bool clamped = false;
    bool stuck = false;
};

// Moves the tag of one row by `delta` milliseconds.
TagMove nudgeTag(const Sheet& sheet, std::size_t row, std::int32_t delta);
// Moves the tags of row `from` and every row after it by `delta` milliseconds.
TagMove shiftTags(const Sheet& sheet, std::size_t from, std::int32_t delta);
// Turns the row's leading tag back into the empty tag, so that the next tap fills it again.
Edit resetTag(const Sheet& sheet, std::size_t row);

} // namespace permina::core
