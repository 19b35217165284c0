// Reading ASS (and SSA) subtitles into rows of the sheet.
#include "Ass.h"

#include "ReadText.h"
#include "Writing.h"
#include "core/Ruby.h"
#include "core/TextGuess.h"
#include "core/TimeTag.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace permina::core::formats {

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // A character other than a space or tab is known to exist here, so find_last_not_of cannot
    // return npos and the length is at least 1.
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// ASCII letters differ from their other case only in bit 0x20, so setting it on both sides
// compares them without case. The size test has to come first: std::equal reads as many characters
// of `text` as `start` has.
bool startsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// "h:mm:ss.cc" in milliseconds.
std::optional<std::int64_t> assTime(std::string_view text) {
    text = trimmed(text);
    std::int64_t parts[4] = {};
    int part = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // Nine digits a field keep the sums below far inside 64 bits.
            if (++digits > 9) {
                return std::nullopt;
            }
            // `part` stays within the array: a colon moves it on only from 0 and 1, the point only
            // from 2, and any further separator is refused.
            parts[part] = parts[part] * 10 + (c - '0');
        } else if ((c == ':' && part < 2) || (c == '.' && part == 2)) {
            if (digits == 0) {
                return std::nullopt;
            }
            ++part;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    if (part != 3 || digits == 0 || digits > 2 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    // A single digit after the point is tenths: "0:01:02.5" gives 50 hundredths and so 62500 ms,
    // the same as "0:01:02.50".
    const std::int64_t hundredths = digits == 1 ? parts[3] * 10 : parts[3];
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + hundredths * 10;
}

// The karaoke duration an override block sets, in milliseconds, if any; `others` counts the
// block when it holds anything else.
std::optional<std::int64_t> karaokeOf(std::string_view block, bool& others) {
    // Stays empty without a usable karaoke tag, which differs from a duration of 0: "{\k0}" still
    // begins a syllable in read(), "{\b1}" does not.
    std::optional<std::int64_t> duration;
    others = false;
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t slash = block.find('\\', at);
        if (slash == std::string_view::npos) {
            others = others || !trimmed(block.substr(at)).empty();
            break;
        }
        // Text in a block outside a tag, such as a remark, is not shown by the row, so it counts
        // as something else too.
        others = others || !trimmed(block.substr(at, slash - at)).empty();
        std::size_t name = slash + 1;
        const std::size_t next = std::min(block.find('\\', name), block.size());
        std::string_view tag = block.substr(name, next - name);
        std::size_t letters = 0;
        // The two-letter names are tried before the plain "k"; otherwise the "f" of "kf50" would
        // land in the value and the tag would be taken for no karaoke.
        if (tag.starts_with("kf") || tag.starts_with("ko")) {
            letters = 2;
        } else if (tag.starts_with('k') || tag.starts_with('K')) {
            letters = 1;
        }
        const std::string_view value = trimmed(tag.substr(letters));
        if (letters > 0 && !value.empty() &&
            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            value.size() <= 9) {
            std::int64_t centiseconds = 0;
            for (const char c : value) {
                centiseconds = centiseconds * 10 + (c - '0');
            }
            // Several karaoke tags in one block add up: "\k50\k20" gives 500 + 200 = 700 ms.
            duration = duration.value_or(0) + centiseconds * 10;
        } else if (!tag.empty()) {
            others = true;
        }
        at = next;
    }
    return duration;
}

// Event text as the row shows it: "\N" and "\n" a space, "\h" a no-break space; the word joiner
// the export puts after a backslash left out, and control bytes.
std::string shownText(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The pair is taken whole, so the letter after the backslash is not shown as well. Any
        // other backslash falls through and is kept as a character.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'N' || next == 'n') {
                shown.push_back(' ');
                ++i;
                continue;
            }
            if (next == 'h') {
                shown.append("\xC2\xA0");
                ++i;
                continue;
            }
        }
        // Only where the export puts one: before "n", "N", "h", another joiner or the end of
        // the text.
        if (text.substr(i).starts_with(kWordJoiner) && i > 0 && text[i - 1] == '\\') {
            const std::size_t after = i + kWordJoiner.size();
            if (after == text.size() ||
                std::string_view("nNh").find(text[after]) != std::string_view::npos ||
                text.substr(after).starts_with(kWordJoiner)) {
                // Stops on the joiner's last byte, as the loop's ++i steps past it. Of two joiners
                // after a backslash only the first goes: the second then follows that byte and not
                // the backslash, so it stays, which undoes the extra one the writer adds.
                i = after - 1;
                continue;
            }
        }
        appendShownText(shown, text.substr(i, 1));
    }
    return shown;
}

// A stretch of a Dialogue with a tag of its own. `start` is in milliseconds on the script's clock,
// not counted from the event's start; `text` may still hold a "|reading" until read() splits it
// off.
struct Syllable {
    std::int64_t start = 0;
    std::string text;
};

