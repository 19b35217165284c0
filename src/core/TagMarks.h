#pragma once

#include "EditRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace permina::core {

class Sheet;

// One time tag of the sheet where a view of the song marks it: the row, which of the row's tags
// (0 the leading one, then the tags inside the text, see rowTags) and its time.
struct TagMark {
    std::size_t row = 0;
    std::size_t tag = 0;
    std::int32_t milliseconds = 0;
    bool operator==(const TagMark&) const = default;
};

// The tags of one row, and of every row in order.
std::vector<TagMark> rowMarks(std::string_view row, std::size_t index, bool utf8);
std::vector<TagMark> tagMarks(const Sheet& sheet, bool utf8);

// The times tag `tag` of row `row` may take without passing the tag before it or the tag after it
// in the sheet (the row's own tags, or the nearest tagged rows above and below). A tag already
// past a neighbour may move back towards it but no further past it. Nothing when there is no
// such tag.
struct TagRange {
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
    bool operator==(const TagRange&) const = default;
};
std::optional<TagRange> tagRange(const Sheet& sheet, std::size_t row, std::size_t tag, bool utf8);

// The edit that sets tag `tag` of row `row` to `milliseconds`, held within its range, in the form
// the tag has (a form of hundredths is rounded up where rounding down would pass the tag before);
// nothing when there is no such tag or it already reads that.
std::optional<Edit> setTagEdit(const Sheet& sheet, std::size_t row, std::size_t tag,
                               std::int32_t milliseconds, bool utf8);

} // namespace permina::core
