// Reads arbitrary bytes as an ASS file: no crash, no hang, and a file that is read gives rows
// whose ASS export reads back to the same times (to the hundredth) and text.

#include "FuzzCheck.h"
#include "ReadBack.h"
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

// Text as an export writes it: without control bytes other than tab, braces in their full-width
// forms.
std::string shown(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        if (c == '{' || c == '}') {
            kept.append(c == '{' ? "\xEF\xBD\x9B" : "\xEF\xBD\x9D");
        } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
            if (c != 0x7F) {
                kept.push_back(c);
            }
        }
    }
    return kept;
}

// Each line sung as its times to the hundredth and its text, as the export keeps them (every
// event has an end, so a row's own end is not compared): a row
// that repeats its line is a line at each time. In time order, as a reader puts them.
std::vector<std::string> timesOf(const std::vector<std::string>& rows) {
    std::vector<std::string> shapes;
    core::TimedRow timed;
    for (const std::string& row : rows) {
        if (!core::readTimedRow(row, timed) || core::formats::isBlank(timed)) {
            continue;
        }
        if (core::formats::repeatsItsLine(timed)) {
            for (const core::TimedPiece& piece : timed.pieces) {
                shapes.push_back(std::to_string(piece.start / 10) + " " +
                                 std::to_string(piece.start / 10) + ":" +
                                 shown(timed.pieceText(timed.pieces.size() - 1)));
            }
            continue;
        }
        std::string shape = std::to_string(timed.start / 10);
        // Punctuation after the end tag goes with the last piece: an export writes it there.
        for (std::size_t i = 0; i < timed.pieces.size(); ++i) {
            shape +=
                " " + std::to_string(timed.pieces[i].start / 10) + ":" + shown(timed.pieceText(i));
        }
        shapes.push_back(shape);
    }
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = permina::fuzz::readBack(core::ExportFormat::ass, bytes);
    if (!read) {
        return 0;
    }
    if (!read->again) {
        check(timesOf(read->rows).empty(), "an export with timed rows is read");
        return 0;
    }
    check(timesOf(*read->again) == timesOf(read->rows), "the export reads back to the same times");
    return 0;
}
