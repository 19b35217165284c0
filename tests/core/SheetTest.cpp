#include "core/Sheet.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using permina::core::CutInstructions;
using permina::core::Sheet;
using permina::core::useCutInstructions;
using namespace std::string_literals;

using permina::testing::rowsOf;

namespace {

struct FormatCase {
    const char* name;
    std::string file;
    std::vector<std::string> rows;
    std::string saved; // what writing the rows back gives
};

class LyricFileFormat : public testing::TestWithParam<FormatCase> {};

// Runs `check` once with each set of instructions the cut can use.
void withEachCut(const std::function<void()>& check) {
    for (const auto which : {CutInstructions::best, CutInstructions::plain}) {
        SCOPED_TRACE(which == CutInstructions::best ? "best instructions" : "plain x86-64");
        useCutInstructions(which);
        check();
    }
    useCutInstructions(CutInstructions::best);
}

TEST_P(LyricFileFormat, readsRowsAndWritesThemBackWithCrLf) {
    const FormatCase& c = GetParam();
    withEachCut([&] {
        const Sheet sheet = Sheet::fromBytes(c.file);
        EXPECT_EQ(rowsOf(sheet), c.rows);
        EXPECT_EQ(sheet.toBytes(), c.saved);
        EXPECT_EQ(sheet.byteSize(), c.saved.size());
    });
}

// CP932 bytes that trip naive code: second bytes 0x5C ("\") and 0x7C ("|"), NEC and IBM
// extension characters, and bytes that are not valid text at all.
const std::string kSo = "\x83\x5c"s;         // ソ
const std::string kHyou = "\x95\x5c"s;       // 表
const std::string kPipeTrail = "\x83\x7c"s;  // ポ
const std::string kNecCircled = "\x87\x40"s; // ①
const std::string kIbmKanji = "\xed\x40\xfa\x40"s;
const std::string kInvalid = "\x80\xff\xa0\xfd"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, LyricFileFormat,
    testing::Values(
        FormatCase{"empty", "", {}, ""}, FormatCase{"onlyCrLf", "\r\n", {""}, "\r\n"},
        FormatCase{"crLfLines", "[]a\r\n[]b\r\n", {"[]a", "[]b"}, "[]a\r\n[]b\r\n"},
        FormatCase{"lfLines", "a\nb\n", {"a", "b"}, "a\r\nb\r\n"},
        FormatCase{"crLines", "a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
        FormatCase{"lfCrLeavesEmptyRow", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        FormatCase{"crCrLfLeavesEmptyRow", "a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        FormatCase{"noFinalBreak", "a\r\nlast", {"a", "last"}, "a\r\nlast\r\n"},
        FormatCase{"blankLinesKept", "\n\n x \t\n", {"", "", " x \t"}, "\r\n\r\n x \t\r\n"},
        FormatCase{"zeroInsideLine", "a\r\nbc\0de\r\nf"s, {"a", "bc"}, "a\r\nbc\r\n"},
        FormatCase{"zeroStartsLine", "a\r\n\0b\r\n"s, {"a"}, "a\r\n"},
        FormatCase{"zeroFirst", "\0abc"s, {}, ""},
        FormatCase{"utf16StopsAtFirstZero", "[\0]\0"s, {"["}, "[\r\n"},
        FormatCase{"shiftJisTrailBytes",
                   "[]" + kSo + kHyou + kPipeTrail + "\r\n" + kNecCircled + kIbmKanji + "\n",
                   {"[]" + kSo + kHyou + kPipeTrail, kNecCircled + kIbmKanji},
                   "[]" + kSo + kHyou + kPipeTrail + "\r\n" + kNecCircled + kIbmKanji + "\r\n"},
        FormatCase{"invalidBytes",
                   kInvalid + "\r" + kInvalid,
                   {kInvalid, kInvalid},
                   kInvalid + "\r\n" + kInvalid + "\r\n"}),
    [](const testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.name); });

TEST(Sheet, longRowsAreHeldWhole) {
    const std::string longLine(100000, 'x');
    const Sheet sheet = Sheet::fromBytes("[]" + longLine + "\r\nshort\r\n");
    ASSERT_EQ(sheet.count(), 2U);
    EXPECT_EQ(sheet.row(0).size(), longLine.size() + 2);
    EXPECT_EQ(sheet.toBytes(), "[]" + longLine + "\r\nshort\r\n");
}

TEST(Sheet, editsKeepOtherRowsAndSurviveAMove) {
    Sheet sheet = Sheet::fromBytes("one\r\ntwo\r\nthree");
    sheet.replace(1, "2");
    sheet.append("four");
    // Rows point into storage the sheet owns; moving the sheet must not leave them dangling,
    // even for a file short enough to sit inside a string object.
    Sheet moved = std::move(sheet);
    EXPECT_EQ(rowsOf(moved), (std::vector<std::string>{"one", "2", "three", "four"}));
    EXPECT_EQ(moved.toBytes(), "one\r\n2\r\nthree\r\nfour\r\n");
    EXPECT_THROW(moved.replace(4, "x"), std::out_of_range);
}

TEST(Sheet, replacingARowWithTextTakenFromItselfWorks) {
    Sheet sheet = Sheet::fromBytes("[]abc");
    sheet.replace(0, sheet.row(0).substr(2));
    sheet.replace(0, sheet.row(0).substr(1));
    EXPECT_EQ(sheet.row(0), "bc");
}

TEST(Sheet, clearRemovesEveryRow) {
    Sheet sheet = Sheet::fromBytes("a\nb\n");
    sheet.append("c");
    sheet.clear();
    EXPECT_TRUE(sheet.empty());
    EXPECT_EQ(sheet.toBytes(), "");
    sheet.append("d");
    EXPECT_EQ(sheet.toBytes(), "d\r\n");
}

} // namespace

namespace {

TEST(Sheet, tellsWhetherAZeroByteCutTheFileShort) {
    EXPECT_FALSE(Sheet::fromBytes("a\r\nb").cutAtZeroByte());
    EXPECT_FALSE(Sheet::fromBytes("").cutAtZeroByte());
    EXPECT_TRUE(Sheet::fromBytes("a\r\n\0"s).cutAtZeroByte());
    Sheet sheet = Sheet::fromBytes("\0rest"s);
    EXPECT_TRUE(sheet.cutAtZeroByte());
    sheet.clear();
    EXPECT_FALSE(sheet.cutAtZeroByte());
}

} // namespace

namespace {

// The rows of a file, cut one byte at a time exactly as the format says.
std::vector<std::string> referenceRows(const std::string& file) {
    std::vector<std::string> rows;
    std::size_t pos = 0;
    while (pos < file.size() && file[pos] != '\0') {
        const std::size_t end = file.find_first_of("\r\n"s + '\0', pos);
        const std::size_t rowEnd = end == std::string::npos ? file.size() : end;
        rows.push_back(file.substr(pos, rowEnd - pos));
        pos = rowEnd;
        if (pos < file.size() && file[pos] == '\r') {
            ++pos;
        }
        if (pos < file.size() && file[pos] == '\n') {
            ++pos;
        }
    }
    return rows;
}

// The cut works on blocks of bytes at a time; line breaks, CR LF pairs and zero bytes that
// straddle a block's edge, or lie in the short tail after the last whole block, must cut as
// anywhere else. Files of every length around those edges, made of the bytes that matter.
void cutsLikeTheRule(const std::function<std::uint32_t()>& next) {
    const char alphabet[] = {'a', '\r', '\n', '\0', '\x83'};
    for (std::size_t length = 0; length <= 200; ++length) {
        for (int variant = 0; variant < 40; ++variant) {
            std::string file(length, 'a');
            // Mostly text, with a few breaks; rarely a zero byte, so that most files run on.
            for (char& byte : file) {
                const std::uint32_t roll = next() % 100;
                byte = roll < 70   ? 'a'
                       : roll < 99 ? alphabet[1 + next() % 2]
                                   : alphabet[3 + next() % 2];
            }
            const Sheet sheet = Sheet::fromBytes(file);
            ASSERT_EQ(rowsOf(sheet), referenceRows(file))
                << "length " << length << ", variant " << variant;
            ASSERT_EQ(sheet.cutAtZeroByte(), file.find('\0') != std::string::npos);
        }
    }
    // A CR at the last byte of a block with its LF first in the next.
    std::string straddling(63, 'x');
    straddling += "\r\nnext\r\n";
    EXPECT_EQ(rowsOf(Sheet::fromBytes(straddling)),
              (std::vector<std::string>{std::string(63, 'x'), "next"}));
    // Many short rows: their starts fill one block of offsets after another.
    std::string many;
    for (int row = 0; row < 50000; ++row) {
        many += std::string(next() % 5, 'a') + (next() % 3 == 0 ? "\n" : "\r\n");
    }
    ASSERT_EQ(rowsOf(Sheet::fromBytes(many)), referenceRows(many));
}

TEST(Sheet, cutsLikeTheByteByByteRuleWhereverTheBreaksFall) {
    std::uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    };
    withEachCut([&] { cutsLikeTheRule(next); });
}

// Large files keep their row starts in memory that outlives the sheet, for the next one that fits:
// as in a reload, each sheet is made while the one before still stands, and both must hold their
// own rows, whether the new one takes that memory, a larger one, needs more, or needs it and more.
TEST(Sheet, sheetsOneAfterAnotherHoldTheirOwnRows) {
    // About `size` bytes of rows of `width` bytes each, numbered from `first`, ended by `end`.
    const auto file = [](std::size_t size, std::size_t width, int first, const std::string& end) {
        std::pair<std::string, std::vector<std::string>> made;
        for (int number = first; made.first.size() < size; ++number) {
            std::string row = "[]" + std::to_string(number);
            row.resize(width, 'x');
            made.first += row + end;
            made.second.push_back(std::move(row));
        }
        return made;
    };
    const std::size_t large = std::size_t{17} << 20;
    Sheet previous;
    std::vector<std::string> previousRows;
    for (auto [bytes, rows] :
         {file(large, 40, 0, "\r\n"), file(large, 28, 1000, "\n"), file(large, 40, 5, "\r\n"),
          file(2 * large, 50, 7, "\r\n"), file(large, 40, 3, "\r"), file(large, 33, 9, "\n")}) {
        Sheet sheet = Sheet::fromBytes(bytes);
        ASSERT_EQ(rowsOf(sheet), rows);
        ASSERT_EQ(rowsOf(previous), previousRows);
        previous = std::move(sheet);
        previousRows = std::move(rows);
    }
}

TEST(Sheet, removeLastTakesAddedThenLoadedRowsAndSavesTheRest) {
    Sheet sheet = Sheet::fromBytes("[]a\r\nb\nc\r\n");
    sheet.append("[00:01:00]");
    sheet.replace(2, "C");
    sheet.removeLast();
    EXPECT_EQ(rowsOf(sheet), (std::vector<std::string>{"[]a", "b", "C"}));
    sheet.removeLast();
    EXPECT_EQ(rowsOf(sheet), (std::vector<std::string>{"[]a", "b"}));
    EXPECT_EQ(sheet.toBytes(), "[]a\r\nb\r\n");
    sheet.append("d");
    EXPECT_EQ(rowsOf(sheet), (std::vector<std::string>{"[]a", "b", "d"}));
    sheet.removeLast();
    sheet.removeLast();
    sheet.removeLast();
    sheet.removeLast(); // on an empty sheet: nothing
    EXPECT_TRUE(sheet.empty());
    EXPECT_EQ(sheet.toBytes(), "");
}

} // namespace
