/*
 * Reads, writes, places and composes the "@RubyN=parent,reading,start,end" rows that give a piece
 * of lyric text its reading. Parsed lines are laid over the places where their parent occurs, and
 * where several lines claim the same characters the last one wins. Composing goes the other way:
 * from the readings wanted at each occurrence it builds candidate lines and accepts a set only if
 * that same rule gives back what was wanted. The block edit then plans which sheet rows to remove
 * and where the newly numbered ones go. The functions share no state.
 */
#include "Ruby.h"

#include "EmptyTag.h"
#include "Kana.h"
#include "TagEdit.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

namespace permina::core {

namespace {

// In lower case because the row's letters are lowered before the comparison.
constexpr std::string_view kRubyMark = "@ruby";

// Compares plain ranges, so bytes of multi-byte characters, which may be negative as `char`, need
// no cast.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where the digits of "@RubyN" begin, when the row begins with the mark.
std::optional<std::size_t> numberStart(std::string_view row, std::size_t index) {
    const std::size_t start = textStart(row, index);
    // With `<=` at least one byte follows the mark, so row[digits] below can be read.
    if (row.size() - start <= kRubyMark.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kRubyMark.size(); ++i) {
        if (lower(row[start + i]) != kRubyMark[i]) {
            return std::nullopt;
        }
    }
    const std::size_t digits = start + kRubyMark.size();
    if (!isDigit(row[digits])) {
        return std::nullopt;
    }
    return digits;
}

// The fields after "=", parted at ASCII commas that begin a character; the fourth takes the rest.
std::vector<std::string_view> fields(std::string_view text, Encoding encoding) {
    // Stops parting after three fields, so "a,b,c,d,e" gives a, b, c and "d,e". At least one field
    // comes back, even for empty text.
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t at = 0; at < text.size() && parts.size() < 3;) {
        if (text[at] == ',') {
            parts.push_back(text.substr(from, at - from));
            from = at + 1;
        }
        at += characterLength(text, at, encoding);
    }
    parts.push_back(text.substr(from));
    return parts;
}

std::string_view trimmed(std::string_view field) {
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) {
        field.remove_prefix(1);
    }
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) {
        field.remove_suffix(1);
    }
    return field;
}

// An empty field is no time (true, nothing); a field that is not exactly one tag is unreadable.
bool readTime(std::string_view field, std::optional<RubyTime>& time) {
    field = trimmed(field);
    if (field.empty()) {
        return true;
    }
    const auto tag = leadingTag(field, 1);
    // Anything after the tag makes the field unreadable. `time` is set only on success, so the
    // caller's value stands otherwise.
    if (!tag || tag->length != field.size()) {
        return false;
    }
    time = RubyTime{tag->milliseconds, tag->form};
    return true;
}

void appendTime(std::string& out, const RubyTime& time) {
    out += timeTag(time.milliseconds, time.form);
}

// The line's own start and end are left out: they say where it applies, not what it reads.
bool sameReading(const RubyLine& line, const WantedReading& wanted) {
    return line.reading == wanted.reading && line.tags == wanted.tags;
}

// The reading the lines give one occurrence of their parent: that of the last line whose times
// take it in, a line whose reading is its parent aside; nullptr for none.
const RubyLine* readingOver(std::span<const RubyLine> lines, const RubyOccurrence& occurrence) {
    // Walks from the back, so the first line that covers the occurrence decides. If its reading is
    // empty the answer is none, and earlier lines are not asked; this mirrors how placeRuby lets
    // later lines hold characters.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->reading != line->parent && coversTimes(*line, occurrence)) {
            return line->reading.empty() ? nullptr : &*line;
        }
    }
    return nullptr;
}

// An occurrence that wants no reading must also get none, so a line that covers too much fails the
// test.
bool givesWanted(std::span<const RubyLine> lines, std::span<const WantedReading> wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const WantedReading& want) {
        const RubyLine* line = readingOver(lines, want.occurrence);
        return line == nullptr ? want.reading.empty() : sameReading(*line, want);
    });
}

} // namespace

