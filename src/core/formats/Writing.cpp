/*
 * Turns timed lyric rows into the pieces of text and the times that lyric and subtitle writers
 * need. The append functions add numbers, clocks and cleaned or escaped text to the end of a
 * caller's string, leaving what it already holds. The row functions work on times in milliseconds:
 * header fields yield an offset, rows that carry several times are spread into cues, and the cues
 * are handed to a callback in time order. That callback gets the next cue's start too, which
 * cueEnd takes to close a row without a usable end tag.
 */
#include "Writing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <utility>

namespace permina::core::formats {

namespace {

struct Clock {
    std::int64_t hours;
    std::int64_t minutes; // of the hour
    std::int64_t seconds;
    std::int64_t milliseconds;
};

// Negative times count as zero, so no part comes out negative. 3723045 ms gives 1 hour, 2 minutes,
// 3 seconds and 45 ms.
Clock clockOf(std::int64_t ms) {
    ms = std::max<std::int64_t>(ms, 0);
    return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

} // namespace

// Pads with zeros on the left up to `width` and never cuts a longer number: 7 at width 2 gives
// "07", 123 stays "123". The zeros would go before a minus sign, so the time writers clamp to zero
// first. `width` must not be negative, as it is cast to an unsigned size.
void appendNumber(std::string& out, std::int64_t value, int width) {
    std::array<char, 24> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ec; // 24 characters hold every 64-bit number
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length < static_cast<std::size_t>(width)) {
        out.append(static_cast<std::size_t>(width) - length, '0');
    }
    out.append(digits.data(), length);
}

// LRC's "mm:ss.xx": the minutes count on past an hour, two digits at least.
void appendLrcTime(std::string& out, std::int64_t ms, char open, char close) {
    ms = std::max<std::int64_t>(ms, 0);
    if (ms <
        std::int64_t{100} * 60000) { // two digits of minutes, as nearly every tag has: in one step
        // Right only for 0 to 9; the clamp above and the limit of 100 minutes keep every argument
        // in that range.
        const auto digit = [](std::int64_t value) { return static_cast<char>('0' + value); };
        const std::int64_t minutes = ms / 60000;
        const std::int64_t seconds = ms / 1000 % 60;
        // Cut, not rounded, so 59999 ms stays 00:59.99 and nothing has to carry into the seconds.
        const std::int64_t hundredths = ms % 1000 / 10;
        const std::array<char, 10> tag = {open, digit(minutes / 10),    digit(minutes % 10),
                                          ':',  digit(seconds / 10),    digit(seconds % 10),
                                          '.',  digit(hundredths / 10), digit(hundredths % 10),
                                          close};
        out.append(tag.data(), tag.size());
        return;
    }
    // From 100 minutes on the tag has no fixed length: 6000000 ms gives 100:00.00 between the
    // brackets.
    out.push_back(open);
    appendNumber(out, ms / 60000, 2);
    out.push_back(':');
    appendNumber(out, ms / 1000 % 60, 2);
    out.push_back('.');
    appendNumber(out, ms % 1000 / 10, 2);
    out.push_back(close);
}

// "hh:mm:ss" and a fraction of `fractionDigits` (2 or 3) after `separator`; hours of
// `hourDigits` at least.
void appendClock(std::string& out, std::int64_t ms, int hourDigits, char separator,
                 int fractionDigits) {
    const Clock clock = clockOf(ms);
    appendNumber(out, clock.hours, hourDigits);
    out.push_back(':');
    appendNumber(out, clock.minutes, 2);
    out.push_back(':');
    appendNumber(out, clock.seconds, 2);
    out.push_back(separator);
    if (fractionDigits == 2) {
        // Two digits are hundredths, cut from the milliseconds: 45 ms becomes "04".
        appendNumber(out, clock.milliseconds / 10, 2);
    } else {
        appendNumber(out, clock.milliseconds, 3);
    }
}

namespace {

bool isControl(char c) {
    // A plain char may be signed; without the cast, the bytes of UTF-8 letters would be negative
    // and count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

} // namespace

// A header text on one line.
std::string oneLine(std::string_view text) {
    // Each line break byte becomes its own space, so "\r\n" leaves two; other control characters
    // except tab are dropped.
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            line.push_back(' ');
        } else if (!isControl(c)) {
            line.push_back(c);
        }
    }
    return line;
}

