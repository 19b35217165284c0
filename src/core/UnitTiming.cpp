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
    // Searched from the back, so the distance to rend() is one more than the index: with units 0
    // and 2 of four started, the distance is 3 and the answer 2.
    const auto found = std::find(started.rbegin(), started.rend(), true);
    if (found == started.rend()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(started.rend() - found) - 1;
}

RowUnits rowUnits(std::string_view row, Encoding encoding, std::size_t index) {
    RowUnits result;
    const std::vector<LeadingTag> tags = rowTags(row, index, encoding);
    result.units = taggedUnits(row, tags, encoding, index);
    result.hasLeadingTag = leadingTag(row, index).has_value();
    result.started.resize(result.units.size(), false);
    if (result.units.empty()) {
        return result;
    }
    result.started[0] = result.hasLeadingTag;
    // Units and tags both stand in the row's order: one walk pairs each tag with the unit it
    // ends right before.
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
    if (afresh && units.hasLeadingTag && !units.units.empty() && timedAsLine(text, row, encoding)) {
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
    if (innerTagAt(text.substr(end))) {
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

namespace {

// The morae of a unit's sung characters, in bytes of the row: a unit the row's tags make may hold
// spaces or marks between its characters, which are never sung.
std::vector<Mora> sungMorae(std::string_view row, TextRange range, Encoding encoding) {
    std::vector<Mora> found;
    const std::string_view text = row.substr(range.begin, range.end - range.begin);
    for (const SungUnit& unit : sungUnits(text, encoding, 1)) {
        const std::size_t at = range.begin + unit.begin;
        for (const Mora& mora : morae(text.substr(unit.begin, unit.end - unit.begin), encoding)) {
            found.push_back({at + mora.begin, at + mora.end});
        }
    }
    return found;
}

} // namespace

std::vector<std::size_t> splitPlaces(std::string_view row, std::size_t index, Encoding encoding,
                                     std::size_t unit) {
    const RowTiming timing = rowTiming(row, index, encoding);
    std::vector<std::size_t> places;
    if (!timing.timed() || unit >= timing.units.size()) {
        return places;
    }
    const std::vector<Mora> sung = sungMorae(row, timing.units[unit].text, encoding);
    for (std::size_t mora = 1; mora < sung.size(); ++mora) {
        places.push_back(sung[mora].begin);
    }
    return places;
}

std::optional<Edit> splitUnit(const Sheet& sheet, std::size_t row, std::size_t unit,
                              Encoding encoding, std::optional<std::size_t> at) {
    const std::string_view text = sheet.row(row);
    const std::vector<std::size_t> places = splitPlaces(text, row, encoding, unit);
    if (places.empty() || (at && std::find(places.begin(), places.end(), *at) == places.end())) {
        return std::nullopt;
    }
    const RowTiming timing = rowTiming(text, row, encoding);
    const RowTiming::Piece& piece = timing.pieces[timing.units[unit].piece];
    const std::int64_t span = std::max(0, piece.end - piece.start);
    std::int64_t time = piece.start + span / 2;
    if (at) {
        // The morae of the piece's sung text before the place, of all of them.
        std::size_t before = 0;
        std::size_t total = 0;
        for (const RowTiming::Unit& sung : timing.units) {
            if (sung.piece != timing.units[unit].piece) {
                continue;
            }
            for (const Mora& mora : sungMorae(text, sung.text, encoding)) {
                before += mora.begin < *at ? 1U : 0U;
                ++total;
            }
        }
        time = piece.start +
               span * static_cast<std::int64_t>(before) / static_cast<std::int64_t>(total);
    }
    const TagForm form = timing.tags[timing.units[unit].piece].form;
    return Edit::splice(row, at.value_or(places.front()), {},
                        timeTag(static_cast<std::int32_t>(time), form));
}

std::optional<Edit> joinUnits(const Sheet& sheet, std::size_t row, std::size_t unit,
                              Encoding encoding) {
    const std::string_view text = sheet.row(row);
    const RowTiming timing = rowTiming(text, row, encoding);
    if (unit + 1 >= timing.units.size()) {
        return std::nullopt;
    }
    const std::size_t end = timing.units[unit].text.end;
    const std::size_t next = timing.units[unit + 1].text.begin;
    // Every tag between the two (the next one's start, and the end of a pause before it) goes.
    std::string between;
    std::size_t from = end;
    for (const LeadingTag& tag : timing.tags) {
        if (tag.offset >= end && tag.offset + tag.length <= next) {
            between.append(text.substr(from, tag.offset - from));
            from = tag.offset + tag.length;
        }
    }
    const bool tagAfter = timing.tags.back().offset >= timing.units[unit + 1].text.end;
    if (from == end || !tagAfter) {
        return std::nullopt; // with no tag after the two, nothing would keep them one unit
    }
    between.append(text.substr(from, next - from));
    // Joining the last two units of a row that has no other tag between units leaves a line,
    // which is timed by character again: no join to make.
    std::string joined(text);
    joined.replace(end, next - end, between);
    if (rowTiming(joined, row, encoding).units.size() + 1 != timing.units.size()) {
        return std::nullopt;
    }
    return Edit::splice(row, end, text.substr(end, next - end), between);
}

namespace {

// The text between tags `from` and `to` of a timed row written again with a tag before each of
// `units` but the first (all of them within), spread by morae from the one tag's time to the
// other's; the tags that stood between them are left out.
std::optional<Edit> spreadBetween(std::string_view text, std::size_t row, const RowTiming& timing,
                                  std::size_t from, std::size_t to,
                                  std::span<const TextRange> units, Encoding encoding) {
    const LeadingTag& first = timing.tags[from];
    const LeadingTag& after = timing.tags[to];
    if (units.size() < 2 || after.milliseconds < first.milliseconds) {
        return std::nullopt;
    }
    std::vector<std::size_t> weights;
    std::size_t total = 0;
    for (const TextRange& unit : units) {
        weights.push_back(std::max<std::size_t>(1, sungMorae(text, unit, encoding).size()));
        total += weights.back();
    }
    const std::int64_t span = after.milliseconds - first.milliseconds;
    const std::size_t begin = first.offset + first.length;
    std::string spread;
    std::size_t at = begin;
    std::size_t tag = from + 1;
    // The text up to `end` without the tags in it.
    const auto copyText = [&](std::size_t end) {
        for (; tag < to && timing.tags[tag].offset + timing.tags[tag].length <= end; ++tag) {
            spread.append(text.substr(at, timing.tags[tag].offset - at));
            at = timing.tags[tag].offset + timing.tags[tag].length;
        }
        spread.append(text.substr(at, end - at));
        at = end;
    };
    std::size_t done = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        copyText(units[i].begin);
        if (i > 0) {
            const std::int64_t time = first.milliseconds + span * static_cast<std::int64_t>(done) /
                                                               static_cast<std::int64_t>(total);
            spread.append(timeTag(static_cast<std::int32_t>(time), first.form));
        }
        done += weights[i];
    }
    copyText(after.offset);
    const std::string_view before = text.substr(begin, after.offset - begin);
    if (spread == before) {
        return std::nullopt;
    }
    return Edit::splice(row, begin, before, spread);
}

std::vector<TextRange> unitTexts(const RowTiming& timing, std::size_t first, std::size_t last) {
    std::vector<TextRange> texts;
    for (std::size_t unit = first; unit <= last && unit < timing.units.size(); ++unit) {
        texts.push_back(timing.units[unit].text);
    }
    return texts;
}

} // namespace

std::optional<Edit> spreadUnits(const Sheet& sheet, std::size_t row, Encoding encoding) {
    const std::string_view text = sheet.row(row);
    const RowTiming timing = rowTiming(text, row, encoding);
    if (!timing.end || timing.units.empty()) {
        return std::nullopt;
    }
    std::vector<TextRange> units = unitTexts(timing, 0, timing.units.size() - 1);
    if (units.size() == 1) {
        // One tag before and one after: a line with its end, spread over its characters.
        units.clear();
        for (const SungUnit& unit : sungUnits(text, encoding, row)) {
            units.push_back({unit.begin, unit.end});
        }
    }
    return spreadBetween(text, row, timing, 0, timing.tags.size() - 1, units, encoding);
}

std::optional<Edit> spreadRun(const Sheet& sheet, std::size_t row, UnitRun run, Encoding encoding) {
    const std::string_view text = sheet.row(row);
    const RowTiming timing = rowTiming(text, row, encoding);
    if (run.first > run.last) {
        std::swap(run.first, run.last);
    }
    const auto from = unitStartTag(timing, run.first);
    if (!from || run.last >= timing.units.size() || run.first == run.last) {
        return std::nullopt;
    }
    const std::size_t end = timing.units[run.last].text.end;
    const auto to = std::find_if(timing.tags.begin(), timing.tags.end(),
                                 [&](const LeadingTag& tag) { return tag.offset >= end; });
    if (to == timing.tags.end()) {
        return std::nullopt;
    }
    return spreadBetween(text, row, timing, *from,
                         static_cast<std::size_t>(to - timing.tags.begin()),
                         unitTexts(timing, run.first, run.last), encoding);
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
