/*
 * Finds which reading stands over each occurrence of a parent, checks those readings, and writes
 * ruby rows anew when an edit of times would shift them. Sheet rows become RubyText objects, these
 * give LyricRowText rows, and placeRuby lays the ruby lines over them. RubyHeld takes that result
 * when built, so it must be built before the edit and changesAfter called with the edited sheet.
 * There the old lines are placed again, and for each parent whose readings moved rubyLinesFor
 * supplies lines that writeRubyOf turns into row changes. The sheet is only read; results leave as
 * RowChange values.
 */
#include "RubyKeep.h"

#include "EmptyTag.h"
#include "Sheet.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace permina::core {

namespace {

// Every row of the sheet as the ruby lines read it.
struct SheetText {
    // Kept beside `rows` because LyricRowText::text is only a view: the RubyText objects must live
    // as long as the rows are used.
    std::vector<RubyText> texts;
    std::vector<LyricRowText> rows;
};

SheetText sheetText(const Sheet& sheet, Encoding encoding) {
    SheetText text;
    text.texts.reserve(sheet.count());
    for (std::size_t index = 0; index < sheet.count(); ++index) {
        const std::string_view row = sheet.row(index);
        text.texts.emplace_back(row, index, rowTiming(row, index, encoding), encoding);
    }
    // A second pass, once `texts` has stopped growing, so no RubyText changes its address after
    // its row was taken. Returning the struct keeps the vector's elements in place too.
    text.rows.reserve(text.texts.size());
    for (const RubyText& row : text.texts) {
        text.rows.push_back(row.lyricRowText());
    }
    return text;
}

// The placements of the lines over the rows `rows` of the sheet (ascending; those past its end
// left out), with the sheet's row numbers: a row's placements depend on that row alone.
std::vector<RubyPlacement> placedOn(const Sheet& sheet, Encoding encoding,
                                    std::span<const RubyLine> lines,
                                    std::span<const std::size_t> rows) {
    std::vector<RubyText> texts;
    std::vector<std::size_t> indices;
    texts.reserve(rows.size());
    for (const std::size_t index : rows) {
        // A repeated index is caught by looking at the last one kept, which is enough only because
        // `rows` is ascending.
        if (index < sheet.count() && (indices.empty() || indices.back() != index)) {
            const std::string_view row = sheet.row(index);
            texts.emplace_back(row, index, rowTiming(row, index, encoding), encoding);
            indices.push_back(index);
        }
    }
    std::vector<LyricRowText> lyric;
    lyric.reserve(texts.size());
    for (const RubyText& row : texts) {
        lyric.push_back(row.lyricRowText());
    }
    std::vector<RubyPlacement> placed = placeRuby(lines, lyric, encoding);
    for (RubyPlacement& one : placed) {
        // placeRuby counts rows within the short list it was given; with sheet rows 4 and 9 held,
        // its row 1 is turned back into 9.
        one.occurrence.row = indices[one.occurrence.row];
    }
    return placed;
}

// What a placement gives, apart from its times: where, by which line, and whether its reading's
// tags are gone.
using Given = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t, bool>;

// Row and begin come first in the tuple, so sorted values stand in sheet order and can be searched
// by place. The line's index is element 3 and the tags flag element 4, which changesAfter reads by
// number.
Given given(const RubyPlacement& placed, bool tagsGone) {
    return {placed.occurrence.row, placed.occurrence.begin, placed.occurrence.end, placed.line,
            tagsGone};
}

} // namespace

