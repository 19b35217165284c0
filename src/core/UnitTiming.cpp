#include "UnitTiming.h"

#include "EmptyTag.h"
#include "Sheet.h"
#include "TagEdit.h"

#include <algorithm>

namespace permina::core {

namespace {

// Where the tags inside the row (after the leading one) begin and end.
struct TagSpan {
    std::size_t begin;
    std::size_t end;
};
std::vector<TagSpan> innerTags(std::string_view row, std::size_t from) {
    std::vector<TagSpan> tags;
    for (std::size_t at = row.find('[', from); at != std::string_view::npos;
         at = row.find('[', at + 1)) {
        if (const auto tag = leadingTag(row.substr(at), 1)) {
            tags.push_back({at, at + tag->length});
            at += tag->length - 1;
        }
    }
    return tags;
}

} // namespace

std::optional<std::size_t> RowUnits::nextUnstarted() const {
    const auto found = std::find(started.begin(), started.end(), false);
    if (found == started.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - started.begin());
}

std::optional<std::size_t> RowUnits::lastStarted() const {
    const auto found = std::find(started.rbegin(), started.rend(), true);
    if (found == started.rend()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(started.rend() - found) - 1;
}

RowUnits rowUnits(std::string_view row, bool utf8, std::size_t index) {
    RowUnits result;
    result.units = sungUnits(row, utf8, index);
    const auto leading = leadingTag(row, index);
    result.hasLeadingTag = leading.has_value();
    const std::vector<TagSpan> tags =
        innerTags(row, leading ? leading->offset + leading->length : textStart(row, index));
    result.started.resize(result.units.size(), false);
    for (std::size_t i = 0; i < result.units.size(); ++i) {
        if (i == 0) {
            result.started[i] = result.hasLeadingTag;
            continue;
        }
        result.started[i] = std::any_of(tags.begin(), tags.end(), [&](const TagSpan& tag) {
            return tag.end == result.units[i].begin;
        });
    }
    return result;
}

std::optional<Edit> startNextUnit(const Sheet& sheet, std::size_t row, std::string_view tag,
                                  bool utf8) {
    const std::string_view text = sheet.row(row);
    const RowUnits units = rowUnits(text, utf8, row);
    if (!units.hasLeadingTag) {
        if (!beginsWithEmptyTag(text, row)) {
            return std::nullopt; // a row without "[]" is never a row to time
        }
        return Edit::splice(row, textStart(text, row), kEmptyTag, tag);
    }
    const auto next = units.nextUnstarted();
    if (!next) {
        return std::nullopt;
    }
    return Edit::splice(row, units.units[*next].begin, {}, tag);
}

std::optional<Edit> endLastUnit(const Sheet& sheet, std::size_t row, std::string_view tag,
                                bool utf8) {
    const std::string_view text = sheet.row(row);
    const RowUnits units = rowUnits(text, utf8, row);
    const auto last = units.lastStarted();
    if (!last) {
        return std::nullopt;
    }
    const std::size_t end = units.units[*last].end;
    // Never two tags side by side: a tag already there ends the unit.
    if (leadingTag(text.substr(end), 1)) {
        return std::nullopt;
    }
    return Edit::splice(row, end, {}, tag);
}

} // namespace permina::core
