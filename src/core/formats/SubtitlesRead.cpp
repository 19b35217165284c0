// Reading SubRip and WebVTT files into rows of the sheet.
#include "Subtitles.h"

#include "ReadText.h"
#include "Writing.h"
#include "core/TagEdit.h"
#include "core/TextGuess.h"
#include "core/TimeTag.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace permina::core::formats {

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = lineEndAt(text);
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
    }
    return lines;
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Digits at the start of `text`, taken off it; none when it does not begin with one.
std::optional<std::int64_t> digits(std::string_view& text, std::size_t most) {
    std::size_t count = 0;
    std::int64_t value = 0;
    while (count < text.size() && count < most && text[count] >= '0' && text[count] <= '9') {
        value = value * 10 + (text[count] - '0');
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    text.remove_prefix(count);
    return value;
}

// "hh:mm:ss,mmm", "mm:ss.mmm" and the like at the start of `text`, taken off it.
std::optional<std::int64_t> clock(std::string_view& text) {
    std::int64_t parts[3] = {};
    int count = 0;
    for (;;) {
        const auto part = digits(text, 9);
        if (!part || count == 3) {
            return std::nullopt;
        }
        parts[count++] = *part;
        if (text.starts_with(':')) {
            text.remove_prefix(1);
            continue;
        }
        break;
    }
    if (count < 2 || !(text.starts_with(',') || text.starts_with('.'))) {
        return std::nullopt;
    }
    text.remove_prefix(1);
    const std::size_t before = text.size();
    const auto fraction = digits(text, 3);
    if (!fraction) {
        return std::nullopt;
    }
    std::int64_t ms = *fraction;
    for (std::size_t shown = before - text.size(); shown < 3; ++shown) {
        ms *= 10;
    }
    const std::int64_t hours = count == 3 ? parts[0] : 0;
    const std::int64_t minutes = parts[count - 2];
    const std::int64_t seconds = parts[count - 1];
    if (seconds > 59 || (count == 3 && minutes > 59) || hours > 596) {
        return std::nullopt;
    }
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
}

// A row's tag "[mm:ss.xxx]" at the end of `out`.
void appendTag(std::string& out, std::int64_t ms) {
    char tag[kLongestTimeTag];
    out.append(tag, writeTimeTag(tag, static_cast<std::int32_t>(ms), TagForm::LrcMilliseconds));
}

struct Timing {
    std::int64_t start = 0;
    std::optional<std::int64_t> end;
};

// A cue's timing line: its start, "-->", and its end unless it has none.
std::optional<Timing> timingOf(std::string_view line) {
    Timing timing;
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    const auto start = clock(line);
    if (!start) {
        return std::nullopt;
    }
    timing.start = *start;
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with("-->")) {
        return std::nullopt;
    }
    line.remove_prefix(3);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.empty()) {
        return timing;
    }
    timing.end = clock(line);
    if (!timing.end || (!line.empty() && line.front() != ' ' && line.front() != '\t')) {
        return std::nullopt;
    }
    return timing;
}

