#pragma once

#include "Encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace permina::core {

class Sheet;

// The stretch of the song a timed row covers, in milliseconds: from its leading tag to the
// leading tag of the next tagged row. The last tagged row ends at its end tag (a tag at the very
// end of its text), else with the song (`end` empty).
struct RowSpan {
    std::int32_t start = 0;
    std::optional<std::int32_t> end;
    bool operator==(const RowSpan&) const = default;
};

// The span of `row`; nothing when the row has no leading tag, or when the next tag is not later
// than its start (the tags out of order leave nothing to play).
std::optional<RowSpan> rowSpan(const Sheet& sheet, std::size_t row, Encoding encoding);

} // namespace permina::core