// True as well for rows that parseRubyLine refuses, such as "@Ruby3" without "="; rubyBlockEdit
// counts on this to keep them.
bool isRubyLine(std::string_view row, std::size_t index) {
    return numberStart(row, index).has_value();
}

std::optional<std::uint32_t> rubyNumber(std::string_view row, std::size_t index) {
    const auto start = numberStart(row, index);
    if (!start) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (std::size_t at = *start; at < row.size() && isDigit(row[at]); ++at) {
        number = number * 10 + static_cast<std::uint64_t>(row[at] - '0');
        // Tested after every digit, so the 64-bit value cannot overflow however long the number
        // is: 4294967295 is taken, 4294967296 gives nothing.
        if (number > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(number);
}

std::optional<RubyLine> parseRubyLine(std::string_view row, Encoding encoding, std::size_t index) {
    const auto start = numberStart(row, index);
    if (!start) {
        return std::nullopt;
    }
    std::size_t at = *start;
    while (at < row.size() && isDigit(row[at])) {
        ++at;
    }
    // The digits are only skipped here, so a line whose number is too large for rubyNumber still
    // parses.
    if (at == row.size() || row[at] != '=') {
        return std::nullopt;
    }
    const auto parts = fields(row.substr(at + 1), encoding);
    RubyLine line;
    line.parent = std::string(parts[0]);
    if (line.parent.empty()) {
        return std::nullopt;
    }
    if (parts.size() > 1) {
        const std::string_view reading = parts[1];
        std::size_t from = 0;
        // Tags are lifted out of the reading, and each keeps its byte place in the text without
        // tags. For "ab", a ten-byte tag and "cd", the tag is stored at 2, `from` becomes 12, and
        // the reading ends as "abcd".
        for (const LeadingTag& tag : rowTags(reading, 1, encoding)) {
            line.reading += reading.substr(from, tag.offset - from);
            line.tags.push_back({line.reading.size(), {tag.milliseconds, tag.form}});
            from = tag.offset + tag.length;
        }
        line.reading += reading.substr(from);
    }
    // One unreadable time refuses the whole line; with the time merely dropped, the line would
    // cover more occurrences than it says.
    if ((parts.size() > 2 && !readTime(parts[2], line.start)) ||
        (parts.size() > 3 && !readTime(parts[3], line.end))) {
        return std::nullopt;
    }
    return line;
}

std::string writeRubyLine(const RubyLine& line, std::uint32_t number) {
    std::string out = "@Ruby" + std::to_string(number) + "=" + line.parent;
    // Empty fields at the end are not written, so a line with only a parent is "@Ruby1=parent".
    const bool hasReading = !line.reading.empty() || !line.tags.empty();
    if (!hasReading && !line.start && !line.end) {
        return out;
    }
    out += ',';
    // In the order they stand; tags at one place keep the order they were given in.
    std::vector<std::pair<std::size_t, std::size_t>> order; // place, index
    order.reserve(line.tags.size());
    for (std::size_t i = 0; i < line.tags.size(); ++i) {
        order.emplace_back(line.tags[i].at, i);
    }
    // The index as second key is what keeps tags at one place in their given order, as std::sort
    // alone does not.
    std::sort(order.begin(), order.end());
    std::size_t from = 0;
    for (const auto& [place, index] : order) {
        const RubyTag& tag = line.tags[index];
        // A place past the end of the reading is drawn back to its end. Places come in ascending
        // order, so `at` is never below `from`.
        const std::size_t at = std::min(tag.at, line.reading.size());
        out.append(line.reading, from, at - from);
        appendTime(out, tag.time);
        from = at;
    }
    out.append(line.reading, from);
    if (!line.start && !line.end) {
        return out;
    }
    // This comma is written even without a start, so that an end alone still stands in the fourth
    // field: "parent,reading,,end".
    out += ',';
    if (line.start) {
        appendTime(out, *line.start);
    }
    if (line.end) {
        out += ',';
        appendTime(out, *line.end);
    }
    return out;
}

std::vector<RubyOccurrence> occurrencesOf(std::string_view parent,
                                          std::span<const LyricRowText> rows, Encoding encoding) {
    std::vector<RubyOccurrence> found;
    // An empty parent would be found at every place without moving `at` on, and the loop below
    // would not end.
    if (parent.empty()) {
        return found;
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string_view text = rows[row].text;
        // Rows that begin with "@" are not searched, so a parent named in a ruby line is not taken
        // for lyrics.
        if (text.starts_with('@')) {
            continue;
        }
        // Character by character: in Shift-JIS a parent's bytes may stand across two characters.
        // The bytes are looked for first, and only the characters up to them walked.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t bytes = text.find(parent, at);
            if (bytes == std::string_view::npos) {
                break;
            }
            // If the walk oversteps the match, the match began inside a character. With a two-byte
            // character at 0 and a match at 1, `at` becomes 2 and the search goes on from there.
            while (at < bytes) {
                at += characterLength(text, at, encoding);
            }
            if (at != bytes) {
                continue; // inside a character
            }
            RubyOccurrence occurrence{row, at, at + parent.size(), std::nullopt, std::nullopt};
            for (const SungSpan& unit : rows[row].units) {
                // Ranges are half-open, so a unit that only touches the occurrence does not count.
                // Units sung 1000 to 1500 and 1500 to 2100 under one occurrence give it 1000 to
                // 2100; with no unit under it both times stay empty.
                if (unit.begin < occurrence.end && occurrence.begin < unit.end) {
                    occurrence.start = std::min(occurrence.start.value_or(unit.start), unit.start);
                    occurrence.finish =
                        std::max(occurrence.finish.value_or(unit.finish), unit.finish);
                }
            }
            found.push_back(occurrence);
            // Goes on after the match, so occurrences never overlap: "aaa" holds "aa" once.
            at = occurrence.end;
        }
    }
    return found;
}

bool coversTimes(const RubyLine& line, const RubyOccurrence& occurrence) {
    if (!line.start && !line.end) {
        return true;
    }
    // Characters without times can take only a line without limits.
    if (!occurrence.start || !occurrence.finish) {
        return false;
    }
    // The whole occurrence must lie inside, limits included: a line from 1000 to 2000 takes 1000
    // to 2000 but not 1500 to 2100.
    return (!line.start || *occurrence.start >= line.start->milliseconds) &&
           (!line.end || *occurrence.finish <= line.end->milliseconds);
}

std::vector<RubyPlacement> placeRuby(std::span<const RubyLine> lines,
                                     std::span<const LyricRowText> rows, Encoding encoding) {
    std::vector<RubyPlacement> placed;
    // The characters later lines hold, per row, as [begin, end).
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> held(rows.size());
    // A parent's places are looked for once, however many lines it has: a line an occurrence.
    std::map<std::string_view, std::vector<RubyOccurrence>> places;
    // From the last line to the first, so that later lines claim their characters before earlier
    // ones are looked at.
    for (std::size_t index = lines.size(); index-- > 0;) {
        const RubyLine& line = lines[index];
        if (line.reading == line.parent) {
            continue;
        }
        // The keys are views of the parents in `lines`, which stay in place for the whole call.
        auto found = places.find(line.parent);
        if (found == places.end()) {
            found = places.emplace(line.parent, occurrencesOf(line.parent, rows, encoding)).first;
        }
        for (const RubyOccurrence& occurrence : found->second) {
            if (!coversTimes(line, occurrence)) {
                continue;
            }
            auto& spans = held[occurrence.row];
            // Checked against lines of every parent, so a later line for a longer word also keeps
            // an earlier one off a part of it.
            const bool overlaps = std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
                return span.first < occurrence.end && occurrence.begin < span.second;
            });
            if (overlaps) {
                continue;
            }
            // Claimed even when the reading is empty: such a line places nothing but still hides
            // the earlier lines there.
            spans.emplace_back(occurrence.begin, occurrence.end);
            if (!line.reading.empty()) {
                placed.push_back({index, occurrence});
            }
        }
    }
    // Back into text order. Placed spans never overlap, so no two share a row and a beginning, and
    // the order is definite.
    std::sort(placed.begin(), placed.end(), [](const RubyPlacement& a, const RubyPlacement& b) {
        return std::pair(a.occurrence.row, a.occurrence.begin) <
               std::pair(b.occurrence.row, b.occurrence.begin);
    });
    return placed;
}

