/*
 * Finds, writes, removes, converts and suggests ruby readings over characters of a sheet's rows, a
 * place being a byte range in the row's text without its tags. The sheet itself is not altered
 * here: the writing functions collect row changes in a RubyChanges, which reads the ruby lines
 * once, and hand them back as one optional edit. writeReadings groups its wishes by the characters
 * they cover, changes the readings those characters have now and turns the result back into lines;
 * removeReading takes the same path with an empty reading. A refused wish drops everything
 * collected, so the edit holds all the wishes or does not exist.
 */
#include "RubyWriting.h"

#include "core/EmptyTag.h"
#include "core/InlineRuby.h"
#include "core/Kana.h"
#include "core/Ruby.h"
#include "core/RubyKeep.h"
#include "core/Sheet.h"

#include <algorithm>
#include <map>

namespace permina::app {

namespace {

using permina::core::Encoding;
using permina::core::RubyPlacement;
using permina::core::TextRange;
using permina::core::WantedReading;

// Ranges are half-open, so neighbours do not overlap: 0 to 3 and 3 to 6 fail on 3 < 3, while 0 to
// 4 and 3 to 6 meet.
bool overlaps(std::size_t begin, std::size_t end, TextRange range) {
    return begin < range.end && range.begin < end;
}

// The reading placed over (or across) the characters of the row, if any: a row's readings
// depend on the row alone and the lines, so the row alone is read.
std::optional<RubyPlacement> placementAt(const core::Sheet& sheet, const core::SheetRuby& ruby,
                                         Encoding encoding, std::size_t row, TextRange range) {
    const std::string_view bytes = sheet.row(row);
    const core::RubyText text(bytes, row, core::rowTiming(bytes, row, encoding), encoding);
    const core::LyricRowText rowText = text.lyricRowText();
    // placeRuby sees a span of one row, so the row of its occurrence is not the sheet's row; it is
    // set to `row` before the placement goes out. The first placement that overlaps wins.
    for (RubyPlacement placed : core::placeRuby(ruby.lines, std::span(&rowText, 1), encoding)) {
        const auto& place = placed.occurrence;
        if (overlaps(place.begin, place.end, range)) {
            placed.occurrence.row = row;
            return placed;
        }
    }
    return std::nullopt;
}

// A sheet's edit of its ruby lines, parent by parent, made on the sheet as it stands.
class RubyChanges {
public:
    // The sheet is held by reference and must outlive this object. The ruby lines are read once,
    // so ruby() keeps showing them as they were before the changes collected here.
    RubyChanges(const core::Sheet& sheet, Encoding encoding)
        : sheet_(sheet), ruby_(core::sheetRuby(sheet, encoding)) {}

    const core::SheetRuby& ruby() const { return ruby_; }

    // The places of `parent` wanting what `want` makes of them; false when no lines give it.
    bool write(std::string_view parent, const std::vector<WantedReading>& wants) {
        const auto lines = core::rubyLinesFor(parent, wants);
        if (!lines) {
            return false;
        }
        writeLines(parent, *lines);
        return true;
    }

    // `lines` in place of the parent's lines.
    void writeLines(std::string_view parent, std::span<const core::RubyLine> lines) {
        // The blank row parts a new ruby block from the lyrics, so it is wanted when the sheet has
        // no ruby lines, its last row is not empty and there are lines to write. It goes in ahead
        // of the lines, and the flag keeps a second parent from adding another.
        if (ruby_.empty() && !blankRowAdded_ && !lines.empty() && sheet_.count() > 0 &&
            !sheet_.row(sheet_.count() - 1).empty()) {
            changes_.push_back(core::RowChange::addedRow(sheet_.count(), ""));
            blankRowAdded_ = true;
        }
        core::writeRubyOf(sheet_, ruby_, parent, lines, changes_);
    }

    void add(core::RowChange change) { changes_.push_back(std::move(change)); }

