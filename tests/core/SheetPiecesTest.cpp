#include "core/Sheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using permina::core::Sheet;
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

} // namespace
