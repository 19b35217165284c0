#pragma once

#include "EditRecord.h"
#include "Encoding.h"
#include "LyricTiming.h"
#include "Ruby.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace permina::core {

class Sheet;

// A ruby line tells the occurrences it reads over by their times, so an edit of the rows' times
// could move an occurrence into a line's times or out of them. What each occurrence reads is
// taken before such an edit, and the parent's lines written again after it where they would no
// longer give the same: the readings stay on exactly the characters they were on, their tags
// relative to their occurrences.
class RubyHeld {
public:
    // Nothing is held for a sheet without ruby lines.
    RubyHeld(const Sheet& sheet, Encoding encoding);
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
    std::vector<RubyPlacement> before_; // placeRuby's, row by row
};

} // namespace permina::core