    // Callable on an rvalue alone, since it moves the collected changes out and the object is
    // spent afterwards. No changes give no edit rather than an empty one.
    std::optional<core::Edit> edit() && {
        // A blank row with nothing after it parts nothing.
        if (blankRowAdded_ && changes_.size() == 1) {
            changes_.clear();
        }
        if (changes_.empty()) {
            return std::nullopt;
        }
        core::Edit edit;
        edit.changes = std::move(changes_);
        return edit;
    }

private:
    const core::Sheet& sheet_;
    core::SheetRuby ruby_;
    std::vector<core::RowChange> changes_;
    bool blankRowAdded_ = false;
};

// Gives `want` the reading; its tags go when the reading changes, since they time its morae.
bool give(WantedReading& want, std::string_view reading) {
    if (want.reading == reading) {
        return false;
    }
    want.reading = std::string(reading);
    want.tags.clear();
    return true;
}

// Both ends must match exactly. A place that merely overlaps the range does not count, unlike in
// placementAt.
bool samePlace(const core::RubyOccurrence& place, std::size_t row, TextRange range) {
    return place.row == row && place.begin == range.begin && place.end == range.end;
}

} // namespace

// The result is a string of its own because the RubyText it is taken from ends with this call.
std::string rubyTextOf(std::string_view row, std::size_t index, Encoding encoding) {
    const core::RubyText text(row, index, core::rowTiming(row, index, encoding), encoding);
    return std::string(text.lyricRowText().text);
}

std::optional<ReadingHere> readingAt(const core::Sheet& sheet, Encoding encoding, std::size_t row,
                                     TextRange range) {
    const core::SheetRuby ruby = core::sheetRuby(sheet, encoding);
    if (ruby.empty()) {
        return std::nullopt;
    }
    const auto placed = placementAt(sheet, ruby, encoding, row, range);
    if (!placed) {
        return std::nullopt;
    }
    // The range is that of the placement found, which can be wider than the one asked for: asking
    // for 3 to 6 under a reading over 0 to 6 returns 0 to 6.
    return ReadingHere{{placed->occurrence.begin, placed->occurrence.end},
                       ruby.lines[placed->line].reading};
}

RubyEdit writeReadings(const core::Sheet& sheet, Encoding encoding,
                       std::span<const RubyWish> wishes, RubyScope scope) {
    RubyChanges changes(sheet, encoding);
    bool changed = false;
    // Wishes over the same characters are written together: their lines replace one another.
    std::map<std::string, std::vector<const RubyWish*>> byParent;
    for (const RubyWish& wish : wishes) {
        const std::string text = rubyTextOf(sheet.row(wish.row), wish.row, encoding);
        // An empty or reversed range, or one that ends past the text without tags, refuses the
        // whole request before anything is written. The check also keeps the substr below within
        // the text.
        if (wish.range.begin >= wish.range.end || wish.range.end > text.size()) {
            return {std::nullopt, RubyRefusal::notAPlace};
        }
        byParent[text.substr(wish.range.begin, wish.range.end - wish.range.begin)].push_back(&wish);
    }
    for (const auto& [parent, ofParent] : byParent) {
        // These are all the places of the parent with what they read now. The wishes change this
        // list in memory, and it is written once after the last of them.
        std::vector<WantedReading> wants =
            core::readingsNow(sheet, encoding, changes.ruby(), parent);
        for (const RubyWish* wish : ofParent) {
            const auto here = std::find_if(wants.begin(), wants.end(), [&](const auto& want) {
                return samePlace(want.occurrence, wish->row, wish->range);
            });
            if (here == wants.end()) {
                return {std::nullopt, RubyRefusal::notAPlace};
            }
            // Wishes apply in order, each on what the one before left. With three unread places
            // and placesUnread, a wish for "x" on the first fills all three; a wish for "y" on the
            // second then changes that place alone, giving x, y, x. With everyPlace the last wish
            // decides them all.
            for (WantedReading& want : wants) {
                if (&want == &*here || scope == RubyScope::everyPlace ||
                    (scope == RubyScope::placesUnread && want.reading.empty())) {
                    // give stands before the || so that it runs for each place; the other way
                    // round, the first change would stop the later ones from being made.
                    changed = give(want, wish->reading) || changed;
                }
            }
        }
        if (!changes.write(parent, wants)) {
            return {std::nullopt, RubyRefusal::cannotWrite};
        }
    }
    if (!changed) {
        return {std::nullopt, RubyRefusal::nothingChanged};
    }
    auto edit = std::move(changes).edit();
    const RubyRefusal refusal = edit ? RubyRefusal::none : RubyRefusal::nothingChanged;
    return {std::move(edit), refusal};
}

RubyEdit removeReading(const core::Sheet& sheet, Encoding encoding, std::size_t row,
                       TextRange range, RubyScope scope) {
    const core::SheetRuby ruby = core::sheetRuby(sheet, encoding);
    const auto placed = placementAt(sheet, ruby, encoding, row, range);
    if (!placed) {
        return {std::nullopt, RubyRefusal::nothingToTake};
    }
    // The wish takes the whole range of the placement, not the characters asked for, because
    // writeReadings looks for an exact place. Its empty reading is what takes the old one away.
    const RubyWish wish{row, {placed->occurrence.begin, placed->occurrence.end}, {}};
    // placesUnread would touch no other place that has a reading, so each scope but thisPlace
    // removes the reading everywhere.
    const RubyScope taking = scope == RubyScope::thisPlace ? scope : RubyScope::everyPlace;
    return writeReadings(sheet, encoding, std::span(&wish, 1), taking);
}

InlineConversion convertInlineReadings(const core::Sheet& sheet, Encoding encoding,
                                       std::optional<std::size_t> onlyRow) {
    InlineConversion conversion;
    RubyChanges changes(sheet, encoding);
    // What each parent reads everywhere: lines without times already in the sheet, then the
    // rows converted. A parent that reads otherwise somewhere cannot take one line more.
    std::map<std::string, std::optional<std::string>, std::less<>> everywhere;
    for (const core::RubyLine& line : changes.ruby().lines) {
        const bool untimed = !line.start && !line.end;
        // An empty optional marks a parent that can take no converted reading. A first line with a
        // start or end gives that mark, and so does a later line with another reading: "x" then
        // "y" leaves it empty.
        const auto [known, added] = everywhere.try_emplace(
            line.parent, untimed ? std::optional(line.reading) : std::nullopt);
        if (!added && known->second != line.reading) {
            known->second.reset();
        }
    }
    std::vector<core::RubyLine> newLines;
    const std::size_t first = onlyRow.value_or(0);
    // A row past the end of the sheet makes the loop run zero times: with 5 rows, onlyRow 5 gives
    // first 5 and end 5.
    const std::size_t end = onlyRow ? std::min(*onlyRow + 1, sheet.count()) : sheet.count();
    for (std::size_t index = first; index < end; ++index) {
        const std::string_view row = sheet.row(index);
        core::ConvertedRow converted = core::convertInlineRuby(row, encoding, index);
        if (converted.readings.empty()) {
            continue;
        }
        // A row is converted whole or not at all, so no reading of it is lost.
        auto wanted = everywhere;
        std::vector<core::RubyLine> rowLines;
        bool fits = true;
        for (const core::InlineReading& reading : converted.readings) {
            const auto [known, added] = wanted.try_emplace(reading.parent, reading.reading);
            if (added) {
                rowLines.push_back({reading.parent, reading.reading, {}, {}, {}});
            } else if (known->second != reading.reading) {
                fits = false;
            }
        }
        if (!fits) {
            conversion.kept += converted.readings.size();
            continue;
        }
        everywhere = std::move(wanted);
        conversion.converted += converted.readings.size();
        // The change covers the row from its text start on, and the same offset cuts the converted
        // row, so the bytes before it must be alike in both.
        const std::size_t start = core::textStart(row, index);
        changes.add(core::RowChange(index, start, row.substr(start),
                                    std::string_view(converted.row).substr(start)));
        newLines.insert(newLines.end(), rowLines.begin(), rowLines.end());
    }
    // Each parent occurs once in newLines, since a line is made only for a parent not yet in the
    // map. Writing one line per parent therefore replaces none written just before.
    for (const core::RubyLine& line : newLines) {
        changes.writeLines(line.parent, std::span(&line, 1));
    }
    conversion.edit = std::move(changes).edit();
    return conversion;
}

std::vector<core::SuggestedReading>
suggestionsFor(std::string_view text, Encoding encoding, const UserReadings& user,
               std::span<const core::SuggestedReading> dictionary,
               std::span<const TextRange> read) {
    std::vector<core::SuggestedReading> suggested;
    // Looks at `suggested` as it grows, so what was accepted earlier blocks what comes later. With
    // a user reading over 0 to 6, a dictionary reading over 3 to 9 is dropped and one over 6 to 9
    // stays.
    const auto free = [&](std::size_t begin, std::size_t end) {
        const auto meets = [&](const auto& taken) {
            return overlaps(begin, end, {taken.begin, taken.end});
        };
        return std::none_of(read.begin(), read.end(), meets) &&
               std::none_of(suggested.begin(), suggested.end(), meets);
    };
    const core::LyricRowText row{text, {}};
    for (const auto& [parent, reading] : user) {
        for (const auto& place : core::occurrencesOf(parent, std::span(&row, 1), encoding)) {
            if (free(place.begin, place.end)) {
                suggested.push_back({place.begin, place.end, reading});
            }
        }
    }
    for (const core::SuggestedReading& reading : dictionary) {
        if (free(reading.begin, reading.end)) {
            suggested.push_back(reading);
        }
    }
    // Readings were gathered by source, not by position; as accepted ranges do not overlap, their
    // starts are enough to order them.
    std::sort(suggested.begin(), suggested.end(),
              [](const auto& a, const auto& b) { return a.begin < b.begin; });
    return suggested;
}

} // namespace permina::app

