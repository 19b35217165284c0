#pragma once

#include "Encoding.h"
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace permina::core {

struct LeadingTag;

// A sung unit of a row: the bytes [begin, end) of the row as the file holds them.
struct SungUnit {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const SungUnit&) const = default;
};

// The units a karaoke tag may time, in the text after the row's leading tag (or its "[]"), on the
// row's own bytes, Shift-JIS or UTF-8. One character is one unit, except that:
// - a small kana (ぁぃぅぇぉゃゅょゎ, their katakana forms, ヵヶ) belongs to the character before;
// - a run of Latin letters, digits and apostrophes is one unit (a word);
// - spaces (ASCII and ideographic), tabs and punctuation are never units;
// - time tags inside the row are tags, not text.
// A multi-byte character is never split: every unit begins and ends between characters. The
// first row's UTF-8 byte-order mark is not text (`index` is the row's place in the sheet).
std::vector<SungUnit> sungUnits(std::string_view row, Encoding encoding, std::size_t index = 1);

// Whether a tag stands between two of the units (a tag before the first or after the last, as a
// line tag and an end tag do, does not part them).
bool tagBetweenUnits(std::span<const SungUnit> units, std::span<const LeadingTag> tags);

// A row with no tag between two of its units: timed as a line (a cue read from a subtitle file,
// with its end tag, is one), to be timed by character from its line tag.
bool timedAsLine(std::string_view row, std::size_t index, Encoding encoding);

// The units of a row with its tags (see rowTags), where the row's own tags win over the split
// above: the text from one tag to the next, up to the row's last tag, is one unit however many
// characters it holds (a unit joined with the next is the two with no tag between them). After
// the last tag, where the row is not tagged yet, the split above holds; a row with no tag between
// two of its units (a line, with or without an end tag) is split as above. No character is marked:
// the row stays what any reader of tags takes it for.
std::vector<SungUnit> taggedUnits(std::string_view row, std::span<const LeadingTag> tags,
                                  Encoding encoding, std::size_t index = 1);

} // namespace permina::core
