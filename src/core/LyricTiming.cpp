#include "LyricTiming.h"

#include "EmptyTag.h"
#include "Sheet.h"
#include "SungUnits.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace permina::core {

std::string TimedRow::plainText() const {
    std::string text;
    for (const TimedPiece& piece : pieces) {
        text.append(piece.text);
    }
    text.append(tail);
    return text;
}

std::string TimedRow::pieceText(std::size_t index) const {
    std::string text(pieces[index].text);
    if (index + 1 == pieces.size()) {
        text.append(tail);
    }
    return text;
}

bool readTimedRow(std::string_view text, TimedRow& row) {
    // A tag at the very start of the text, read as a row's leading tag is (any row but the first,
    // so no byte-order mark is looked for): the reading of tags editing uses.
    const auto tagAtStart = [](std::string_view at) { return leadingTag(at, 1); };
    const auto leading = tagAtStart(text);
    if (!leading) {
        return false;
    }
    row.start = leading->milliseconds;
    row.pieces.clear();
    row.end.reset();
    row.tail = {};
    row.hasUnitTags = false;

    std::int64_t pieceStart = row.start;
    std::size_t pieceBegin = leading->length;
    std::size_t searchFrom = pieceBegin;
    // The next '[' and '<' (a word tag of enhanced LRC), each found by memchr.
    std::size_t square = text.find('[', searchFrom);
    std::size_t angle = text.find('<', searchFrom);
    while (true) {
        const std::size_t open = std::min(square, angle);
        if (open == std::string_view::npos) {
            break;
        }
        if (const auto tag = innerTagAt(text.substr(open))) {
            row.pieces.push_back({text.substr(pieceBegin, open - pieceBegin), pieceStart});
            row.hasUnitTags = true;
            pieceStart = tag->milliseconds;
            pieceBegin = open + tag->length;
            searchFrom = pieceBegin;
        } else {
            searchFrom = open + 1;
        }
        if (square < searchFrom) {
            square = text.find('[', searchFrom);
        }
        if (angle < searchFrom) {
            angle = text.find('<', searchFrom);
        }
    }
    if (pieceBegin < text.size() && row.hasUnitTags && !row.pieces.empty() &&
        sungUnits(text.substr(pieceBegin), Encoding::Utf8).empty()) {
        row.tail = text.substr(pieceBegin); // not sung: the row ends at the tag
        row.end = pieceStart;
    } else if (pieceBegin < text.size()) {
        row.pieces.push_back({text.substr(pieceBegin), pieceStart});
    } else if (row.hasUnitTags) {
        row.end = pieceStart; // the row ends with a tag after its text
    }
    return true;
}

std::optional<std::size_t> RowTiming::sungUntil(std::int32_t reading, std::size_t size) const {
    if (!byUnit()) {
        return std::nullopt;
    }
    const auto coming = std::find_if(tags.begin(), tags.end(), [&](const LeadingTag& tag) {
        return tag.milliseconds > reading;
    });
    return coming == tags.end() ? size : coming->offset;
}

RowTiming rowTiming(std::string_view row, std::size_t index, Encoding encoding) {
    RowTiming timing;
    if (!leadingTag(row, index)) {
        return timing;
    }
    timing.tags = rowTags(row, index, encoding);
    // As readTimedRow reads a row: a piece after each tag that has text after it or another tag.
    for (std::size_t i = 0; i < timing.tags.size(); ++i) {
        const LeadingTag& tag = timing.tags[i];
        const std::size_t begin = tag.offset + tag.length;
        const bool last = i + 1 == timing.tags.size();
        const std::size_t end = last ? row.size() : timing.tags[i + 1].offset;
        if (last && begin == row.size()) {
            if (timing.byUnit()) {
                timing.end = tag.milliseconds;
            }
            break;
        }
        // Punctuation or spaces alone after the last tag are not sung: the tag ends the row.
        if (last && i > 0 && sungUnits(row.substr(begin), encoding, 1).empty()) {
            timing.end = tag.milliseconds;
            timing.tail = {begin, row.size()};
            break;
        }
        timing.pieces.push_back({{begin, end}, tag.milliseconds, tag.milliseconds});
        if (!last) {
            timing.pieces.back().end = timing.tags[i + 1].milliseconds;
        }
    }
    if (!timing.pieces.empty() && timing.end) {
        timing.pieces.back().end = *timing.end;
    }
    // Units and pieces both stand in the row's order: one walk finds each unit's piece.
    std::size_t piece = 0;
    for (const SungUnit& unit : taggedUnits(row, timing.tags, encoding, index)) {
        while (piece + 1 < timing.pieces.size() &&
               timing.pieces[piece + 1].text.begin <= unit.begin) {
            ++piece;
        }
        // The first unit starts with the row; any other where a tag stands right before it.
        const bool started =
            timing.units.empty() ||
            (piece < timing.pieces.size() && timing.pieces[piece].text.begin == unit.begin);
        timing.units.push_back({{unit.begin, unit.end}, piece, started});
    }
    return timing;
}

SheetRuby sheetRuby(const Sheet& sheet, Encoding encoding) {
    SheetRuby ruby;
    for (std::size_t index = 0; index < sheet.count(); ++index) {
        const std::string_view row = sheet.row(index);
        if (!isRubyLine(row, index)) {
            continue;
        }
        if (auto line = parseRubyLine(row, encoding, index)) {
            ruby.lines.push_back(std::move(*line));
            ruby.rows.push_back(index);
        }
    }
    return ruby;
}