namespace permina::app {

std::map<std::size_t, std::vector<core::TextRange>>
readRanges(const core::Sheet& sheet, Encoding encoding, std::span<const std::size_t> rows) {
    std::map<std::size_t, std::vector<core::TextRange>> read;
    const core::SheetRuby ruby = core::sheetRuby(sheet, encoding);
    if (ruby.empty()) {
        return read;
    }
    // All the RubyText objects are built before row texts are taken from them, and they stay alive
    // until the readings are placed.
    std::vector<core::RubyText> texts;
    texts.reserve(rows.size());
    for (const std::size_t row : rows) {
        const std::string_view bytes = sheet.row(row);
        texts.emplace_back(bytes, row, core::rowTiming(bytes, row, encoding), encoding);
    }
    std::vector<core::LyricRowText> rowTexts;
    rowTexts.reserve(texts.size());
    for (const core::RubyText& text : texts) {
        rowTexts.push_back(text.lyricRowText());
    }
    for (const RubyPlacement& placed : core::placeRuby(ruby.lines, rowTexts, encoding)) {
        if (!ruby.lines[placed.line].reading.empty()) {
            // The occurrence counts rows within `rows`, not within the sheet: for rows 4 and 9,
            // occurrence row 1 is stored under 9. Lines with an empty reading are skipped, and a
            // row without readings gets no entry.
            read[rows[placed.occurrence.row]].push_back(
                {placed.occurrence.begin, placed.occurrence.end});
        }
    }
    return read;
}

} // namespace permina::app
