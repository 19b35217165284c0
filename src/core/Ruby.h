#pragma once

#include "Encoding.h"
#include "TimeTag.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

// Readings over kanji live in rows of their own, "@RubyN=parent,reading,start,end", the last
// three fields empty or left out. Such a row is metadata: kept in its place, never a lyric.

// A time written in a ruby line, with the form it was written in so that a rewrite keeps it.
struct RubyTime {
    std::int32_t milliseconds = 0;
    TagForm form = TagForm::Program;
    bool operator==(const RubyTime&) const = default;
};

// A tag inside a reading: the reading's character at byte `at` (of the reading without its tags)
// starts this long after the start of the parent's occurrence.
struct RubyTag {
    std::size_t at = 0;
    RubyTime time;
    bool operator==(const RubyTag&) const = default;
};

struct RubyLine {
    std::string parent;  // the characters the reading stands over, in the row's encoding
    std::string reading; // without its tags; empty: no reading over these occurrences
    std::vector<RubyTag> tags;
    std::optional<RubyTime> start; // covers no occurrence that starts before it
    std::optional<RubyTime> end;   // covers no occurrence that ends after it
    bool operator==(const RubyLine&) const = default;
};

// Whether the row is a ruby line: "@Ruby" in any case, then a digit.
bool isRubyLine(std::string_view row, std::size_t index = 1);
// The number N of "@RubyN", when the row is a ruby line and N fits.
std::optional<std::uint32_t> rubyNumber(std::string_view row, std::size_t index = 1);

// The ruby line a row holds: nothing for a row that is no ruby line, has no "=" after its
// number, has an empty parent, or a start or end that is not a tag (spaces around it aside). Only
// ASCII commas part the fields (a full-width comma is text). Tags in the reading are read in every
// form a row's tags are; text after a fourth comma is part of the end and so makes the line
// unreadable.
std::optional<RubyLine> parseRubyLine(std::string_view row, Encoding encoding,
                                      std::size_t index = 1);

// The row for a line, numbered `number`: the empty fields at the end left out, every time in
// the form it carries.
std::string writeRubyLine(const RubyLine& line, std::uint32_t number);

// A lyric row as the readings see it: its text with the tags taken out, and where each sung
// unit of that text lies and when it is sung. The timing model makes these.
struct SungSpan {
    std::size_t begin = 0; // bytes of `text`
    std::size_t end = 0;
    std::int32_t start = 0; // milliseconds
    std::int32_t finish = 0;
};
struct LyricRowText {
    std::string_view text;
    std::vector<SungSpan> units; // in order; none in a row that is not timed yet
};

// One place where a parent's characters stand in the lyrics, and when they are sung (nothing for
// characters that no timed unit covers).
struct RubyOccurrence {
    std::size_t row = 0;
    std::size_t begin = 0; // bytes of the row's text
    std::size_t end = 0;
    std::optional<std::int32_t> start;
    std::optional<std::int32_t> finish;
    bool operator==(const RubyOccurrence&) const = default;
};

// Every place of `parent` in the rows, left to right and not overlapping, each beginning on a
// character: a Shift-JIS character's second byte never starts one. Rows beginning with "@" are
// not lyrics and hold none.
std::vector<RubyOccurrence> occurrencesOf(std::string_view parent,
                                          std::span<const LyricRowText> rows, Encoding encoding);

// Whether a line's times take in an occurrence: one that starts before the line's start or ends
// after its end is out; an occurrence that is not timed is in only when the line gives neither.
bool coversTimes(const RubyLine& line, const RubyOccurrence& occurrence);

// The reading of one occurrence, and the line that gives it.
struct RubyPlacement {
    std::size_t line = 0; // index into the lines
    RubyOccurrence occurrence;
    bool operator==(const RubyPlacement&) const = default;
};

// Where each line's reading goes. A line whose reading equals its parent gives none. Where
// lines meet on the same characters, the later line holds them (a line with an empty reading
// takes the reading away there), and an occurrence that overlaps characters a later line holds
// is left out. In the order of the rows and then of the text.
std::vector<RubyPlacement> placeRuby(std::span<const RubyLine> lines,
                                     std::span<const LyricRowText> rows, Encoding encoding);

// The reading wanted over one occurrence of a parent (an empty reading: none).
struct WantedReading {
    RubyOccurrence occurrence;
    std::string reading;
    std::vector<RubyTag> tags;
};

// Which rows a parent's rewritten ruby lines replace in a sheet, and where the new rows go. The
// sheet's other rows, ruby lines of other parents and unreadable ones among them, keep their
// bytes and places.
struct RubyBlockEdit {
    std::vector<std::size_t> removed; // rows holding the parent's old lines, ascending
    // The new rows go right after this row of the sheet as it was (before a row is removed);
    // nothing: at the sheet's start.
    std::optional<std::size_t> after;
    bool blankRowFirst = false; // the sheet had no ruby block: a blank row parts it from the lyrics
    std::vector<std::string> rows;
};
// The edit that writes `lines` for `parent` into the sheet: they replace every ruby line of the
// same parent, and are numbered on from the largest number kept. They go after the last ruby
// line that stays, or where the parent's first line was, or at the end after a blank row.
RubyBlockEdit rubyBlockEdit(std::span<const std::string_view> sheetRows, std::string_view parent,
                            std::span<const RubyLine> lines, Encoding encoding);

// The ruby lines that give each occurrence of `parent` the reading wanted over it, fewest first:
// occurrences that follow one another in time with the same reading and relative tags share a
// line; the first line's start and the last one's end are left empty; a line per occurrence
// (the wider spans first) where shared lines would reach another, after a line without times for
// untimed characters that all want one reading. Nothing when no lines can (two
// occurrences sung at the same times with different readings, or a reading wanted over untimed
// characters that others of the same parent are not to have). `wanted` holds every occurrence of
// the parent. rubyBlockEdit puts the lines into the sheet.
std::optional<std::vector<RubyLine>> rubyLinesFor(std::string_view parent,
                                                  std::span<const WantedReading> wanted);

// The number the next written ruby line takes: one more than the largest of the sheet's ruby
// rows that are kept (1 when there is none).
std::uint32_t nextRubyNumber(std::span<const std::string_view> keptRows);

} // namespace permina::core
