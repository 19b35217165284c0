#pragma once

#include "LyricTiming.h"
#include "formats/LyricFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

std::optional<ExportFormat> exportFormatNamed(std::string_view name);
std::string_view exportExtension(ExportFormat format);

// The bytes of the lyrics in `format`: UTF-8 without a byte-order mark, LF line ends. `rows` are
// the sheet's rows as UTF-8 text; rows that do not begin with a time tag (an empty tag among
// them) are left out. `program` names the writer ("Permina 1.000") where a format records it.
//
// A timed row that is blank keeps its line in the LRC forms, where it clears the display; in the
// other formats it writes no cue of its own but ends the one before it.
//
// The bytes go to `put` in order as they are made, in pieces of kExportPiece bytes or more (the
// last one may be smaller), so that the export never lies whole in memory. The pieces are made
// in one buffer, used again for the next: a piece lasts only until `put` returns.
void exportLyrics(ExportFormat format, ExportRows& rows, const SongInfo& song,
                  std::string_view program, const std::function<void(std::string_view)>& put);

// Whether the rows of `format` are written each on its own (the LRC forms), so that the export
// may be made in ranges of rows, apart, and joined in order: see exportLyricRows.
bool exportsRowByRow(ExportFormat format);

// Appends the bytes of rows [first, last) of the export in `format` to `out`: the header too when
// `first` is 0. The ranges of a split of all the rows, joined in order, give what exportLyrics
// gives; only the range's rows are asked for. A format not written row by row takes only the
// range of all rows (std::invalid_argument for any other).
void exportLyricRows(ExportFormat format, ExportRows& rows, std::size_t first, std::size_t last,
                     const SongInfo& song, std::string_view program, std::string& out);

// The same bytes, whole.
std::string exportLyrics(ExportFormat format, std::span<const std::string_view> rows,
                         const SongInfo& song, std::string_view program);
std::string exportLyrics(ExportFormat format, const std::vector<std::string>& rows,
                         const SongInfo& song, std::string_view program);

} // namespace permina::core
