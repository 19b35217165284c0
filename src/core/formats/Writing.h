#pragma once

// What the writers of the formats share: clock texts, escaping, and where a row's cue and units
// end.

#include "core/LyricTiming.h"
#include "core/formats/LyricFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace permina::core::formats {

inline constexpr std::string_view kBom = "\xEF\xBB\xBF";
// U+2060, drawn as nothing: what keeps a character that a reader would act on plain text.
inline constexpr std::string_view kWordJoiner = "\xE2\x81\xA0";
// The latest time a tag of the sheet holds.
inline constexpr std::int64_t kLatestMs = std::numeric_limits<std::int32_t>::max();

// Where the first line of `text` ends: its first CR or LF, else npos. One pass over the bytes, as
// a reader's lines are found (find_first_of searches the set at every byte).
inline std::size_t lineEndAt(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' || text[at] == '\n') {
            return at;
        }
    }
    return std::string_view::npos;
}

void appendNumber(std::string& out, std::int64_t value, int width);
// LRC's "mm:ss.xx" between `open` and `close`: the minutes count on past an hour.
void appendLrcTime(std::string& out, std::int64_t ms, char open, char close);
// "hh:mm:ss" and a fraction of `fractionDigits` (2 or 3) after `separator`; hours of
// `hourDigits` at least.
void appendClock(std::string& out, std::int64_t ms, int hourDigits, char separator,
                 int fractionDigits);
// A header text on one line.
std::string oneLine(std::string_view text);
// Text with "&", "<" and ">" escaped, as XML character data and WebVTT cue text take it (in a
// cue, "-->" so cannot end it early). XML 1.0 allows no control characters: `xml` leaves them out.
void appendEscapedText(std::string& out, std::string_view text, bool xml);

// Lyric text as readers show it: control bytes other than tab, which players act on or refuse,
// are left out.
void appendShownText(std::string& out, std::string_view text);

// The row's text without its tags (and without control bytes).
void appendPlainText(std::string& out, const TimedRow& row);
bool isBlank(const TimedRow& row);
// Where a row's cue ends: at its end tag, else where the next timed row begins, else a while
// after it begins. A time that is not after the start (tags out of order) is passed over.
std::int64_t cueEnd(const TimedRow& row, std::optional<std::int64_t> nextStart);
// Where piece `index` of the row ends: where the next begins, the last one at the cue's end.
std::int64_t pieceEnd(const TimedRow& row, std::size_t index, std::int64_t end);

// A row that is one of LRC's fields, "[ti:Title]", "[offset:+500]": its name, else empty.
std::string_view lrcFieldName(std::string_view text);

// The fields of the sheet's head (the rows before its first timed row): which are there, and the
// offset, which LRC readers subtract from every time (a positive one shows the lyrics earlier).
struct SheetFields {
    std::vector<std::string> names;
    std::int64_t offsetMs = 0;
    bool has(std::string_view name) const;
};
SheetFields sheetFields(ExportRows& rows);

// Whether the row is LRC's repeated line, "[00:09.01][00:30.00]text": several tags before its
// text and none inside or after it. It is sung at each of those times.
bool repeatsItsLine(const TimedRow& row);
// The times of the row's leading tags; one for a row that does not repeat.
std::vector<std::int64_t> lineTimes(const TimedRow& row);
// The row moved `ms` earlier.
void moveEarlier(TimedRow& row, std::int64_t ms);

// Every timed row's cues in time order, for the rare sheet that repeats a line: each repeat is a
// cue of its own, and the cue after it in time says where it ends.
void forEachCueInTimeOrder(
    ExportRows& rows, std::int64_t offsetMs,
    const std::function<void(const TimedRow&, std::optional<std::int64_t>)>& write);
bool anyRowRepeats(ExportRows& rows);

// Hands every timed row to `write` with the start of the timed row after it, if any, the sheet's
// offset applied. A row's text lasts only until the next one is read, so each is copied first,
// into two buffers in turn: the row waiting for the next one's start keeps its text.
template <typename Write> void forEachTimedRow(ExportRows& rows, Write write) {
    const std::int64_t offsetMs = sheetFields(rows).offsetMs;
    if (anyRowRepeats(rows)) {
        forEachCueInTimeOrder(rows, offsetMs, write);
        return;
    }
    std::array<std::string, 2> texts;
    std::size_t current = 0;
    TimedRow pending;
    TimedRow next;
    bool havePending = false;
    const std::size_t count = rows.count();
    for (std::size_t index = 0; index < count; ++index) {
        if (!rows.mayBeTimed(index)) {
            continue;
        }
        std::string& text = texts[current];
        text.assign(rows.row(index));
        if (!readTimedRow(text, next)) {
            continue;
        }
        moveEarlier(next, offsetMs);
        if (havePending) {
            write(pending, std::optional<std::int64_t>(next.start));
        }
        std::swap(pending, next);
        current ^= 1;
        havePending = true;
    }
    if (havePending) {
        write(pending, std::optional<std::int64_t>());
    }
}

} // namespace permina::core::formats
