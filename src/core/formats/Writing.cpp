#include "Writing.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace permina::core::formats {

namespace {

struct Clock {
    std::int64_t hours;
    std::int64_t minutes; // of the hour
    std::int64_t seconds;
    std::int64_t milliseconds;
};

Clock clockOf(std::int64_t ms) {
    ms = std::max<std::int64_t>(ms, 0);
    return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

} // namespace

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
        const auto digit = [](std::int64_t value) { return static_cast<char>('0' + value); };
        const std::int64_t minutes = ms / 60000;
        const std::int64_t seconds = ms / 1000 % 60;
        const std::int64_t hundredths = ms % 1000 / 10;
        const std::array<char, 10> tag = {open, digit(minutes / 10),    digit(minutes % 10),
                                          ':',  digit(seconds / 10),    digit(seconds % 10),
                                          '.',  digit(hundredths / 10), digit(hundredths % 10),
                                          close};
        out.append(tag.data(), tag.size());
        return;
    }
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
        appendNumber(out, clock.milliseconds / 10, 2);
    } else {
        appendNumber(out, clock.milliseconds, 3);
    }
}

// A header text on one line.
std::string oneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

void appendPlainText(std::string& out, const TimedRow& row) {
    for (const TimedPiece& piece : row.pieces) {
        out.append(piece.text);
    }
    out.append(row.tail);
}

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
            if (!xml || static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                out.push_back(c);
            }
        }
    }
}

// Where a row's cue ends: at its end tag, else where the next timed row begins, else a while
// after it begins. A time that is not after the start (tags out of order) is passed over.
std::int64_t cueEnd(const TimedRow& row, std::optional<std::int64_t> nextStart) {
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
    return index + 1 < row.pieces.size() ? row.pieces[index + 1].start : end;
}

} // namespace permina::core::formats
