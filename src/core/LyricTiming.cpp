#include "LyricTiming.h"

#include "Sheet.h"
#include "SungUnits.h"

#include <algorithm>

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
    while (true) {
        const std::size_t open = text.find('[', searchFrom);
        if (open == std::string_view::npos) {
            break;
        }
        const auto tag = tagAtStart(text.substr(open));
        if (!tag) {
            searchFrom = open + 1;
            continue;
        }
        row.pieces.push_back({text.substr(pieceBegin, open - pieceBegin), pieceStart});
        row.hasUnitTags = true;
        pieceStart = tag->milliseconds;
        pieceBegin = open + tag->length;
        searchFrom = pieceBegin;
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
    for (const SungUnit& unit : sungUnits(row, encoding, index)) {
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

void LyricTiming::rowsReplaced() {
    known_.clear();
    encoding_.reset();
}

void LyricTiming::rowsEdited(const Edit& edit) {
    const auto touched = [&edit](std::size_t index) {
        if (edit.shift && index >= edit.shift->from()) {
            return true;
        }
        return std::any_of(edit.changes.begin(), edit.changes.end(),
                           [index](const RowChange& change) { return change.row() == index; });
    };
    std::erase_if(known_, [&](const Known& known) { return touched(known.index); });
}

const RowTiming& LyricTiming::row(const Sheet& sheet, std::size_t index, Encoding encoding) {
    if (encoding_ != encoding) {
        known_.clear();
        encoding_ = encoding;
    }
    const auto found = std::find_if(known_.begin(), known_.end(),
                                    [index](const Known& known) { return known.index == index; });
    if (found != known_.end()) {
        return found->timing;
    }
    if (!leadingTag(sheet.row(index), index)) {
        return untimed_; // told at once: not worth a place among the rows kept
    }
    if (known_.size() == kKept) {
        known_.erase(known_.begin()); // the row asked for longest ago
    }
    known_.push_back({index, rowTiming(sheet.row(index), index, encoding)});
    return known_.back().timing;
}

} // namespace permina::core
