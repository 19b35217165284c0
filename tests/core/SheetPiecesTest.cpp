#include "core/Sheet.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using permina::core::Sheet;
using permina::testing::rowsOf;
using namespace std::string_literals;

namespace {

std::vector<std::string> piecesOf(const Sheet& sheet) {
    std::vector<std::string> pieces;
    sheet.forEachPiece([&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) {
        all += piece;
    }
    return all;
}

// Where two byte strings first differ, npos when they are the same: a failure that large files
// can afford to report.
std::size_t firstDifference(std::string_view one, std::string_view other) {
    const auto [at, _] = std::mismatch(one.begin(), one.end(), other.begin(), other.end());
    return one == other ? std::string::npos : static_cast<std::size_t>(at - one.begin());
}

std::vector<std::size_t> sizesOf(const std::vector<std::string>& pieces) {
    std::vector<std::size_t> sizes;
    sizes.reserve(pieces.size());
    for (const std::string& piece : pieces) {
        sizes.push_back(piece.size());
    }
    return sizes;
}

struct PiecesCase {
    const char* name;
    std::string file;
    std::function<void(Sheet&)> edit;
};

void PrintTo(const PiecesCase& c, std::ostream* out) {
    *out << c.name;
}

class SheetPieces : public testing::TestWithParam<PiecesCase> {};

// Whatever the file and the edits, the pieces make up exactly the bytes a save writes, and the
// size told beforehand is theirs.
TEST_P(SheetPieces, makeUpTheFileBytes) {
    Sheet sheet = Sheet::fromBytes(GetParam().file);
    GetParam().edit(sheet);
    EXPECT_EQ(joined(piecesOf(sheet)), sheet.toBytes());
    EXPECT_EQ(sheet.byteSize(), joined(piecesOf(sheet)).size());
}

void unchanged(Sheet&) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetPieces,
    testing::Values(PiecesCase{"emptyFile", "", unchanged},
                    PiecesCase{"onlyCrLf", "\r\n", unchanged},
                    PiecesCase{"crLfFile", "[]a\r\n\r\n[]\x83\x5c\r\n"s, unchanged},
                    PiecesCase{"lfAndCrFile", "a\nb\rc\n", unchanged},
                    PiecesCase{"mixedBreaks", "a\r\nb\nc\r\nd\r\r\ne", unchanged},
                    PiecesCase{"onlyBreaks", "\r\n\n\r\r\n\r\r\n", unchanged},
                    PiecesCase{"noFinalBreak", "a\r\nb\r\nlast", unchanged},
                    PiecesCase{"zeroByteCutsTheRun", "a\r\nb\0\r\nc\r\n"s, unchanged},
                    PiecesCase{"middleRowReplaced", "[]a\r\n[]b\r\n[]c\r\n",
                               [](Sheet& s) { s.replace(1, "[00:01:00]b"); }},
                    PiecesCase{"firstAndLastReplaced", "[]a\r\nb\r\n[]c\r\n",
                               [](Sheet& s) {
                                   s.replace(0, "x");
                                   s.replace(2, "");
                               }},
                    PiecesCase{"replacedBySameText", "a\r\nb\r\n",
                               [](Sheet& s) { s.replace(0, "a"); }},
                    PiecesCase{"rowsAppended", "a\r\nb",
                               [](Sheet& s) {
                                   s.append("[00:00:10]");
                                   s.append("");
                               }},
                    PiecesCase{"clearedThenAppended", "a\r\nb\r\n",
                               [](Sheet& s) {
                                   s.clear();
                                   s.append("c");
                               }},
                    PiecesCase{"emptySheetAppended", "", [](Sheet& s) { s.append("only"); }}),
    [](const auto& param) { return std::string(param.param.name); });

// The point of the pieces: a file loaded with CR LF and saved unchanged is not copied at all.
TEST(SheetPieces, anUnchangedCrLfFileIsOnePiece) {
    std::string file;
    for (int i = 0; i < 1000; ++i) {
        file += "[]row " + std::to_string(i) + "\r\n";
    }
    const Sheet sheet = Sheet::fromBytes(file);
    const std::vector<std::string> pieces = piecesOf(sheet);
    ASSERT_EQ(pieces.size(), 1U);
    EXPECT_EQ(pieces.front(), file);
}

// The starts of a file's rows lie in blocks of 4096, 8192, ... entries. Rows at the edges of the
// blocks, edited or not, with every kind of line end, go out as a save must write them: each row
// as the sheet holds it, followed by CR LF.
TEST(SheetPieces, makeUpTheFileBytesAcrossTheBlocksOfRowStarts) {
    constexpr std::array<std::string_view, 3> kEnds = {"\r\n", "\n", "\r"};
    std::string file;
    for (int i = 0; i < 30000; ++i) {
        file += "[]" + std::to_string(i);
        file += kEnds[i % 5 == 0 ? static_cast<std::size_t>(i / 5 % 3) : 0];
    }
    file += "last"; // no final break
    // Rows whose start or end is the first entry of a block.
    const std::vector<std::size_t> edges = {0, 4095, 4096, 12287, 12288, 28671, 28672, 30000};
    const std::vector<std::pair<const char*, std::function<void(Sheet&)>>> edits = {
        {"unchanged", [](Sheet&) {}},
        {"edgesReplaced",
         [&](Sheet& s) {
             for (const std::size_t row : edges) {
                 s.replace(row, "[00:00:" + std::to_string(row % 100) + "]x");
             }
         }},
        {"edgesSplicedInPlace",
         [&](Sheet& s) {
             for (const std::size_t row : edges) {
                 s.splice(row, 0, 2, "<>");
             }
         }},
        {"lastRowsTakenAndAdded",
         [](Sheet& s) {
             // Down to 28272 rows: the walk ends inside a block, short of the last one.
             for (int i = 0; i < 1729; ++i) {
                 s.removeLast();
             }
             s.replace(s.count() - 1, "");
             s.append("[00:01:00]added");
             s.append("");
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        Sheet sheet = Sheet::fromBytes(file);
        edit(sheet);
        std::string expected;
        for (const std::string& row : rowsOf(sheet)) {
            expected += row + "\r\n";
        }
        EXPECT_EQ(firstDifference(joined(piecesOf(sheet)), expected), std::string::npos);
        EXPECT_EQ(sheet.byteSize(), expected.size());
    }
}

// Rows ended by CR LF go out as one piece whatever block their starts lie in, up to an edited
// row and on from it.
TEST(SheetPieces, crLfRowsAcrossTheBlocksOfRowStartsAreOnePieceUpToAnEdit) {
    std::string file;
    for (int i = 0; i < 20000; ++i) {
        file += "[]row " + std::to_string(i) + "\r\n";
    }
    Sheet sheet = Sheet::fromBytes(file);
    std::vector<std::string> pieces = piecesOf(sheet);
    ASSERT_EQ(sizesOf(pieces), std::vector<std::size_t>{file.size()});
    EXPECT_EQ(firstDifference(pieces.front(), file), std::string::npos);

    sheet.replace(10000, "[00:00:10]row 10000");
    const std::size_t editAt = file.find("[]row 10000\r\n");
    const std::size_t nextAt = editAt + std::string_view("[]row 10000\r\n").size();
    pieces = piecesOf(sheet);
    ASSERT_EQ(sizesOf(pieces), (std::vector<std::size_t>{editAt, 19, 2, file.size() - nextAt}));
    EXPECT_EQ(firstDifference(joined(pieces), file.substr(0, editAt) + "[00:00:10]row 10000\r\n" +
                                                  file.substr(nextAt)),
              std::string::npos);
}

} // namespace