RubyText::RubyText(std::string_view row, std::size_t index, const RowTiming& timing,
                   Encoding encoding) {
    std::size_t from = textStart(row, index);
    if (row.substr(from).starts_with('@')) {
        text_.push_back('@'); // no lyrics: occurrencesOf passes it over
        return;
    }
    lyric_ = true;
    if (!timing.timed() && row.substr(from).starts_with(kEmptyTag)) {
        from += kEmptyTag.size();
    }
    const auto addSegment = [&](std::size_t end) {
        segments_.push_back({text_.size(), from});
        text_.append(row.substr(from, end - from));
    };
    for (const LeadingTag& tag : timing.timed() ? timing.tags : rowTags(row, index, encoding)) {
        if (tag.offset >= from) {
            addSegment(tag.offset);
            from = tag.offset + tag.length;
        }
    }
    addSegment(row.size());
    for (const RowTiming::Unit& unit : timing.units) {
        const RowTiming::Piece& piece = timing.pieces[unit.piece];
        units_.push_back(
            {textByte(unit.text.begin), textByte(unit.text.end), piece.start, piece.end});
    }
}

std::size_t RubyText::rowByte(std::size_t at, bool end) const {
    // A range begins in the last segment that starts at or before it (past the tags before it)
    // and ends in the one it ends (before the tags after it).
    const auto after =
        end ? std::lower_bound(segments_.begin(), segments_.end(), at,
                               [](const Segment& s, std::size_t value) { return s.text < value; })
            : std::upper_bound(segments_.begin(), segments_.end(), at,
                               [](std::size_t value, const Segment& s) { return value < s.text; });
    const Segment& segment = *std::prev(after);
    return segment.row + (at - segment.text);
}

std::size_t RubyText::textByte(std::size_t at) const {
    const Segment& segment = *std::prev(
        std::upper_bound(segments_.begin(), segments_.end(), at,
                         [](std::size_t value, const Segment& s) { return value < s.row; }));
    return segment.text + (at - segment.row);
}

std::vector<Reading> rowReadings(std::string_view row, std::size_t index, const RowTiming& timing,
                                 const SheetRuby& ruby, Encoding encoding) {
    std::vector<Reading> readings;
    if (ruby.empty()) {
        return readings;
    }
    const RubyText text(row, index, timing, encoding);
    if (!text.lyric()) {
        return readings;
    }
    const LyricRowText lyric = text.lyricRowText();
    for (const RubyPlacement& placed : placeRuby(ruby.lines, std::span(&lyric, 1), encoding)) {
        const RubyLine& line = ruby.lines[placed.line];
        Reading reading;
        reading.over = {text.rowByte(placed.occurrence.begin, false),
                        text.rowByte(placed.occurrence.end, true)};
        reading.text = line.reading;
        reading.line = ruby.rows[placed.line];
        if (placed.occurrence.start) {
            for (const RubyTag& tag : line.tags) {
                reading.starts.push_back(
                    {tag.at, *placed.occurrence.start + tag.time.milliseconds});
            }
        }
        readings.push_back(std::move(reading));
    }
    return readings;
}

void LyricTiming::rowsReplaced() {
    known_.clear();
    encoding_.reset();
    ruby_.reset();
}

void LyricTiming::rowsEdited(const Edit& edit) {
    const auto touched = [&edit](std::size_t index) {
        if (edit.shift && index >= edit.shift->from()) {
            return true;
        }
        return std::any_of(edit.changes.begin(), edit.changes.end(),
                           [index](const RowChange& change) { return change.row() == index; });
    };
    // A ruby line edited, or a row that may have become one (tags never hold "@"): every row's
    // readings may have changed with it.
    const bool rubyTouched =
        ruby_ &&
        std::any_of(edit.changes.begin(), edit.changes.end(), [&](const RowChange& change) {
            return change.added() || change.before().find('@') != std::string_view::npos ||
                   change.after().find('@') != std::string_view::npos ||
                   std::binary_search(ruby_->rows.begin(), ruby_->rows.end(), change.row());
        });
    const bool rubyShifted =
        ruby_ && !ruby_->empty() && edit.shift && edit.shift->from() <= ruby_->rows.back();
    if (rubyTouched || rubyShifted) {
        ruby_.reset();
        known_.clear();
        return;
    }
    std::erase_if(known_, [&](const Known& known) { return touched(known.index); });
}

const SheetRuby& LyricTiming::ruby(const Sheet& sheet, Encoding encoding) {
    if (!ruby_) {
        ruby_ = sheetRuby(sheet, encoding);
    }
    return *ruby_;
}

const RowTiming& LyricTiming::row(const Sheet& sheet, std::size_t index, Encoding encoding) {
    if (encoding_ != encoding) {
        known_.clear();
        ruby_.reset();
        encoding_ = encoding;
    }
    const auto found = std::find_if(known_.begin(), known_.end(),
                                    [index](const Known& known) { return known.index == index; });
    if (found != known_.end()) {
        return found->timing;
    }
    const std::string_view text = sheet.row(index);
    const SheetRuby& lines = ruby(sheet, encoding);
    if (lines.empty() && !leadingTag(text, index)) {
        return untimed_; // told at once: not worth a place among the rows kept
    }
    if (known_.size() == kKept) {
        known_.erase(known_.begin()); // the row asked for longest ago
    }
    known_.push_back({index, rowTiming(text, index, encoding)});
    RowTiming& timing = known_.back().timing;
    timing.readings = rowReadings(text, index, timing, lines, encoding);
    return timing;
}

} // namespace permina::core