// A Dialogue already turned into its line of the sheet, tags and line ending included, kept with
// its start so that the lines can be sorted once all are read.
struct Event {
    std::int64_t start = 0;
    std::size_t order = 0; // equal starts keep the file's order
    std::string row;
};

// The readings the templater writes in a syllable, "漢|かん": taken out of the text and kept.
struct Readings {
    std::vector<std::pair<std::string, std::string>> lines; // parent and reading, each once
    std::set<std::pair<std::string, std::string>> seen;
    // The set only tells whether a pair was met before; the vector keeps the order of first
    // appearance, in which the ruby lines are written. A word sung in three choruses with one
    // reading gives one line, while a second reading of it gives another.
    void add(std::string parent, std::string reading) {
        std::pair<std::string, std::string> line(std::move(parent), std::move(reading));
        if (seen.insert(line).second) {
            lines.push_back(std::move(line));
        }
    }
};

} // namespace

// Looks at the first line alone, after a byte order mark if there is one. A script with a blank
// line or a remark above its heading is not recognised here, though read() would take it.
bool AssReader::recognises(std::string_view bytes) const {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    return startsWithNoCase(trimmed(bytes.substr(0, bytes.find_first_of("\r\n"))), "[Script Info]");
}

// Goes through the script line by line, turns each Dialogue of the events section into a row and
// gathers its readings on the way, then puts the ruby lines before the rows sorted by start. A
// line that cannot be read throws with its number and nothing is returned; override blocks with
// other content are merely counted in `report`.
std::string AssReader::read(std::string_view bytes, ReadReport& report) const {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    std::vector<Event> events;
    Readings readings;
    bool inEvents = false;
    // The places Start and End have in the usual ten-field event format, Text being the tenth.
    // They hold until a Format line in the events section sets others.
    std::size_t startField = 1;
    std::size_t endField = 2;
    std::size_t fields = 10;
    std::size_t number = 0;
    bool anySection = false;
    while (!bytes.empty()) {
        const std::size_t end = lineEndAt(bytes);
        const std::string_view line = bytes.substr(0, end);
        ++number;
        // "\r\n" is taken as one ending, or line numbers in errors would count double. The npos
        // case must be tested first, since compare() throws for a position past the end.
        bytes.remove_prefix(end == std::string_view::npos        ? bytes.size()
                            : bytes.compare(end, 2, "\r\n") == 0 ? end + 2
                                                                 : end + 1);
        if (!isValidUtf8(line)) {
            throw LyricReadError(number, "not UTF-8 text");
        }
        // Spaces at the end belong to a Dialogue's text.
        const std::string_view text =
            line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (text.starts_with('[')) {
            anySection = true;
            inEvents = startsWithNoCase(text, "[Events]");
            continue;
        }
        // The styles section has a Format line as well; read here, it would overwrite the field
        // positions of the events.
        if (!inEvents) {
            continue;
        }
        if (startsWithNoCase(text, "Format:")) {
            // Where Start, End and Text stand; Text is the last field and may hold commas.
            std::string_view names = text.substr(7);
            fields = 0;
            while (true) {
                const std::size_t comma = names.find(',');
                const std::string_view name = trimmed(names.substr(0, comma));
                if (name == "Start") {
                    startField = fields;
                } else if (name == "End") {
                    endField = fields;
                }
                ++fields;
                if (comma == std::string_view::npos) {
                    break;
                }
                names.remove_prefix(comma + 1);
            }
            // Text must come after both Start and End: the split below stores only the `fields` -
            // 1 values before Text, so a Start or End in last place would index past them. "Start,
            // End, Text" gives 1 + 1 < 3 and passes; "Text, Start, End" gives 2 + 1 = 3 and
            // throws.
            if (std::max(startField, endField) + 1 >= fields) {
                throw LyricReadError(number, "a format without Start, End and Text");
            }
            continue;
        }
        if (!startsWithNoCase(text, "Dialogue:")) {
            continue;
        }
        std::vector<std::string_view> values;
        std::string_view rest = text.substr(9);
        // Splits off just the fields before Text, nine of ten by default; what remains in `rest`
        // is the text with its own commas.
        while (values.size() + 1 < fields) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos) {
                throw LyricReadError(number, "a Dialogue with too few fields");
            }
            values.push_back(rest.substr(0, comma));
            rest.remove_prefix(comma + 1);
        }
        const auto start = assTime(values[startField]);
        const auto finish = assTime(values[endField]);
        // The bound also covers the tags written below, whose times are cast to 32 bits: syllables
        // start no later than `limit`, and an end taken from the karaoke is cut to kLatestMs.
        if (!start || !finish || *start > kLatestMs || *finish > kLatestMs) {
            throw LyricReadError(number, "times that cannot be read");
        }
        // The syllables: text between override blocks, each from where the karaoke before it
        // has come to.
        std::vector<Syllable> syllables(1);
        syllables.front().start = *start;
        // The karaoke clock. A block's duration belongs to the text after it, so a syllable starts
        // at `sung` before that duration is added. From 1000, "{\k50}か{\k30}な" puts か at 1000 and
        // な at 1500, and leaves the clock at 1800.
        std::int64_t sung = *start;
        const std::int64_t limit = *finish > *start ? *finish : kLatestMs;
        bool karaoke = false;
        for (std::size_t at = 0; at < rest.size();) {
            if (rest[at] == '{') {
                const std::size_t close = rest.find('}', at);
                if (close == std::string_view::npos) {
                    // A brace that is never closed opens no block: it is shown as text with the
                    // rest of the line.
                    syllables.back().text.append(shownText(rest.substr(at)));
                    break;
                }
                bool others = false;
                const auto duration = karaokeOf(rest.substr(at + 1, close - at - 1), others);
                if (others) {
                    ++report.droppedOverrides;
                }
                if (duration) {
                    // A syllable due after the event has ended is never sung apart: it stays
                    // in the one before.
                    if (karaoke && sung <= limit) {
                        // The first karaoke block adds no syllable, as the front one already
                        // stands at the event's start; text before that block stays in it.
                        syllables.push_back({sung, {}});
                    }
                    karaoke = true;
                    sung += *duration;
                }
                at = close + 1;
                continue;
            }
            const std::size_t next = std::min(rest.find('{', at), rest.size());
            syllables.back().text.append(shownText(rest.substr(at, next - at)));
            at = next;
        }
        // An event that ends before it starts ends where its karaoke does; without karaoke it is
        // a line of its own with no end.
        std::optional<std::int64_t> ends;
        if (*finish > *start) {
            ends = finish;
        } else if (std::min(sung, kLatestMs) > *start) {
            ends = std::min(sung, kLatestMs);
        } else if (syllables.size() > 1) {
            // The karaoke has not moved the end past the start, as when its durations are all 0,
            // so these syllables would repeat the start's tag. Their texts are joined under the
            // one tag.
            for (std::size_t i = 1; i < syllables.size(); ++i) {
                syllables.front().text += syllables[i].text;
            }
            syllables.resize(1);
        }
        // Readings: "漢|かん" stands for 漢 read かん; "#|ん" carries on the reading before.
        std::string row = timeTag(static_cast<std::int32_t>(*start), TagForm::LrcHundredths);
        std::string parent;
        std::string reading;
        // Stores the pair gathered so far and empties it. It runs before a syllable that does not
        // carry the reading on, and once after the loop, without which a reading at the end of the
        // row would be lost.
        const auto flush = [&] {
            if (!parent.empty() && !reading.empty()) {
                readings.add(parent, reading);
            }
            parent.clear();
            reading.clear();
        };
        for (std::size_t i = 0; i < syllables.size(); ++i) {
            std::string& syllable = syllables[i].text;
            const std::size_t bar = syllable.find('|');
            if (bar != std::string::npos && syllable.compare(0, bar, "#") == 0 && !parent.empty()) {
                // No tag is written for this syllable and its text does not reach the row: "漢|か"
                // then "#|ん" leaves one 漢 tagged at か's start, with the reading かん.
                reading += syllable.substr(bar + 1);
                continue; // sung on in the character before
            }
            flush();
            // A bar with nothing before or after it makes no pair and stays in the row as text.
            if (bar != std::string::npos && bar > 0 && bar + 1 < syllable.size()) {
                parent = syllable.substr(0, bar);
                reading = syllable.substr(bar + 1);
                syllable.resize(bar);
            }
            if (i > 0) {
                row +=
                    timeTag(static_cast<std::int32_t>(syllables[i].start), TagForm::LrcHundredths);
            }
            appendLyricText(row, syllable);
        }
        flush();
        if (ends) {
            row += timeTag(static_cast<std::int32_t>(*ends), TagForm::LrcHundredths);
        }
        events.push_back({*start, events.size(), row + "\r\n"});
    }
    // Any line beginning with "[" satisfies this, whichever section it names.
    if (!anySection) {
        throw LyricReadError(1, "no [Script Info] section");
    }
    if (events.empty()) {
        throw LyricReadError(0, "no Dialogue");
    }
    // std::sort may reorder equal elements, so `order` decides between equal starts and two voices
    // starting together keep their order in the script.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.start != b.start ? a.start < b.start : a.order < b.order;
    });
    std::string rows;
    std::uint32_t rubyNumber = 0;
    for (const auto& [parent, reading] : readings.lines) {
        RubyLine line;
        line.parent = parent;
        line.reading = reading;
        rows += writeRubyLine(line, ++rubyNumber) + "\r\n";
    }
    for (const Event& event : events) {
        rows.append(event.row);
    }
    return rows;
}

} // namespace permina::core::formats
