// Cuts arbitrary bytes into rows, edits them as the input says, and writes them back, checking
// each step against a plain reading of the file format.

#include "core/Sheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using permina::core::Sheet;

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// The format read byte by byte, as simply as it can be said: a row runs to the next CR, LF or
// zero; CR, then LF, are stepped over after it; a zero byte or the end stops the reading.
std::vector<std::string> plainRows(std::string_view bytes) {
    std::vector<std::string> rows;
    std::size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] != '\0') {
        std::string row;
        while (pos < bytes.size() && bytes[pos] != '\r' && bytes[pos] != '\n' &&
               bytes[pos] != '\0') {
            row += bytes[pos++];
        }
        rows.push_back(row);
        if (pos < bytes.size() && bytes[pos] == '\r') {
            ++pos;
        }
        if (pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
    }
    return rows;
}

std::vector<std::string> rowsOf(const Sheet& sheet) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < sheet.count(); ++i) {
        rows.emplace_back(sheet.row(i));
    }
    return rows;
}

std::string plainBytes(const std::vector<std::string>& rows) {
    std::string bytes;
    for (const std::string& row : rows) {
        bytes += row;
        bytes += "\r\n";
    }
    return bytes;
}

std::string joinedPieces(const Sheet& sheet) {
    std::string bytes;
    sheet.forEachPiece([&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes choose edits; the rest is the file.
    const std::size_t editBytes = size < 4 ? size : 4;
    const std::string_view file(reinterpret_cast<const char*>(data) + editBytes, size - editBytes);

    Sheet sheet = Sheet::fromBytes(std::string(file));
    std::vector<std::string> expected = plainRows(file);
    check(rowsOf(sheet) == expected);
    check(sheet.toBytes() == plainBytes(expected));
    check(joinedPieces(sheet) == sheet.toBytes());

    for (std::size_t e = 0; e < editBytes; ++e) {
        const std::uint8_t edit = data[e];
        const std::string text = "[0" + std::to_string(edit % 10) + ":00:00]";
        if (edit % 3 == 0 || expected.empty()) {
            sheet.append(text);
            expected.push_back(text);
        } else {
            const std::size_t index = edit % expected.size();
            const std::string kept =
                expected[index].substr(edit % 2 == 0 || expected[index].empty() ? 0 : 1);
            sheet.replace(index, kept);
            expected[index] = kept;
        }
    }
    check(rowsOf(sheet) == expected);
    const std::string saved = sheet.toBytes();
    check(saved == plainBytes(expected));
    check(saved.size() == sheet.byteSize());
    check(joinedPieces(sheet) == saved);

    // What was written reads back as the same rows.
    const Sheet again = Sheet::fromBytes(saved);
    check(rowsOf(again) == expected);
    check(joinedPieces(again) == saved);
    return 0;
}
