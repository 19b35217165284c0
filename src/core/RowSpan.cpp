/*
 * Finds when a row starts and stops being sung by reading its leading tag, then scanning the rows
 * below for the next one. The row's own text is asked for an end only when that scan finds
 * nothing.
 */
#include "RowSpan.h"

#include "Sheet.h"
#include "TagEdit.h"

#include <string_view>
#include <vector>

namespace permina::core {

namespace {

// The row's end tag: a tag after its leading one that nothing follows.
std::optional<std::int32_t> endTag(std::string_view row, std::size_t index, bool utf8) {
    const std::vector<LeadingTag> tags =
        rowTags(row, index, utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
    // Two tags at least, so that a row holding just its leading tag does not end where it starts.
    if (tags.size() < 2 || tags.back().offset + tags.back().length != row.size()) {
        return std::nullopt;
    }
    return tags.back().milliseconds;
}

} // namespace

std::optional<RowSpan> rowSpan(const Sheet& sheet, std::size_t row, Encoding encoding) {
    if (row >= sheet.count()) {
        return std::nullopt;
    }
    const std::optional<LeadingTag> start = leadingTag(sheet.row(row), row);
    if (!start) {
        return std::nullopt;
    }
    RowSpan span{start->milliseconds, std::nullopt};
    // Rows without a leading tag are passed over.
    for (std::size_t next = row + 1; next < sheet.count() && !span.end; ++next) {
        if (const auto tag = leadingTag(sheet.row(next), next)) {
            span.end = tag->milliseconds;
        }
    }
    if (!span.end) {
        span.end = endTag(sheet.row(row), row, encoding == Encoding::Utf8);
    }
    // Equal times count as out of order too; an open end passes.
    if (span.end && *span.end <= span.start) {
        return std::nullopt;
    }
    return span;
}

} // namespace permina::core