void writeRubyOf(const Sheet& sheet, const SheetRuby& ruby, std::string_view parent,
                 std::span<const RubyLine> lines, std::vector<RowChange>& changes) {
    std::vector<std::string_view> rubyRows;
    rubyRows.reserve(ruby.rows.size());
    for (const std::size_t row : ruby.rows) {
        rubyRows.push_back(sheet.row(row).substr(textStart(sheet.row(row), row)));
    }
    // One past the largest number in the sheet's ruby rows, each passed without the bytes before
    // textStart.
    std::uint32_t nextNumber = nextRubyNumber(rubyRows);
    // Rows earlier changes added count too, and so do their numbers.
    std::size_t added = 0;
    for (const RowChange& change : changes) {
        if (change.added()) {
            ++added;
            // An added row that is no ruby line counts as 0 and so changes nothing. With 4 the
            // largest in the sheet and an added "@Ruby7", the next number goes from 5 to 8.
            nextNumber = std::max(nextNumber, rubyNumber(change.after()).value_or(0) + 1);
        }
    }
    // `ruby.rows[i]` is the row that holds `ruby.lines[i]`, so the parent's rows come out in the
    // order of its lines.
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < ruby.lines.size(); ++i) {
        if (ruby.lines[i].parent == parent) {
            rows.push_back(ruby.rows[i]);
        }
    }
    // The reading equals the parent, and placeRuby gives no reading for such a line. A spare row
    // is filled with it instead of being removed, so the rows below keep their indices.
    const RubyLine none{std::string(parent), std::string(parent), {}, std::nullopt, std::nullopt};
    // Runs over the longer of the two lists: three old rows and one new line rewrite the first row
    // and fill the other two with `none`; one old row and three lines rewrite it and add two rows.
    for (std::size_t i = 0; i < std::max(rows.size(), lines.size()); ++i) {
        const RubyLine& line = i < lines.size() ? lines[i] : none;
        if (i < rows.size()) {
            const std::string_view old = sheet.row(rows[i]);
            const std::size_t start = textStart(old, rows[i]);
            const std::string written =
                writeRubyLine(line, rubyNumber(old, rows[i]).value_or(nextNumber));
            // A row that already reads as wanted gives no change. The bytes before `start` are
            // left out of the change and so stay.
            if (written != old.substr(start)) {
                changes.emplace_back(rows[i], start, old.substr(start), written);
            }
        } else {
            // Added rows are indexed on from the sheet's end: with 40 rows and one row added by
            // earlier changes, the next is row 41.
            changes.push_back(
                RowChange::addedRow(sheet.count() + added++, writeRubyLine(line, nextNumber++)));
        }
    }
}

// An occurrence without a reading still gets an entry, with an empty reading, because rubyLinesFor
// needs every occurrence of the parent to know which ones its lines must not reach.
std::vector<WantedReading> readingsNow(const Sheet& sheet, Encoding encoding, const SheetRuby& ruby,
                                       std::string_view parent) {
    const SheetText text = sheetText(sheet, encoding);
    const std::vector<RubyPlacement> placed = placeRuby(ruby.lines, text.rows, encoding);
    // The parent's placements by where they stand (placeRuby gives them in row and text order),
    // looked up once an occurrence: a song's parent may occur in every row.
    std::vector<const RubyPlacement*> ofParent;
    for (const RubyPlacement& p : placed) {
        if (ruby.lines[p.line].parent == parent) {
            ofParent.push_back(&p);
        }
    }
    const auto place = [](const RubyPlacement* p) {
        return std::pair(p->occurrence.row, p->occurrence.begin);
    };
    std::vector<WantedReading> wants;
    for (const RubyOccurrence& occurrence : occurrencesOf(parent, text.rows, encoding)) {
        WantedReading want{occurrence, {}, {}};
        const std::pair at(occurrence.row, occurrence.begin);
        const auto found = std::lower_bound(
            ofParent.begin(), ofParent.end(), at,
            [&](const RubyPlacement* p, const auto& value) { return place(p) < value; });
        // lower_bound gives the first placement at or after the place, which may belong to a later
        // occurrence, so the place is compared again before its reading is taken.
        if (found != ofParent.end() && place(*found) == at) {
            want.reading = ruby.lines[(*found)->line].reading;
            want.tags = ruby.lines[(*found)->line].tags;
        }
        wants.push_back(std::move(want));
    }
    return wants;
}

