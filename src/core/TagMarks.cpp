/*
 * Lists the time tags of a row or of the whole sheet, and works out the edit that gives one tag a
 * new time. Setting a tag first asks for the range its neighbours leave, then fits the wanted time
 * into that range and to the steps the tag's form can write. The sheet is only read; the result is
 * an edit, not a changed sheet.
 */
#include "TagMarks.h"

#include "Sheet.h"
#include "TagEdit.h"
#include "TimeTag.h"

#include <algorithm>
#include <limits>
#include <string>

namespace permina::core {

std::vector<TagMark> rowMarks(std::string_view row, std::size_t index, bool utf8) {
    std::vector<TagMark> marks;
    if (row.find('[') == std::string_view::npos) {
        return marks; // most rows of a long text: no need to look closer
    }
    const std::vector<LeadingTag> tags = rowTags(row, index, utf8);
    marks.reserve(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        marks.push_back({index, i, tags[i].milliseconds});
    }
    return marks;
}

std::vector<TagMark> tagMarks(const Sheet& sheet, bool utf8) {
    std::vector<TagMark> marks;
    for (std::size_t row = 0; row < sheet.count(); ++row) {
        const std::vector<TagMark> ofRow = rowMarks(sheet.row(row), row, utf8);
        marks.insert(marks.end(), ofRow.begin(), ofRow.end());
    }
    return marks;
}

std::optional<TagRange> tagRange(const Sheet& sheet, std::size_t row, std::size_t tag, bool utf8) {
    if (row >= sheet.count()) {
        return std::nullopt;
    }
    const std::vector<LeadingTag> tags = rowTags(sheet.row(row), row, utf8);
    if (tag >= tags.size()) {
        return std::nullopt;
    }
    std::optional<std::int32_t> before;
    if (tag > 0) {
        before = tags[tag - 1].milliseconds;
    }
    // The first tag of a row looks upward past untagged rows and takes the last tag of the nearest
    // tagged one. Testing `above` before lowering it ends the loop at row 0 without wrapping.
    for (std::size_t above = row; !before && above-- > 0;) {
        if (const auto marks = rowMarks(sheet.row(above), above, utf8); !marks.empty()) {
            before = marks.back().milliseconds;
        }
    }
    std::optional<std::int32_t> after;
    if (tag + 1 < tags.size()) {
        after = tags[tag + 1].milliseconds;
    }
    for (std::size_t below = row + 1; !after && below < sheet.count(); ++below) {
        if (const auto marks = rowMarks(sheet.row(below), below, utf8); !marks.empty()) {
            after = marks.front().milliseconds;
        }
    }
    const std::int32_t now = tags[tag].milliseconds;
    // Taking in the present time keeps the range from turning inside out when tags are out of
    // order: at 5000, with 6000 before and 7000 after, it is 5000 to 7000.
    return TagRange{std::min(before.value_or(0), now),
                    std::max(after.value_or(std::numeric_limits<std::int32_t>::max()), now)};
}

std::optional<Edit> setTagEdit(const Sheet& sheet, std::size_t row, std::size_t tag,
                               std::int32_t milliseconds, bool utf8) {
    const std::optional<TagRange> range = tagRange(sheet, row, tag, utf8);
    if (!range) {
        return std::nullopt;
    }
    const LeadingTag old = rowTags(sheet.row(row), row, utf8)[tag];
    std::int32_t target = std::clamp(milliseconds, range->earliest, range->latest);
    const std::int32_t step = old.form == TagForm::LrcMilliseconds ? 1 : 10;
    target -= target % step; // what the tag's text can say
    // In hundredths, with a range of 1234 to 5000, a wanted 1000 is clamped to 1234, cut to 1230
    // and raised to 1240. If the range ended at 1238, there would be no edit.
    if (target < range->earliest) {
        target += step;
    }
    if (target > range->latest) {
        return std::nullopt; // no time the tag's form can write lies between its neighbours
    }
    const std::string_view before = sheet.row(row).substr(old.offset, old.length);
    const std::string after = timeTag(target, old.form);
    if (after == before) {
        return std::nullopt;
    }
    return Edit::splice(row, old.offset, before, after);
}

} // namespace permina::core