void appendShownText(std::string& out, std::string_view text) {
    // Runs of text between control bytes go in one append: lyrics seldom hold any.
    while (!text.empty()) {
        const auto control = std::find_if(text.begin(), text.end(), isControl);
        const auto length = static_cast<std::size_t>(control - text.begin());
        out.append(text.substr(0, length));
        // Skips the run and the control byte after it. With no control byte left, length equals
        // the size, and the min keeps remove_prefix from going past the end.
        text.remove_prefix(std::min(length + 1, text.size()));
    }
}

void appendPlainText(std::string& out, const TimedRow& row) {
    for (const TimedPiece& piece : row.pieces) {
        appendShownText(out, piece.text);
    }
    appendShownText(out, row.tail);
}

// Gives the name in a row such as "[ti:Song]", here "ti", as a view into `text` that lives no
// longer than it. Anything else gives an empty view, including a time tag, since "00" is not among
// the names. Case matters.
std::string_view lrcFieldName(std::string_view text) {
    constexpr std::array<std::string_view, 11> kNames = {
        "ti", "ar", "al", "au", "by", "offset", "length", "re", "ve", "tool", "#"};
    if (!text.starts_with('[') || !text.ends_with(']')) {
        return {};
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    // The colon is at index 1 or later because the text starts with a bracket, so the length
    // cannot wrap.
    const std::string_view name = text.substr(1, colon - 1);
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end() ? name
                                                                         : std::string_view();
}

bool SheetFields::has(std::string_view name) const {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Collects the header fields that stand before the first timed row; the scan stops there, so later
// ones are not seen. Rows that are neither are stepped over.
SheetFields sheetFields(ExportRows& rows) {
    SheetFields fields;
    TimedRow row;
    const std::size_t count = rows.count();
    for (std::size_t index = 0; index < count; ++index) {
        if (!rows.mayBeTimed(index)) {
            continue;
        }
        const std::string_view text = rows.row(index);
        const std::string_view name = lrcFieldName(text);
        if (name.empty()) {
            if (readTimedRow(text, row)) {
                break;
            }
            continue;
        }
        fields.names.emplace_back(name);
        if (name == "offset") {
            // Drops the bracket, name and colon in front and the bracket behind: "[offset:+500]"
            // leaves "+500".
            std::string_view value = text.substr(name.size() + 2, text.size() - name.size() - 3);
            if (value.starts_with('+')) {
                // from_chars takes a minus sign but no plus.
                value.remove_prefix(1);
            }
            std::int64_t offset = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), offset);
            // The whole value must be a number below 2^40 in size, which keeps absurd offsets out
            // of the time arithmetic. A value that fails leaves the offset as it was; of several
            // good ones, the last counts.
            if (ec == std::errc() && end == value.data() + value.size() &&
                offset > -std::int64_t{1} << 40 && offset < std::int64_t{1} << 40) {
                fields.offsetMs = offset;
            }
        }
    }
    return fields;
}

// True for one line sung at several times: two pieces or more, all empty but the last, and no end
// tag. Pieces at 10000 and 20000 with the texts "" and "Hi" mean "Hi" at both times.
bool repeatsItsLine(const TimedRow& row) {
    if (row.pieces.size() < 2 || row.end || row.pieces.back().text.empty()) {
        return false;
    }
    return std::all_of(row.pieces.begin(), row.pieces.end() - 1,
                       [](const TimedPiece& piece) { return piece.text.empty(); });
}

// Times come in the row's own order, not sorted, and without any offset applied.
std::vector<std::int64_t> lineTimes(const TimedRow& row) {
    if (!repeatsItsLine(row)) {
        return {row.start};
    }
    std::vector<std::int64_t> times;
    times.reserve(row.pieces.size());
    for (const TimedPiece& piece : row.pieces) {
        times.push_back(piece.start);
    }
    return times;
}

// Shifts the start, every piece and the end tag together, so durations stay the same. A negative
// `ms` moves the row later.
void moveEarlier(TimedRow& row, std::int64_t ms) {
    if (ms == 0) {
        return;
    }
    row.start -= ms;
    for (TimedPiece& piece : row.pieces) {
        piece.start -= ms;
    }
    if (row.end) {
        *row.end -= ms;
    }
}

