// Reads arbitrary bytes as a TTML file: no crash, no hang, and a file that is read gives rows
// whose TTML export reads back to the same times (to the millisecond) and text, and ruby lines
// among those it had.

#include "FuzzCheck.h"
#include "ReadBack.h"
#include "core/Ruby.h"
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

// Each timed row with text as its times and the text of each piece; its end where it has one
// (the export gives every line an end).
std::vector<std::string> timesOf(const std::vector<std::string>& rows, bool withEnds) {
    std::vector<std::string> shapes;
    core::TimedRow timed;
    for (const std::string& row : rows) {
        if (!core::readTimedRow(row, timed) || core::formats::isBlank(timed)) {
            continue;
        }
        std::string shape = std::to_string(timed.start);
        for (std::size_t i = 0; i < timed.pieces.size(); ++i) {
            shape += " " + std::to_string(timed.pieces[i].start) + ":" + timed.pieceText(i);
        }
        if (withEnds && timed.end) {
            shape += " ->" + std::to_string(*timed.end);
        }
        shapes.push_back(shape);
    }
    // Lines are read in order of their begins, and a background row read back is a line.
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

std::vector<std::string> rubyOf(const std::vector<std::string>& rows) {
    std::vector<std::string> lines;
    for (const std::string& row : rows) {
        if (const auto line = core::parseRubyLine(row, core::Encoding::Utf8)) {
            lines.push_back(line->parent + "," + line->reading);
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto read = permina::fuzz::readBack(core::ExportFormat::ttml, bytes);
    if (!read) {
        return 0;
    }
    if (!read->again) {
        check(timesOf(read->rows, false).empty(), "an export with timed rows is read");
        return 0;
    }
    const std::vector<std::string>& rows = read->rows;
    const std::vector<std::string>& again = *read->again;
    // Ends are compared where the rows had them: a line without one ends where the next begins.
    std::vector<std::string> before = timesOf(rows, true);
    std::vector<std::string> after = timesOf(again, true);
    std::vector<std::string> startsBefore = timesOf(rows, false);
    std::vector<std::string> startsAfter = timesOf(again, false);
    check(startsAfter == startsBefore, "the export reads back to the same times and text");
    for (const std::string& row : before) {
        check(std::binary_search(startsBefore.begin(), startsBefore.end(), row) ||
                  std::binary_search(after.begin(), after.end(), row),
              "a row's end reads back");
    }
    // A reading is written where its text lies in one sung piece: the lines read back are some
    // of those the rows had.
    const std::vector<std::string> ruby = rubyOf(rows);
    for (const std::string& line : rubyOf(again)) {
        check(std::find(ruby.begin(), ruby.end(), line) != ruby.end(), "no ruby line is made up");
    }
    return 0;
}
