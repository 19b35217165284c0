#include "Subtitles.h"

#include "Writing.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core::formats {

namespace {

// Cue text as subtitle readers show it. Most of them pass it through an ASS renderer, which acts
// on "{\\...}" blocks and on "\\N", "\\n" and "\\h"; SRT readers also act on HTML tags such as
// "<i>". A word joiner (U+2060, drawn as nothing) after the "{", the backslash or the "<" keeps
// them text (and a joiner already after one of them gets another, which the reader takes away).
// WebVTT escapes "<" and "&" besides. `times` are WebVTT's times inside the cue: each is written
// before the byte of `text` it starts at, after the joiner that the byte before may get, so the
// joiner stays beside what it keeps text.
struct CueTime {
    std::size_t at = 0;
    std::int64_t ms = 0;
};

void appendCueText(std::string& out, std::string_view text, bool vtt,
                   const std::vector<CueTime>& times = {}) {
    auto time = times.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (time != times.end() && time->at == i) {
            out.push_back('<');
            appendClock(out, time->ms, 2, '.', 3);
            out.push_back('>');
            ++time;
        }
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (vtt && (c == '<' || c == '>' || c == '&')) {
            appendEscapedText(out, text.substr(i, 1), false);
            continue;
        }
        out.push_back(c);
        const bool tagFollows = c == '<' && (next == '/' || (next >= 'A' && next <= 'Z') ||
                                             (next >= 'a' && next <= 'z'));
        // A joiner already there gets one more, as the reader takes one away.
        const bool joinerFollows =
            (c == '{' || c == '\\' || c == '<') && text.substr(i + 1).starts_with(kWordJoiner);
        if ((c == '{' && next == '\\') ||
            (c == '\\' && (next == 'n' || next == 'N' || next == 'h')) || tagFollows ||
            joinerFollows) {
            out.append(kWordJoiner);
        }
    }
}

// A row's cue text, and for WebVTT the times of its units inside the cue. WebVTT has no pause:
// a unit after one begins at its own time, and the unit before it is sung until then. A time
// goes in only where it starts text that is not all spaces (readers give spaces to the unit
// before), is later than the time before it and comes before the cue ends, as WebVTT asks.
void appendCue(std::string& out, const TimedRow& row, std::int64_t end, bool vtt) {
    std::string text;
    std::vector<CueTime> times;
    std::int64_t last = row.start;
    for (std::size_t i = 0; i < row.pieces.size(); ++i) {
        const std::size_t at = text.size();
        appendShownText(text, row.pieces[i].text);
        const std::int64_t start = row.pieces[i].start;
        if (vtt && row.hasUnitTags && i > 0 && start > last && start < end &&
            text.find_first_not_of(" \t", at) != std::string::npos &&
            text.find_first_not_of(" \t") < at) {
            times.push_back({text.find_first_not_of(" \t", at), start});
            last = start;
        }
    }
    appendShownText(text, row.tail);
    appendCueText(out, text, vtt, times);
}

void writeCues(ExportOutput& output, ExportRows& rows, bool vtt) {
    std::string& out = output.text;
    if (vtt) {
        out.append("WEBVTT\n\n");
    }
    std::int64_t number = 0;
    forEachTimedRow(rows, [&](const TimedRow& row, std::optional<std::int64_t> nextStart) {
        if (isBlank(row)) {
            return;
        }
        if (!vtt) {
            appendNumber(out, ++number, 1);
            out.push_back('\n');
        }
        const char separator = vtt ? '.' : ',';
        appendClock(out, row.start, 2, separator, 3);
        out.append(" --> ");
        const std::int64_t end = cueEnd(row, nextStart);
        appendClock(out, end, 2, separator, 3);
        out.push_back('\n');
        appendCue(out, row, end, vtt);
        out.append("\n\n");
        output.rowDone();
    });
}

} // namespace

void SrtWriter::write(ExportRows& rows, const SongInfo& /*song*/, std::string_view /*program*/,
                      ExportOutput& out) const {
    writeCues(out, rows, false);
}

void WebVttWriter::write(ExportRows& rows, const SongInfo& /*song*/, std::string_view /*program*/,
                         ExportOutput& out) const {
    writeCues(out, rows, true);
}

} // namespace permina::core::formats