// Whether a word joiner after `before` and before `after` is one the export puts in to keep
// the character before it text. In WebVTT a unit's time may stand between the joiner and what it
// keeps apart: readers that show the cue take the time out.
bool joinerPutIn(char before, std::string_view after, bool vtt) {
    while (vtt && after.starts_with('<')) {
        const std::size_t close = after.find('>');
        std::string_view inside = after.substr(1, close == std::string_view::npos ? 0 : close - 1);
        if (close == std::string_view::npos || !clock(inside) || !inside.empty()) {
            break;
        }
        after.remove_prefix(close + 1);
    }
    const char next = after.empty() ? '\0' : after.front();
    if (after.starts_with(kWordJoiner)) {
        return before == '{' || before == '\\' || (!vtt && before == '<');
    }
    return (before == '{' && next == '\\') ||
           (before == '\\' && (next == 'n' || next == 'N' || next == 'h')) ||
           (!vtt && before == '<' &&
            (next == '/' || (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z')));
}

// Cue text as the row holds it, put at the end of `row`: markup ("<i>", "<c.red>"), the word
// joiners the export puts in (see joinerPutIn) and control bytes left out, entities read. WebVTT's
// times become tags where they split the cue's text in order, between its start and its end.
// `segment` is room to work in, kept from cue to cue.
void appendCueText(std::string& row, std::string& segment, std::string_view text, bool vtt,
                   const Timing& timing) {
    const std::size_t from = row.size();
    segment.clear(); // the text since the last tag, made a row's text as a whole
    std::int64_t last = timing.start;
    // A time waits for the text it starts: spaces after it still go with the unit before, and a
    // time with no text after it is none.
    std::optional<std::int64_t> pending;
    const auto put = [&](std::string_view chars) {
        if (const std::size_t sung = chars.find_first_not_of(" \t");
            pending && sung != std::string_view::npos) {
            segment.append(chars.substr(0, sung));
            appendLyricText(row, segment);
            segment.clear();
            appendTag(row, *pending);
            pending.reset();
            chars.remove_prefix(sung);
        }
        segment.append(chars);
    };
    // The bytes that may begin markup, an entity or a joiner; text between them goes in whole.
    const auto special = [vtt](char c) { return c == '<' || c == '\xE2' || (vtt && c == '&'); };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t plain = at;
        while (plain < text.size() && !special(text[plain])) {
            ++plain;
        }
        if (plain > at) {
            put(text.substr(at, plain - at));
            at = plain;
            continue;
        }
        const std::string_view rest = text.substr(at);
        if (rest.starts_with(kWordJoiner) && at > 0 &&
            joinerPutIn(text[at - 1], rest.substr(kWordJoiner.size()), vtt)) {
            at += kWordJoiner.size();
            continue;
        }
        if (rest.front() == '<') {
            const std::size_t close = rest.find('>');
            std::string_view inside =
                rest.substr(1, close == std::string_view::npos ? 0 : close - 1);
            if (vtt && close != std::string_view::npos) {
                const bool anyText = row.find_first_not_of(" \t", from) != std::string::npos ||
                                     segment.find_first_not_of(" \t") != std::string::npos;
                if (const auto time = clock(inside); time && inside.empty() && anyText &&
                                                     *time > last && *time <= kLatestMs &&
                                                     (!timing.end || *time < *timing.end)) {
                    pending = time;
                    last = *time;
                }
                at += close + 1;
                continue;
            }
            const std::string_view name = rest.substr(1, 5);
            const bool markup =
                close != std::string_view::npos &&
                (name.starts_with("i>") || name.starts_with("b>") || name.starts_with("u>") ||
                 name.starts_with("/i>") || name.starts_with("/b>") || name.starts_with("/u>") ||
                 name.starts_with("font") || name.starts_with("/font"));
            if (markup) {
                at += close + 1;
                continue;
            }
        }
        if (vtt && rest.front() == '&') {
            const struct {
                std::string_view entity;
                std::string_view text;
            } entities[] = {{"&amp;", "&"},         {"&lt;", "<"}, {"&gt;", ">"},
                            {"&nbsp;", "\xC2\xA0"}, {"&lrm;", ""}, {"&rlm;", ""}};
            const auto* known =
                std::find_if(std::begin(entities), std::end(entities),
                             [&](const auto& e) { return rest.starts_with(e.entity); });
            if (known != std::end(entities)) {
                put(known->text);
                at += known->entity.size();
                continue;
            }
        }
        put(rest.substr(0, 1));
        ++at;
    }
    appendLyricText(row, segment);
    // Markup left out may leave spaces at the ends, which readers do not show.
    const std::size_t first = row.find_first_not_of(" \t", from);
    if (first == std::string::npos) {
        row.resize(from);
        return;
    }
    row.resize(row.find_last_not_of(" \t") + 1);
    row.erase(from, first - from);
}

// Where a cue's row lies in the rows read, which are written in the file's order.
struct SubtitleCue {
    std::int64_t start = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

} // namespace

bool SubtitleReader::recognises(std::string_view bytes) const {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    if (vtt_) {
        return bytes.starts_with("WEBVTT") &&
               (bytes.size() == 6 ||
                std::string_view(" \t\r\n").find(bytes[6]) != std::string_view::npos);
    }
    const std::vector<std::string_view> lines = linesOf(bytes.substr(0, 4096));
    std::size_t first = 0;
    while (first < lines.size() && blank(lines[first])) {
        ++first;
    }
    if (first < lines.size() && timingOf(lines[first])) {
        return true;
    }
    return first + 1 < lines.size() && !lines[first].empty() &&
           std::all_of(lines[first].begin(), lines[first].end(),
                       [](char c) { return c >= '0' && c <= '9'; }) &&
           timingOf(lines[first + 1]).has_value();
}

std::string SubtitleReader::read(std::string_view bytes, ReadReport& /*report*/) const {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    if (!isValidUtf8(bytes)) {
        const std::vector<std::string_view> lines = linesOf(bytes);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!isValidUtf8(lines[i])) {
                throw LyricReadError(i + 1, "not UTF-8 text");
            }
        }
    }
    const std::vector<std::string_view> lines = linesOf(bytes);
    std::size_t at = 0;
    if (vtt_) {
        if (lines.empty() || !recognises(lines.front())) {
            throw LyricReadError(1, "no WEBVTT header");
        }
        // The header's block: everything up to the first blank line.
        while (at < lines.size() && !blank(lines[at])) {
            ++at;
        }
    }
    std::vector<SubtitleCue> cues;
    std::string rows;
    rows.reserve(bytes.size() + bytes.size() / 4);
    // Room for a cue's text, its lines and a segment of it, kept from cue to cue.
    std::string text;
    std::string shown;
    std::string segment;
    while (at < lines.size()) {
        if (blank(lines[at])) {
            ++at;
            continue;
        }
        // A block: an identifier or number, maybe, then its timing line, then its text.
        std::size_t timingLine = at;
        std::optional<Timing> timing = timingOf(lines[at]);
        if (!timing && lines[at].find("-->") == std::string_view::npos) {
            const bool skipped =
                vtt_ && (lines[at].starts_with("NOTE") || lines[at].starts_with("STYLE") ||
                         lines[at].starts_with("REGION"));
            if (skipped) {
                while (at < lines.size() && !blank(lines[at])) {
                    ++at;
                }
                continue;
            }
            timingLine = at + 1;
            if (timingLine >= lines.size()) {
                throw LyricReadError(at + 1, "a cue without its times");
            }
            timing = timingOf(lines[timingLine]);
        }
        if (!timing) {
            throw LyricReadError(timingLine + 1, "times that cannot be read");
        }
        if (timing->start > kLatestMs || (timing->end && *timing->end > kLatestMs)) {
            throw LyricReadError(timingLine + 1, "a time too late");
        }
        text.clear();
        // Readers show no spaces around a cue's lines.
        for (at = timingLine + 1; at < lines.size() && !blank(lines[at]); ++at) {
            shown.clear();
            appendShownText(shown, lines[at]);
            const std::size_t first = shown.find_first_not_of(" \t");
            if (first == std::string::npos) {
                continue;
            }
            if (!text.empty()) {
                text.push_back(' ');
            }
            text.append(shown, first, shown.find_last_not_of(" \t") + 1 - first);
        }
        SubtitleCue cue;
        cue.start = timing->start;
        cue.begin = rows.size();
        appendTag(rows, timing->start);
        appendCueText(rows, segment, text, vtt_, *timing);
        if (timing->end && *timing->end > timing->start) {
            appendTag(rows, *timing->end);
        }
        rows.append("\r\n");
        cue.end = rows.size();
        cues.push_back(cue);
    }
    if (cues.empty()) {
        throw LyricReadError(0, "no cue");
    }
    // Files mostly hold their cues in order of their starts; the rest are put in that order,
    // equal starts in the file's order.
    const auto earlier = [](const SubtitleCue& a, const SubtitleCue& b) {
        return a.start < b.start;
    };
    if (std::is_sorted(cues.begin(), cues.end(), earlier)) {
        return rows;
    }
    std::sort(cues.begin(), cues.end(), [](const SubtitleCue& a, const SubtitleCue& b) {
        return a.start != b.start ? a.start < b.start : a.begin < b.begin;
    });
    std::string sorted;
    sorted.reserve(rows.size());
    for (const SubtitleCue& cue : cues) {
        sorted.append(rows, cue.begin, cue.end - cue.begin);
    }
    return sorted;
}

} // namespace permina::core::formats
