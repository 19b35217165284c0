/*
 * Turns the time tags in a sheet's rows into marks ordered by row and then by tag, and keeps that
 * list in step with edits. The free functions read marks straight from the text; on top of them,
 * tagRange finds the room between a tag's neighbours and setTagEdit builds an edit within it. The
 * index holds three things that must agree: the marks, the positions where time runs backwards,
 * and the times of morae. An edit has to be on the sheet before follow is called, because rows are
 * read from the sheet and only their numbers come from the edit.
 */
#include "TagMarks.h"

#include "Sheet.h"
#include "TagEdit.h"
#include "TimeTag.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

namespace permina::core {

std::vector<TagMark> rowMarks(std::string_view row, std::size_t index, Encoding encoding) {
    std::vector<TagMark> marks;
    if (row.find('[') == std::string_view::npos && row.find('<') == std::string_view::npos) {
        return marks; // most rows of a long text: no need to look closer
    }
    const std::vector<LeadingTag> tags = rowTags(row, index, encoding);
    marks.reserve(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        marks.push_back({index, i, tags[i].milliseconds});
    }
    return marks;
}

// Appending row by row yields the order by row that the index's binary searches depend on.
std::vector<TagMark> tagMarks(const Sheet& sheet, Encoding encoding) {
    std::vector<TagMark> marks;
    for (std::size_t row = 0; row < sheet.count(); ++row) {
        const std::vector<TagMark> ofRow = rowMarks(sheet.row(row), row, encoding);
        marks.insert(marks.end(), ofRow.begin(), ofRow.end());
    }
    return marks;
}

std::optional<TagRange> tagRange(const Sheet& sheet, std::size_t row, std::size_t tag,
                                 Encoding encoding) {
    if (row >= sheet.count()) {
        return std::nullopt;
    }
    const std::vector<LeadingTag> tags = rowTags(sheet.row(row), row, encoding);
    if (tag >= tags.size()) {
        return std::nullopt;
    }
    std::optional<std::int32_t> before;
    if (tag > 0) {
        before = tags[tag - 1].milliseconds;
    }
    // The test of `before` comes first, so nothing is searched when the row itself has an earlier
    // tag. The decrement inside the condition starts at the row above and still visits row 0: for
    // row 2 it looks at 1, then 0.
    for (std::size_t above = row; !before && above-- > 0;) {
        if (const auto marks = rowMarks(sheet.row(above), above, encoding); !marks.empty()) {
            before = marks.back().milliseconds;
        }
    }
    std::optional<std::int32_t> after;
    if (tag + 1 < tags.size()) {
        after = tags[tag + 1].milliseconds;
    }
    for (std::size_t below = row + 1; !after && below < sheet.count(); ++below) {
        if (const auto marks = rowMarks(sheet.row(below), below, encoding); !marks.empty()) {
            after = marks.front().milliseconds;
        }
    }
    // The range is widened to take in the tag's present time, so earliest never exceeds latest,
    // even for a tag out of order. With the tag before at 5000 and this one at 4000, earliest
    // becomes 4000 rather than 5000. Without a neighbour the bounds are 0 and the largest 32-bit
    // value.
    const std::int32_t now = tags[tag].milliseconds;
    return TagRange{std::min(before.value_or(0), now),
                    std::max(after.value_or(std::numeric_limits<std::int32_t>::max()), now)};
}

std::optional<Edit> setTagEdit(const Sheet& sheet, std::size_t row, std::size_t tag,
                               std::int32_t milliseconds, Encoding encoding) {
    const std::optional<TagRange> range = tagRange(sheet, row, tag, encoding);
    if (!range) {
        return std::nullopt;
    }
    // Indexing is valid here because tagRange returned a range, which it does only when the row
    // and the tag exist.
    const LeadingTag old = rowTags(sheet.row(row), row, encoding)[tag];
    std::int32_t target = std::clamp(milliseconds, range->earliest, range->latest);
    const std::int32_t step = inMilliseconds(old.form) ? 1 : 10;
    // Rounding down can slip below the tag before, so one step is added back. In a form of
    // hundredths with earliest at 1234, a request for 1234 becomes 1230 and then 1240.
    target -= target % step; // what the tag's text can say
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

namespace permina::core {

// The timing must hear that the rows were replaced before readMorae asks it for readings.
void TagMarkIndex::rebuild(const Sheet& sheet, Encoding encoding) {
    marks_ = tagMarks(sheet, encoding);
    descents_.clear();
    noteDescents(0, marks_.size());
    timing_.rowsReplaced();
    readMorae(sheet, encoding);
}

// The result says whether a view may have to redraw morae: it is also true when the old ones have
// just vanished, which is why `had` is taken before clearing.
bool TagMarkIndex::readMorae(const Sheet& sheet, Encoding encoding) {
    const bool had = !moraMarks_.empty();
    moraMarks_.clear();
    if (sheet.count() == 0) {
        return had;
    }
    timing_.row(sheet, 0, encoding); // reads in this encoding from now on
    if (timing_.ruby(sheet, encoding).empty()) {
        return had; // no ruby: no row has a reading
    }
    for (std::size_t row = 0; row < sheet.count(); ++row) {
        for (const Reading& reading : timing_.row(sheet, row, encoding).readings) {
            for (const Reading::Start& start : reading.starts) {
                moraMarks_.push_back({row, start.milliseconds});
            }
        }
    }
    // Morae were gathered row by row, and rows need not follow each other in time. Equal times
    // fall back to the row, so that order is settled too.
    std::sort(moraMarks_.begin(), moraMarks_.end(), [](const MoraMark& a, const MoraMark& b) {
        return a.milliseconds != b.milliseconds ? a.milliseconds < b.milliseconds : a.row < b.row;
    });
    return true;
}

// Changed rows are replaced one at a time, then a shift is applied in place, and morae are read
// last. The timing is told of the edit first, since each path ends by reading from it.
TagMarkIndex::Followed TagMarkIndex::follow(const Sheet& sheet, const Edit& edit, Encoding encoding,
                                            const KnownTime& knownTime, const Counted& counted) {
    Followed followed;
    timing_.rowsEdited(edit);
    if (edit.changes.size() > kMostRowsInStep) {
        rebuild(sheet, encoding);
        followed.rebuilt = true;
        return followed;
    }
    // A set, so a row with several changes is read and counted just once.
    std::set<std::size_t> rows;
    for (const RowChange& change : edit.changes) {
        rows.insert(change.row());
    }
    for (const std::size_t row : rows) {
        const auto [begin, end] = marksOfRow(row);
        const auto first = marks_.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = marks_.begin() + static_cast<std::ptrdiff_t>(end);
        // Descents are positions in marks_, so they are fixed up around the erase and the insert.
        // If marks 3 and 4 give way to three new ones, pairs 2 to 5 are dropped, later positions
        // move by -2 and then by +3, and pairs 2 to 6 are compared afresh.
        forgetDescents(begin, end);
        moveDescents(end, -static_cast<std::ptrdiff_t>(end - begin));
        // This must run before the erase, while the span still shows the old marks. The listener
        // may use a span only during the call, as marks_ changes afterwards.
        counted(std::span<const TagMark>(first, last), -1);
        followed.changed.insert(followed.changed.end(), first, last);
        const auto at = marks_.erase(first, last);
        std::size_t added = 0;
        if (row < sheet.count()) {
            const std::vector<TagMark> fresh = rowMarks(sheet.row(row), row, encoding);
            const auto inserted = marks_.insert(at, fresh.begin(), fresh.end());
            added = fresh.size();
            counted(
                std::span<const TagMark>(inserted, inserted + static_cast<std::ptrdiff_t>(added)),
                +1);
            followed.changed.insert(followed.changed.end(), fresh.begin(), fresh.end());
        }
        moveDescents(begin, static_cast<std::ptrdiff_t>(added));
        noteDescents(begin, begin + added);
    }
    // Shifted marks are not passed to `counted` or listed in `changed`; movedMany is the signal
    // for them.
    if (edit.shift) {
        followed.movedMany = true;
        if (!followShift(sheet, *edit.shift, encoding, knownTime)) {
            rebuild(sheet, encoding);
            followed.rebuilt = true;
        }
    }
    // A rebuild has already read the morae, and moraeChanged then stays false, so a caller has to
    // look at `rebuilt` as well.
    if (!followed.rebuilt) {
        followed.moraeChanged = readMorae(sheet, encoding);
    }
    return followed;
}

// For a row without marks both positions are equal and give the place where its marks would be
// inserted.
std::pair<std::size_t, std::size_t> TagMarkIndex::marksOfRow(std::size_t row) const {
    const auto first =
        std::lower_bound(marks_.begin(), marks_.end(), row,
                         [](const TagMark& mark, std::size_t r) { return mark.row < r; });
    auto last = first;
    while (last != marks_.end() && last->row == row) {
        ++last;
    }
    return {static_cast<std::size_t>(first - marks_.begin()),
            static_cast<std::size_t>(last - marks_.begin())};
}

// Only times are overwritten, so positions stay valid and no descents need moving. False means the
// tags found do not match the marks; some times may already be overwritten by then, and the caller
// must rebuild.
bool TagMarkIndex::followShift(const Sheet& sheet, const TagShift& shift, Encoding encoding,
                               const KnownTime& knownTime) {
    const auto byRow = [](const TagMark& mark, std::size_t row) { return mark.row < row; };
    const auto first = std::lower_bound(marks_.begin(), marks_.end(), shift.from(), byRow);
    const auto last = std::lower_bound(first, marks_.end(), shift.end(), byRow);
    const auto begin = static_cast<std::size_t>(first - marks_.begin());
    const auto end = static_cast<std::size_t>(last - marks_.begin());
    forgetDescents(begin, end);
    bool same = true;
    for (auto mark = first; mark != last && same;) {
        const std::size_t row = mark->row;
        // Read on demand, so a row whose time is known is not touched. A row past the end of the
        // sheet reads as empty, which has no tag and ends in a mismatch.
        const auto text = [&] { return row < sheet.count() ? sheet.row(row) : std::string_view(); };
        if (mark->tag == 0 && (mark + 1 == last || (mark + 1)->row != row)) {
            // A row's only tag, as most are: its time is known, or read from the row.
            std::optional<std::int32_t> time = knownTime(row);
            if (!time) {
                const std::optional<LeadingTag> tag = leadingTag(text(), row);
                time = tag ? std::optional(tag->milliseconds) : std::nullopt;
            }
            same = time.has_value();
            mark->milliseconds = time.value_or(0);
            ++mark;
            continue;
        }
        // A row with several marks is matched tag by tag. An extra tag fails inside the loop,
        // where `mark` has already left the row.
        for (const TagMark& found : rowMarks(text(), row, encoding)) {
            same = mark != last && mark->row == row && mark->tag == found.tag;
            if (!same) {
                break;
            }
            mark->milliseconds = found.milliseconds;
            ++mark;
        }
        // Catches a row that now has fewer tags than marks. With none found, `mark` has not
        // advanced, and the false set here is what ends the outer loop.
        same = same && (mark == last || mark->row != row);
    }
    noteDescents(begin, end);
    return same;
}

// Descent i concerns marks i and i + 1, so the pair reaching into the range from begin - 1 goes
// too. Both bounds are inclusive: 3 and 5 drop descents 2 to 5.
void TagMarkIndex::forgetDescents(std::size_t begin, std::size_t end) {
    const std::size_t from = begin > 0 ? begin - 1 : 0;
    descents_.erase(std::lower_bound(descents_.begin(), descents_.end(), from),
                    std::upper_bound(descents_.begin(), descents_.end(), end));
}

// The same stretch must have been cleared by forgetDescents, or descents would appear twice. Times
// 1000, 3000, 2000 give descent 1; equal times give none.
void TagMarkIndex::noteDescents(std::size_t begin, std::size_t end) {
    std::vector<std::size_t> found;
    for (std::size_t i = begin > 0 ? begin - 1 : 0; i <= end && i + 1 < marks_.size(); ++i) {
        if (marks_[i].milliseconds > marks_[i + 1].milliseconds) {
            found.push_back(i);
        }
    }
    // No stored descent lies within the compared stretch, so inserting the whole block before the
    // first larger one keeps the list sorted.
    const auto at =
        std::lower_bound(descents_.begin(), descents_.end(), found.empty() ? 0 : found.front());
    descents_.insert(at, found.begin(), found.end());
}

// Adding one amount to the whole tail keeps it sorted, provided the descents in a removed stretch
// were forgotten first. The sum is made in signed arithmetic because `by` may be negative.
void TagMarkIndex::moveDescents(std::size_t at, std::ptrdiff_t by) {
    for (auto descent = std::lower_bound(descents_.begin(), descents_.end(), at);
         descent != descents_.end(); ++descent) {
        *descent = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*descent) + by);
    }
}

} // namespace permina::core
