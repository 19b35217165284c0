#include "UnitTiming.h"

#include "EmptyTag.h"
#include "LyricTiming.h"
#include "Morae.h"
#include "Onsets.h"
#include "RubyKeep.h"
#include "Sheet.h"
#include "TagEdit.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace permina::core {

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

RowUnits rowUnits(std::string_view row, Encoding encoding, std::size_t index) {
    RowUnits result;
    result.units = sungUnits(row, encoding, index);
    result.hasLeadingTag = leadingTag(row, index).has_value();
    result.started.resize(result.units.size(), false);
    if (result.units.empty()) {
        return result;
    }
    result.started[0] = result.hasLeadingTag;
    // Units and tags both stand in the row's order: one walk pairs each tag with the unit it
    // ends right before.
    const std::vector<LeadingTag> tags = rowTags(row, index, encoding);
    std::size_t unit = 1;
    for (const LeadingTag& tag : tags) {
        const std::size_t end = tag.offset + tag.length;
        while (unit < result.units.size() && result.units[unit].begin < end) {
            ++unit;
        }
        if (unit < result.units.size() && result.units[unit].begin == end) {
            result.started[unit] = true;
        }
    }
    return result;
}

bool hasUnitsToTime(std::string_view row, std::size_t index, Encoding encoding) {
    if (!leadingTag(row, index)) {
        return beginsWithEmptyTag(row, index);
    }
    return rowUnits(row, encoding, index).nextUnstarted().has_value();
}