// Tries up to three sets of lines, the most compact first, and returns the first that givesWanted
// confirms. An empty vector means that no line is needed, nothing that none of the sets works.
std::optional<std::vector<RubyLine>> rubyLinesFor(std::string_view parent,
                                                  std::span<const WantedReading> wanted) {
    // A reading equal to its parent is none, and so are tags without a reading.
    std::vector<WantedReading> wants(wanted.begin(), wanted.end());
    for (WantedReading& want : wants) {
        if (want.reading == parent || want.reading.empty()) {
            want.reading.clear();
            want.tags.clear();
        }
    }
    // Indexes of the wants that have both times; the code below dereferences start and finish on
    // the strength of this.
    std::vector<std::size_t> timed;
    for (std::size_t i = 0; i < wants.size(); ++i) {
        if (wants[i].occurrence.start && wants[i].occurrence.finish) {
            timed.push_back(i);
        }
    }
    std::sort(timed.begin(), timed.end(), [&](std::size_t a, std::size_t b) {
        const RubyOccurrence& x = wants[a].occurrence;
        const RubyOccurrence& y = wants[b].occurrence;
        // The index comes last so that occurrences with equal times keep a definite order.
        return std::tuple(*x.start, *x.finish, a) < std::tuple(*y.start, *y.finish, b);
    });
    const auto lineOf = [&](const WantedReading& want) {
        RubyLine line;
        line.parent = std::string(parent);
        line.reading = want.reading;
        line.tags = want.tags;
        return line;
    };

    // Runs of occurrences in time order that want the same reading share a line.
    std::vector<RubyLine> shared;
    if (timed.empty()) {
        // Untimed characters only: one line without times, when they all want the same.
        if (!wants.empty() && !wants.front().reading.empty()) {
            shared.push_back(lineOf(wants.front()));
        }
    }
    for (std::size_t first = 0; first < timed.size();) {
        std::size_t last = first;
        const WantedReading& want = wants[timed[first]];
        while (last + 1 < timed.size() && wants[timed[last + 1]].reading == want.reading &&
               wants[timed[last + 1]].tags == want.tags) {
            ++last;
        }
        if (!want.reading.empty()) {
            RubyLine line = lineOf(want);
            // The first run gets no start and the last no end, so a single run becomes a line
            // without times that untimed characters can take too. With A, A, B wanted at 1000 to
            // 2000, 3000 to 4000 and 5000 to 6000, A's line ends at 4000 and B's starts at 5000.
            if (first != 0) {
                line.start = RubyTime{*want.occurrence.start};
            }
            if (last + 1 != timed.size()) {
                line.end = RubyTime{*wants[timed[last]].occurrence.finish};
            }
            shared.push_back(std::move(line));
        }
        first = last + 1;
    }
    // Runs are ordered by start, so with overlapping occurrences a finish may lie past its line's
    // end, or a line may cover an occurrence of another run. Such cases fail here and get a line
    // each below.
    if (givesWanted(shared, wants)) {
        return shared;
    }

    std::vector<RubyLine> single;
    for (const std::size_t i : timed) {
        if (!wants[i].reading.empty()) {
            RubyLine line = lineOf(wants[i]);
            line.start = RubyTime{*wants[i].occurrence.start};
            line.end = RubyTime{*wants[i].occurrence.finish};
            single.push_back(std::move(line));
        }
    }
    // A later line holds what it covers, so an occurrence inside another one's span comes later.
    const auto span = [](const RubyLine& line) {
        // Every line in `single` has both times. The subtraction is done in 64 bits so that it
        // cannot overflow.
        return std::int64_t{line.end->milliseconds} - line.start->milliseconds;
    };
    std::vector<std::size_t> order(single.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // The negated span puts the widest first: 1000 to 4000 comes before 2000 to 3000, and the
        // narrower line, being later, wins inside its own limits.
        return std::pair(-span(single[a]), a) < std::pair(-span(single[b]), b);
    });
    std::vector<RubyLine> widerFirst;
    widerFirst.reserve(single.size());
    for (const std::size_t i : order) {
        widerFirst.push_back(std::move(single[i]));
    }
    // Fails when untimed characters want a reading, as these lines all have limits, or when two
    // occurrences with the same times want different readings, as the later line then takes both.
    if (givesWanted(widerFirst, wants)) {
        return widerFirst;
    }
    // Untimed characters that all want one reading take it from a line without times, and the
    // timed ones each from a line of their own after it, which holds them.
    const auto untimed = std::find_if(wants.begin(), wants.end(), [](const WantedReading& want) {
        return !want.occurrence.start || !want.occurrence.finish;
    });
    if (untimed != wants.end() && !untimed->reading.empty()) {
        // The line without times must come first, since any line after it overrides it. It also
        // reaches timed occurrences that want no reading, and then the check below refuses the
        // set.
        std::vector<RubyLine> based{lineOf(*untimed)};
        based.insert(based.end(), widerFirst.begin(), widerFirst.end());
        if (givesWanted(based, wants)) {
            return based;
        }
    }
    return std::nullopt;
}