bool anyRowRepeats(ExportRows& rows) {
    TimedRow row;
    const std::size_t count = rows.count();
    for (std::size_t index = 0; index < count; ++index) {
        if (rows.mayBeTimed(index) && readTimedRow(rows.row(index), row) && repeatsItsLine(row)) {
            return true;
        }
    }
    return false;
}

// The first pass gathers only times and indices, the second reads each row again, so `rows` must
// give the same texts both times. With offset 500, a row at 10000 and 30000 and another at 20000
// are written at 9500, 19500 and 29500, the first row twice.
void forEachCueInTimeOrder(
    ExportRows& rows, std::int64_t offsetMs,
    const std::function<void(const TimedRow&, std::optional<std::int64_t>)>& write) {
    struct Cue {
        std::int64_t start;
        std::size_t index;
        std::size_t repeat; // which of the row's times; 0 for a row that does not repeat
    };
    std::vector<Cue> cues;
    TimedRow row;
    const std::size_t count = rows.count();
    for (std::size_t index = 0; index < count; ++index) {
        if (!rows.mayBeTimed(index) || !readTimedRow(rows.row(index), row)) {
            continue;
        }
        const std::vector<std::int64_t> times = lineTimes(row);
        for (std::size_t repeat = 0; repeat < times.size(); ++repeat) {
            cues.push_back({times[repeat] - offsetMs, index, repeat});
        }
    }
    // Equal starts fall back to row order, then to the order within the row; std::sort alone would
    // leave ties in no fixed order.
    std::sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) {
        return a.start != b.start ? a.start < b.start
                                  : std::pair(a.index, a.repeat) < std::pair(b.index, b.repeat);
    });
    std::string text;
    for (std::size_t i = 0; i < cues.size(); ++i) {
        text.assign(rows.row(cues[i].index));
        readTimedRow(text, row);
        if (repeatsItsLine(row)) {
            // Copied first, because assign replaces the very vector that back() refers into.
            const TimedPiece line = row.pieces.back();
            row.pieces.assign(1, line);
            row.hasUnitTags = false;
            // The cue's start already has the offset taken off, so moveEarlier must not run on
            // this branch.
            row.start = cues[i].start;
            row.pieces.front().start = row.start;
        } else {
            moveEarlier(row, offsetMs);
        }
        // The next start may equal this one when cues share a time; the last cue gets none.
        write(row, i + 1 < cues.size() ? std::optional<std::int64_t>(cues[i + 1].start)
                                       : std::optional<std::int64_t>());
    }
}

// Looks for empty text only, so a row of spaces is not blank; one without pieces or tail is.
bool isBlank(const TimedRow& row) {
    return row.tail.empty() &&
           std::all_of(row.pieces.begin(), row.pieces.end(),
                       [](const TimedPiece& piece) { return piece.text.empty(); });
}

// Text with "&", "<" and ">" escaped, as XML character data and WebVTT cue text take it (in a
// cue, "-->" so cannot end it early). XML 1.0 allows no control characters: `xml` leaves them out.
void appendEscapedText(std::string& out, std::string_view text, bool xml) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        default:
            // The cast keeps UTF-8 bytes above the limit. With `xml`, line breaks are dropped too;
            // without it, control characters pass through.
            if (!xml || static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                out.push_back(c);
            }
        }
    }
}

// Where a row's cue ends: at its end tag, else where the next timed row begins, else a while
// after it begins. A time that is not after the start (tags out of order) is passed over.
std::int64_t cueEnd(const TimedRow& row, std::optional<std::int64_t> nextStart) {
    // With a start of 5000, an end tag at 4000 is passed over and a next row at 8000 ends the cue.
    if (row.end && *row.end > row.start) {
        return *row.end;
    }
    if (nextStart && *nextStart > row.start) {
        return *nextStart;
    }
    return row.start + kLastCueMs;
}

// Where piece `index` of the row ends: where the next begins, the last one at the cue's end.
std::int64_t pieceEnd(const TimedRow& row, std::size_t index, std::int64_t end) {
    // For pieces at 1000 and 1500 with `end` 2000, piece 0 ends at 1500 and piece 1 at 2000. Piece
    // times are not checked for order here.
    return index + 1 < row.pieces.size() ? row.pieces[index + 1].start : end;
}

} // namespace permina::core::formats