std::optional<Edit> startNextUnit(const Sheet& sheet, std::size_t row, std::string_view tag,
                                  Encoding encoding, bool afresh) {
    const std::string_view text = sheet.row(row);
    const RowUnits units = rowUnits(text, encoding, row);
    if (afresh && units.hasLeadingTag && !units.units.empty() &&
        !hasInnerTag(text, row, encoding)) {
        const auto line = leadingTag(text, row);
        return Edit::splice(row, line->offset, text.substr(line->offset, line->length), tag);
    }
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
                                Encoding encoding) {
    const std::string_view text = sheet.row(row);
    const RowUnits units = rowUnits(text, encoding, row);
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

std::optional<std::size_t> unitStartTag(const RowTiming& timing, std::size_t unit) {
    if (unit >= timing.units.size() || !timing.units[unit].started) {
        return std::nullopt;
    }
    // Each tag but an end tag at the row's very end begins the piece of the same place.
    return timing.units[unit].piece;
}

std::optional<std::int64_t> nearestOnsetWithin(std::span<const std::int64_t> onsets,
                                               std::int64_t time, const TagRange& range) {
    const auto first = std::lower_bound(onsets.begin(), onsets.end(), range.earliest);
    const auto last = std::upper_bound(first, onsets.end(), std::int64_t{range.latest});
    return nearestOnset({first, last}, time);
}

std::optional<Edit> splitUnit(const Sheet& sheet, std::size_t row, std::size_t unit,
                              Encoding encoding) {
    const std::string_view text = sheet.row(row);
    const RowTiming timing = rowTiming(text, row, encoding);
    if (!timing.timed() || unit >= timing.units.size()) {
        return std::nullopt;
    }
    const TextRange range = timing.units[unit].text;
    const std::vector<Mora> sung =
        morae(text.substr(range.begin, range.end - range.begin), encoding);
    if (sung.size() < 2) {
        return std::nullopt;
    }
    const std::size_t at = range.begin + sung[0].end;
    const RowTiming::Piece& piece = timing.pieces[timing.units[unit].piece];
    const std::int32_t middle = piece.start + std::max(0, piece.end - piece.start) / 2;
    const TagForm form = timing.tags[timing.units[unit].piece].form;
    return Edit::splice(row, at, {}, timeTag(middle, form));
}

std::optional<Edit> joinUnits(const Sheet& sheet, std::size_t row, std::size_t unit,
                              Encoding encoding) {
    const std::string_view text = sheet.row(row);
    const RowTiming timing = rowTiming(text, row, encoding);
    const auto tag = unitStartTag(timing, unit + 1);
    if (unit >= timing.units.size() || !tag || *tag == 0) {
        return std::nullopt;
    }
    const LeadingTag& between = timing.tags[*tag];
    return Edit::splice(row, between.offset, text.substr(between.offset, between.length), {});
}

std::optional<Edit> spreadUnits(const Sheet& sheet, std::size_t row, Encoding encoding) {
    const std::string_view text = sheet.row(row);
    const RowTiming timing = rowTiming(text, row, encoding);
    if (!timing.end || timing.units.size() < 2 || *timing.end < timing.start()) {
        return std::nullopt;
    }
    const LeadingTag& leading = timing.tags.front();
    std::vector<std::size_t> weights;
    std::size_t total = 0;
    for (const RowTiming::Unit& unit : timing.units) {
        const std::string_view sung = text.substr(unit.text.begin, unit.text.end - unit.text.begin);
        weights.push_back(std::max<std::size_t>(1, morae(sung, encoding).size()));
        total += weights.back();
    }
    const std::int64_t span = *timing.end - timing.start();
    // The row again: its leading tag, then its text without tags, a tag before each unit.
    std::string spread(text.substr(0, leading.offset + leading.length));
    std::size_t from = leading.offset + leading.length;
    std::size_t done = 0;
    const auto copyText = [&](std::size_t to) {
        for (const LeadingTag& tag : timing.tags) {
            const std::size_t tagEnd = tag.offset + tag.length;
            if (tag.offset >= from && tagEnd <= to) {
                spread.append(text.substr(from, tag.offset - from));
                from = tagEnd;
            }
        }
        spread.append(text.substr(from, to - from));
        from = to;
    };
    for (std::size_t i = 0; i < timing.units.size(); ++i) {
        copyText(timing.units[i].text.begin);
        if (i > 0) {
            const auto at = timing.start() + span * static_cast<std::int64_t>(done) /
                                                 static_cast<std::int64_t>(total);
            spread.append(timeTag(static_cast<std::int32_t>(at), leading.form));
        }
        done += weights[i];
    }
    copyText(timing.units.back().text.end);
    spread.append(timeTag(*timing.end, timing.tags.back().form));
    // What followed the end tag (the punctuation after it) stays after it.
    const LeadingTag& last = timing.tags.back();
    copyText(last.offset); // nothing sung is left before the end tag
    spread.append(text.substr(last.offset + last.length));
    if (spread == text) {
        return std::nullopt;
    }
    return Edit::replace(row, text, spread);
}

std::optional<std::size_t> sungUntil(std::string_view row, std::size_t index, Encoding encoding,
                                     std::int32_t reading) {
    return rowTiming(row, index, encoding).sungUntil(reading, row.size());
}

std::vector<TagProblem> checkTags(const Sheet& sheet, Encoding encoding) {
    std::vector<TagProblem> problems;
    std::optional<std::int32_t> rowBefore; // the start of the last tagged row
    for (std::size_t row = 0; row < sheet.count(); ++row) {
        const std::string_view text = sheet.row(row);
        const RowTiming timing = rowTiming(text, row, encoding);
        if (!timing.timed()) {
            continue;
        }
        const std::vector<LeadingTag>& tags = timing.tags;
        const std::int32_t start = timing.start();
        if (rowBefore && start < *rowBefore) {
            problems.push_back({row, TagFault::earlierThanRowBefore});
        }
        rowBefore = start;
        if (!timing.byUnit()) {
            continue; // timed as a line: nothing inside to check
        }
        const auto inner = std::next(tags.begin());
        const auto earlier = [](const LeadingTag& a, const LeadingTag& b) {
            return a.milliseconds < b.milliseconds;
        };
        if (std::any_of(inner, tags.end(),
                        [&](const LeadingTag& tag) { return tag.milliseconds < start; })) {
            problems.push_back({row, TagFault::unitBeforeStart});
        } else if (!std::is_sorted(inner, tags.end(), earlier)) {
            problems.push_back({row, TagFault::unitsBackwards});
        }
        const auto last = std::find_if(timing.units.rbegin(), timing.units.rend(),
                                       [](const RowTiming::Unit& unit) { return unit.started; });
        if (last != timing.units.rend() && tags.back().offset < last->text.end) {
            problems.push_back({row, TagFault::noEnd});
        }
    }
    const std::vector<TagProblem> ruby = checkRuby(sheet, encoding);
    problems.insert(problems.end(), ruby.begin(), ruby.end());
    // A row's own faults come in the order of TagFault: the order they are found in.
    std::sort(problems.begin(), problems.end(), [](const TagProblem& a, const TagProblem& b) {
        return std::pair(a.row, a.fault) < std::pair(b.row, b.fault);
    });
    return problems;
}

} // namespace permina::core