std::vector<TagProblem> checkRuby(const Sheet& sheet, Encoding encoding) {
    std::vector<TagProblem> problems;
    const SheetRuby ruby = sheetRuby(sheet, encoding);
    if (ruby.empty()) {
        return problems;
    }
    const SheetText text = sheetText(sheet, encoding);
    for (std::size_t i = 0; i < ruby.lines.size(); ++i) {
        const RubyLine& line = ruby.lines[i];
        if (occurrencesOf(line.parent, text.rows, encoding).empty()) {
            problems.push_back({ruby.rows[i], TagFault::rubyParentNowhere});
        }
        const std::vector<RubyTag>& tags = line.tags; // in the order they stand
        // Equal times pass: 0, 200, 200 is in order, while 0, 300, 200 is reported.
        const bool forward =
            std::is_sorted(tags.begin(), tags.end(), [](const RubyTag& a, const RubyTag& b) {
                return a.time.milliseconds < b.time.milliseconds;
            });
        if (!forward) {
            problems.push_back({ruby.rows[i], TagFault::moraeBackwards});
        }
    }
    for (const RubyPlacement& placed : placeRuby(ruby.lines, text.rows, encoding)) {
        const RubyOccurrence& occurrence = placed.occurrence;
        // An occurrence without both times, or with no length, has no span to measure tags
        // against.
        if (!occurrence.start || !occurrence.finish || *occurrence.finish <= *occurrence.start) {
            continue;
        }
        const std::int32_t span = *occurrence.finish - *occurrence.start;
        const auto& tags = ruby.lines[placed.line].tags;
        const bool outside = std::any_of(tags.begin(), tags.end(), [&](const RubyTag& tag) {
            // Tag times count from the occurrence's start. For one sung from 1000 to 1500 the span
            // is 500: a tag at 500 is still inside, one at 501 is outside.
            return tag.time.milliseconds > span;
        });
        const TagProblem problem{occurrence.row, TagFault::readingOutsideParent};
        // Placements come row by row, so comparing with the last problem is enough to report a row
        // once however many of its readings overrun.
        if (outside && (problems.empty() || !(problems.back() == problem))) {
            problems.push_back(problem);
        }
    }
    // Problems of ruby rows were gathered before those of lyric rows; sorting merges them by row,
    // then by fault.
    std::sort(problems.begin(), problems.end(), [](const TagProblem& a, const TagProblem& b) {
        return std::pair(a.row, a.fault) < std::pair(b.row, b.fault);
    });
    return problems;
}

RubyHeld::RubyHeld(const Sheet& sheet, Encoding encoding, bool tagsMayGo)
    : RubyHeld(sheet, encoding, sheetRuby(sheet, encoding), tagsMayGo, std::nullopt) {}

RubyHeld::RubyHeld(const Sheet& sheet, Encoding encoding, SheetRuby ruby, bool tagsMayGo,
                   std::optional<std::vector<std::size_t>> rows)
    : encoding_(encoding), ruby_(std::move(ruby)), rows_(std::move(rows)) {
    const bool bounded = std::any_of(ruby_.lines.begin(), ruby_.lines.end(),
                                     [](const RubyLine& line) { return line.start || line.end; });
    // Clearing the lines makes empty() true, and changesAfter then returns at once without placing
    // anything.
    if (!bounded && !tagsMayGo) {
        ruby_ = {};
    }
    if (rows_) {
        // placedOn drops only neighbouring repeats and changesAfter uses a binary search, so both
        // need this order.
        std::sort(rows_->begin(), rows_->end());
        rows_->erase(std::unique(rows_->begin(), rows_->end()), rows_->end());
    }
    if (!ruby_.empty()) {
        if (rows_) {
            before_ = placedOn(sheet, encoding, ruby_.lines, *rows_);
        } else {
            const SheetText text = sheetText(sheet, encoding);
            before_ = placeRuby(ruby_.lines, text.rows, encoding);
        }
    }
}