// Only plans the edit: `removed` and `after` are indexes into the rows as given, before anything
// is taken out.
RubyBlockEdit rubyBlockEdit(std::span<const std::string_view> sheetRows, std::string_view parent,
                            std::span<const RubyLine> lines, Encoding encoding) {
    RubyBlockEdit edit;
    std::vector<std::string_view> kept;
    std::optional<std::size_t> lastKept;
    for (std::size_t row = 0; row < sheetRows.size(); ++row) {
        if (!isRubyLine(sheetRows[row], row)) {
            continue;
        }
        const auto line = parseRubyLine(sheetRows[row], encoding, row);
        // A ruby line that does not parse is kept, and its number still counts when the new lines
        // are numbered.
        if (line && line->parent == parent) {
            edit.removed.push_back(row);
        } else {
            // Cut to where its text starts while the row's index is known, because nextRubyNumber
            // reads the kept rows without one.
            kept.push_back(sheetRows[row].substr(textStart(sheetRows[row], row)));
            lastKept = row;
        }
    }
    // Other ruby lines stay ahead of the new ones, even when the removed lines stood higher up.
    if (lastKept) {
        edit.after = lastKept;
    } else if (!edit.removed.empty()) {
        // Takes the place of the first removed row; when that is row 0 there is no row above it,
        // and `after` is not set.
        if (edit.removed.front() > 0) {
            edit.after = edit.removed.front() - 1;
        }
    } else if (!sheetRows.empty()) {
        edit.after = sheetRows.size() - 1;
        // No ruby lines yet: they go below the last row, with a blank one between unless that row
        // is empty or nothing is added.
        edit.blankRowFirst = !lines.empty() && !sheetRows.back().empty();
    }
    std::uint32_t number = nextRubyNumber(kept);
    for (const RubyLine& line : lines) {
        edit.rows.push_back(writeRubyLine(line, number));
        // Stays at the largest number instead of wrapping round to 0.
        number = number == std::numeric_limits<std::uint32_t>::max() ? number : number + 1;
    }
    return edit;
}

std::uint32_t nextRubyNumber(std::span<const std::string_view> keptRows) {
    std::uint32_t largest = 0;
    for (const std::string_view row : keptRows) {
        if (const auto number = rubyNumber(row)) {
            largest = std::max(largest, *number);
        }
    }
    // Gaps are not filled: numbers 1 and 4 give 5. Without any number the result is 1.
    return largest == std::numeric_limits<std::uint32_t>::max() ? largest : largest + 1;
}

} // namespace permina::core
