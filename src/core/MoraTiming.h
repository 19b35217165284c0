#pragma once

#include "EditRecord.h"
#include "Encoding.h"
#include "LyricTiming.h"
#include "Ruby.h"
#include "UnitTiming.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

class Sheet;

// Karaoke timing over readings: the units a reading stands over are sung in the reading's morae,
// a tap each. The first mora's tag is the first unit's own tag in the row; the others are tags
// of the reading in its ruby line, relative to the start of the occurrence.

// Where the next tap of a row goes: the start of unit `unit`, or, with `reading` (an index into
// the row's readings), the mora that begins at byte `at` of that reading.
struct NextTap {
    std::size_t unit = 0;
    std::optional<std::size_t> reading;
    std::size_t at = 0;
    bool operator==(const NextTap&) const = default;
};
std::optional<NextTap> nextTap(const RowUnits& units, std::span<const Reading> readings,
                               Encoding encoding);

// Where the tag that ends the run of the last started unit goes: after that unit, or after the
// last unit of the text a reading over it stands on.
std::optional<std::size_t> runEnd(const RowUnits& units, std::span<const Reading> readings);

// The edit of a tap of `tag` on the mora at byte `at` of `reading`, over row `row` of a sheet whose
// ruby lines are `ruby`: the parent's
// ruby lines written again with that tag in this occurrence's reading (see writeRubyOf). Its
// first change, which changes no byte, names the row, so that the row being timed stays known.
// Nothing when the occurrence is not timed or no lines can give the readings.
std::optional<Edit> moraTap(const Sheet& sheet, Encoding encoding, const SheetRuby& ruby,
                            std::size_t row, const Reading& reading, std::size_t at,
                            std::string_view tag);

// What a mora tap of one occurrence is written from, whatever its time: the parent, and what every
// occurrence of it reads now (`own` the tapped one's index). Nothing when the occurrence is not
// timed or no ruby line gives its reading.
struct MoraTapBase {
    std::string parent;
    std::vector<WantedReading> wants;
    std::size_t own = 0;
};
std::optional<MoraTapBase> moraTapBase(const Sheet& sheet, Encoding encoding, const SheetRuby& ruby,
                                       std::size_t row, const Reading& reading);
// moraTap from that, on the sheet it was taken from; `base` is as it was when it returns.
std::optional<Edit> moraTap(const Sheet& sheet, const SheetRuby& ruby, MoraTapBase& base,
                            std::size_t row, std::size_t at, std::string_view tag);

} // namespace permina::core
