// Reading LRC files, plain and enhanced, into rows of the sheet.
#include "Lrc.h"

#include "Writing.h"
#include "core/TagEdit.h"
#include "core/TextGuess.h"
#include "core/TimeTag.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace permina::core::formats {

namespace {

// Lines of the text, whatever their ends (CR LF, LF, CR), each handed to `line` with its number.
template <typename Line> void forEachLine(std::string_view text, Line line) {
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = lineEndAt(text);
        line(text.substr(0, end), ++number);
        if (end == std::string_view::npos) {
            break;
        }
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
}

// A tag at the start of `text` in `open`/`close` brackets, read by the sheet's own reading of
// tags: "<01:02.34>" is read as "[01:02.34]" is.
std::optional<LeadingTag> tagAt(std::string_view text, char open, char close) {
    if (text.empty() || text.front() != open) {
        return std::nullopt;
    }
    const std::size_t end = text.find(close);
    if (end == std::string_view::npos || end > kLongestTimeTag) {
        return std::nullopt;
    }
    std::string tag(text.substr(0, end + 1));
    tag.front() = '[';
    tag.back() = ']';
    // "[mm:ss]" without a fraction is LRC's too: read as "[mm:ss.00]".
    std::size_t added = 0;
    if (std::count(tag.begin(), tag.end(), ':') == 1 && tag.find('.') == std::string::npos) {
        tag.insert(tag.size() - 1, ".00");
        added = 3;
    }
    // The whole bracket is the tag: "<00:01.00]x>" is text.
    auto read = leadingTag(tag, 1);
    if (!read || read->length != tag.size()) {
        return std::nullopt;
    }
    read->length -= added;
    return read;
}

// A bracket that begins like a time, "[12:" or "[1:", whose time cannot be read: a fault, not a
// line of text.
bool looksLikeATime(std::string_view text) {
    std::size_t digits = 1;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    return text.starts_with('[') && digits > 1 && digits < text.size() && text[digits] == ':';
}

// "[mm:ss]" is kept in LRC's form with hundredths; other tags in the form they came in.
TagForm formOf(const LeadingTag& tag) {
    return tag.form == TagForm::Program           ? TagForm::Program
           : tag.form == TagForm::LrcMilliseconds ? TagForm::LrcMilliseconds
                                                  : TagForm::LrcHundredths;
}

// A timed row and the untimed rows that follow it, each with CR LF: bytes [begin, end) of the
// rows read, which are written in the file's order.
struct LrcEntry {
    std::int64_t start = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

void appendTag(std::string& out, const LeadingTag& tag) {
    char text[kLongestTimeTag];
    out.append(text, writeTimeTag(text, tag.milliseconds, formOf(tag)));
}

} // namespace

// An LRC file has lines timed in LRC's forms, word times or LRC's fields near its start; the
// program's own "[mm:ss:xx]" alone says a tagged-text file.
bool LrcReader::recognises(std::string_view bytes) const {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    bool lrc = false;
    std::size_t looked = 0;
    forEachLine(bytes.substr(0, std::size_t{1} << 16), [&](std::string_view line, std::size_t) {
        if (lrc || ++looked > 200) {
            return;
        }
        std::string_view rest = line;
        while (const auto tag = tagAt(rest, '[', ']')) {
            lrc = lrc || tag->form != TagForm::Program;
            rest.remove_prefix(tag->length);
        }
        lrc = lrc ||
              (rest.size() < line.size() && rest.find('<') != std::string_view::npos &&
               tagAt(rest.substr(rest.find('<')), '<', '>').has_value()) ||
              !lrcFieldName(line).empty();
    });
    return lrc;
}

namespace {

// Text that begins as a tag does but is none ("[00:0" before a word time) could join what follows
// it into a tag once the row is written again: a word joiner after its bracket keeps it text.
void appendLineText(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        out.push_back(text[at]);
        if (text[at] == '[' && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9' &&
            !innerTagAt(text.substr(at))) {
            out.append(kWordJoiner);
        }
    }
}

} // namespace

std::string LrcReader::read(std::string_view bytes, ReadReport& /*report*/) const {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    std::vector<LrcEntry> entries(1); // the first holds the rows before any timed one
    std::string rows;
    rows.reserve(bytes.size() + bytes.size() / 8);
    bool anyTimed = false;
    // Room for a line's parts, kept from line to line.
    std::vector<LeadingTag> times;
    std::string shown;
    std::string text;
    std::string plain;
    forEachLine(bytes, [&](std::string_view line, std::size_t number) {
        if (!isValidUtf8(line)) {
            throw LyricReadError(number, "not UTF-8 text");
        }
        times.clear();
        std::string_view rest = line;
        while (const auto tag = tagAt(rest, '[', ']')) {
            times.push_back(*tag);
            rest.remove_prefix(tag->length);
        }
        if (times.empty()) {
            if (looksLikeATime(line) && lrcFieldName(line).empty()) {
                throw LyricReadError(number, "a time that cannot be read");
            }
            rows.append(line);
            rows.append("\r\n");
            return;
        }
        anyTimed = true;
        // Control bytes are shown by no reader: the text is read without them, as it is written.
        shown.clear();
        appendShownText(shown, rest);
        rest = shown;
        // A word time at the text's start is when the line is sung: the row begins there.
        std::optional<LeadingTag> sung = tagAt(rest, '<', '>');
        if (sung) {
            rest.remove_prefix(sung->length);
        }
        // The text with its word times as tags, and without them.
        text.clear();
        plain.clear();
        for (std::size_t at = 0; at < rest.size();) {
            if (const auto word = tagAt(rest.substr(at), '<', '>')) {
                appendTag(text, *word);
                at += word->length;
            } else {
                // Up to the next "<", which may begin a word time.
                const std::size_t next = std::min(rest.find('<', at + 1), rest.size());
                appendLineText(text, rest.substr(at, next - at));
                appendLineText(plain, rest.substr(at, next - at));
                at = next;
            }
        }
        if (times.size() == 1 && sung) {
            times.front() = *sung;
        }
        // A line repeated at several times has its word times at the first of them only.
        for (std::size_t i = 0; i < times.size(); ++i) {
            entries.back().end = rows.size();
            entries.push_back({times[i].milliseconds, rows.size(), 0});
            appendTag(rows, times[i]);
            rows.append(i == 0 ? text : plain);
            rows.append("\r\n");
        }
    });
    if (!anyTimed) {
        throw LyricReadError(0, "no timed line");
    }
    entries.back().end = rows.size();
    // Files mostly hold their lines in time order; the rest are put in it, equal times in the
    // file's order.
    const auto earlier = [](const LrcEntry& a, const LrcEntry& b) { return a.start < b.start; };
    if (std::is_sorted(entries.begin() + 1, entries.end(), earlier)) {
        return rows;
    }
    std::sort(entries.begin() + 1, entries.end(), [](const LrcEntry& a, const LrcEntry& b) {
        return a.start != b.start ? a.start < b.start : a.begin < b.begin;
    });
    std::string sorted;
    sorted.reserve(rows.size());
    for (const LrcEntry& entry : entries) {
        sorted.append(rows, entry.begin, entry.end - entry.begin);
    }
    return sorted;
}

} // namespace permina::core::formats