// Placements are compared by row index and by byte offsets in the text without tags, so changed
// time tags alone don't shift a place. The ruby lines are those read at construction, and their
// row indices must still hold in `sheet`.
std::vector<RowChange> RubyHeld::changesAfter(const Sheet& sheet,
                                              std::optional<std::size_t> untimed) const {
    std::vector<RowChange> changes;
    if (ruby_.empty()) {
        return changes;
    }
    const auto givenBefore = [&](const RubyPlacement& placed) {
        // With `untimed` empty the comparison is false for every row. Where it holds and the line
        // has tags, the flag is true here but false in givenAfter, so the two sides differ and the
        // parent is rewritten even if no placement moved.
        return given(placed,
                     placed.occurrence.row == untimed && !ruby_.lines[placed.line].tags.empty());
    };
    const auto givenAfter = [](const RubyPlacement& placed) { return given(placed, false); };
    // As sets: sorted, each place once (placements never overlap in a row).
    const auto givenAll = [](std::vector<Given> all) {
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    };
    if (rows_) {
        // The rows not held are as they were: when the held ones still read what they did, so
        // does the sheet.
        const std::vector<RubyPlacement> after = placedOn(sheet, encoding_, ruby_.lines, *rows_);
        std::vector<Given> wanted;
        std::vector<Given> got;
        std::transform(before_.begin(), before_.end(), std::back_inserter(wanted), givenBefore);
        std::transform(after.begin(), after.end(), std::back_inserter(got), givenAfter);
        if (givenAll(std::move(wanted)) == givenAll(std::move(got))) {
            return changes;
        }
    }
    const SheetText text = sheetText(sheet, encoding_);
    const std::vector<RubyPlacement> after = placeRuby(ruby_.lines, text.rows, encoding_);
    std::vector<Given> wanted;
    wanted.reserve(after.size() + before_.size());
    // before_ covers the held rows only. The others weren't edited, but their placements are
    // needed for the whole parent, so they are taken from the sheet as it is now.
    if (rows_) {
        for (const RubyPlacement& placed : after) {
            if (!std::binary_search(rows_->begin(), rows_->end(), placed.occurrence.row)) {
                wanted.push_back(givenBefore(placed));
            }
        }
    }
    std::transform(before_.begin(), before_.end(), std::back_inserter(wanted), givenBefore);
    wanted = givenAll(std::move(wanted));
    std::vector<Given> got;
    got.reserve(after.size());
    std::transform(after.begin(), after.end(), std::back_inserter(got), givenAfter);
    got = givenAll(std::move(got));
    if (wanted == got) {
        return changes;
    }
    // The parents whose readings moved.
    std::set<std::string> parents;
    std::vector<Given> moved;
    std::set_symmetric_difference(wanted.begin(), wanted.end(), got.begin(), got.end(),
                                  std::back_inserter(moved));
    for (const Given& one : moved) {
        parents.insert(ruby_.lines[std::get<3>(one)].parent);
    }

    for (const std::string& parent : parents) {
        // What the parent's occurrences were given, by where they stand: `wanted` is in that
        // order, and the first of a place is the one a look along it would find.
        std::vector<const Given*> ofParent;
        for (const Given& one : wanted) {
            if (ruby_.lines[std::get<3>(one)].parent == parent) {
                ofParent.push_back(&one);
            }
        }
        std::vector<WantedReading> wants;
        // Occurrences are found in the edited sheet, so the new lines are bounded by the new times
        // while the readings come from `wanted`.
        for (const RubyOccurrence& occurrence : occurrencesOf(parent, text.rows, encoding_)) {
            WantedReading want{occurrence, {}, {}};
            const std::pair at(occurrence.row, occurrence.begin);
            const auto first = std::lower_bound(
                ofParent.begin(), ofParent.end(), at, [](const Given* one, const auto& value) {
                    return std::pair(std::get<0>(*one), std::get<1>(*one)) < value;
                });
            const auto found = first != ofParent.end() && std::get<0>(**first) == at.first &&
                                       std::get<1>(**first) == at.second
                                   ? std::make_optional(*first)
                                   : std::nullopt;
            if (found) {
                const RubyLine& line = ruby_.lines[std::get<3>(**found)];
                want.reading = line.reading;
                if (!std::get<4>(**found)) {
                    want.tags = line.tags;
                }
            }
            wants.push_back(std::move(want));
        }
        const auto lines = rubyLinesFor(parent, wants);
        if (!lines) {
            // This parent's rows stay untouched; the remaining parents are still handled.
            continue;
        }
        // The same `changes` goes through every parent, so rows added for one are counted when the
        // next parent's rows are placed and numbered.
        writeRubyOf(sheet, ruby_, parent, *lines, changes);
    }
    return changes;
}

} // namespace permina::core
