// Reads arbitrary bytes as a SubRip or WebVTT file (the first byte chooses): no crash, no hang,
// and a file that is read gives rows whose export in its format reads back to the same starts
// and text.

#include "FuzzCheck.h"
#include "core/Export.h"
#include "core/formats/Writing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using permina::fuzz::check;
using permina::fuzz::rowsOf;
namespace core = permina::core;

namespace {

// Each cue the export writes: its start and its text, in order of their starts.
std::vector<std::string> cuesOf(const std::vector<std::string>& rows) {
    std::vector<std::string> cues;
    core::TimedRow timed;
    for (const std::string& row : rows) {
        if (!core::readTimedRow(row, timed) || timed.plainText().empty()) {
            continue;
        }
        if (core::formats::repeatsItsLine(timed)) {
            // Several leading tags: the line is a cue at each of their times.
            for (const core::TimedPiece& piece : timed.pieces) {
                cues.push_back(std::to_string(piece.start) + " " + timed.plainText());
            }
            continue;
        }
        cues.push_back(std::to_string(timed.start) + " " + timed.plainText());
    }
    std::stable_sort(cues.begin(), cues.end());
    return cues;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const core::ExportFormat format =
        data[0] % 2 == 0 ? core::ExportFormat::srt : core::ExportFormat::webVtt;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const core::LyricReader& reader = *core::lyricFormat(format).reader;
    (void)reader.recognises(bytes);
    std::string sheet;
    try {
        sheet = reader.read(bytes);
    } catch (const core::LyricReadError&) {
        return 0;
    }
    const std::vector<std::string> rows = rowsOf(sheet);
    const std::string exported = core::exportLyrics(format, rows, {}, {});
    std::string again;
    try {
        again = reader.read(exported);
    } catch (const core::LyricReadError&) {
        check(cuesOf(rows).empty(), "an export with cues is read");
        return 0;
    }
    check(cuesOf(rowsOf(again)) == cuesOf(rows), "the export reads back to the same cues");
    return 0;
}
