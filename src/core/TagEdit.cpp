#include "TagEdit.h"

#include "EmptyTag.h"
#include "Sheet.h"
#include "TimeTag.h"

#include <algorithm>
#include <limits>
#include <string>

namespace permina::core {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `count` digits at `pos`.
std::optional<std::int64_t> digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The change that moves the row's tag, or nothing when the row has no tag or its tag cannot move
// further. Only the tag's bytes are kept: a row may be megabytes long.
std::optional<RowChange> moved(std::string_view row, std::size_t index, std::int32_t delta,
                               TagMove& move) {
    const auto tag = leadingTag(row, index);
    if (!tag) {
        return std::nullopt;
    }
    std::int64_t target = std::int64_t{tag->milliseconds} + delta;
    if (target < 0) {
        move.clamped = true;
        target = 0;
    }
    target = std::min<std::int64_t>(target, std::numeric_limits<std::int32_t>::max());
    const std::string_view before = row.substr(tag->offset, tag->length);
    std::string after = timeTag(static_cast<std::int32_t>(target), tag->form);
    if (delta > 0 && after == before) {
        // Already at the largest reading a tag can hold: there is nothing to move.
        move.stuck = true;
        return std::nullopt;
    }
    return RowChange{index, std::string(before), std::move(after), false, tag->offset};
}

} // namespace

std::optional<LeadingTag> leadingTag(std::string_view row, std::size_t index) {
    const std::size_t start = textStart(row, index);
    const std::string_view text = row.substr(start);
    if (text.empty() || text.front() != '[') {
        return std::nullopt;
    }
    std::size_t pos = 1;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
    }
    const std::size_t minuteDigits = pos - 1;
    // More than ten digits of minutes cannot be a reading of a 32-bit count.
    if (minuteDigits < 2 || minuteDigits > 10 || pos >= text.size() || text[pos] != ':') {
        return std::nullopt;
    }
    const auto minutes = digits(text, 1, minuteDigits);
    const auto seconds = digits(text, pos + 1, 2);
    if (!minutes || !seconds || *seconds > 59 || text.size() < pos + 7) {
        return std::nullopt;
    }
    // The fraction: ":xx" (the program's own), ".xx" or ".xxx" (LRC's).
    TagForm form = TagForm::Program;
    std::size_t fractionDigits = 2;
    if (text[pos + 3] == '.') {
        const bool thousandths = text.size() > pos + 7 && isDigit(text[pos + 6]);
        form = thousandths ? TagForm::LrcMilliseconds : TagForm::LrcHundredths;
        fractionDigits = thousandths ? 3 : 2;
    } else if (text[pos + 3] != ':') {
        return std::nullopt;
    }
    const std::size_t close = pos + 4 + fractionDigits;
    const auto fraction = digits(text, pos + 4, fractionDigits);
    if (!fraction || text.size() <= close || text[close] != ']') {
        return std::nullopt;
    }
    const std::int64_t ms =
        *minutes * 60000 + *seconds * 1000 + (fractionDigits == 3 ? *fraction : *fraction * 10);
    if (ms > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return LeadingTag{start, close + 1, static_cast<std::int32_t>(ms), form};
}

TagMove nudgeTag(const Sheet& sheet, std::size_t row, std::int32_t delta) {
    TagMove move;
    if (row < sheet.count()) {
        if (auto change = moved(sheet.row(row), row, delta, move)) {
            move.edit.changes.push_back(std::move(*change));
        }
    }
    return move;
}

TagMove shiftTags(const Sheet& sheet, std::size_t from, std::int32_t delta) {
    TagMove move;
    for (std::size_t row = from; row < sheet.count(); ++row) {
        if (auto change = moved(sheet.row(row), row, delta, move)) {
            move.edit.changes.push_back(std::move(*change));
        }
    }
    return move;
}

Edit resetTag(const Sheet& sheet, std::size_t row) {
    if (row >= sheet.count()) {
        return {};
    }
    const std::string_view text = sheet.row(row);
    const auto tag = leadingTag(text, row);
    if (!tag) {
        return {};
    }
    return Edit::splice(row, tag->offset, text.substr(tag->offset, tag->length), kEmptyTag);
}

} // namespace permina::core
