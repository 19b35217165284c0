// LRC files, plain and enhanced, read into rows of the sheet, and what LRC exports read back as.
#include "core/Export.h"
#include "core/TagEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::lyricFormat;
using permina::core::LyricReadError;

// Goes through the format entry for plain LRC, and the tests hand it enhanced lines with word
// times too, so this one reader has to take both forms. A refusal comes out as a LyricReadError,
// which only the test of refused files catches.
std::string readLrc(std::string_view bytes) {
    return lyricFormat(ExportFormat::lrc).reader->read(bytes);
}

TEST(LrcRead, linesBecomeRowsInTimeOrderWithWordTimesAsTags) {
    // The expected rows are one byte string, so their order, their CR LF ends and the digits of a
    // time are all compared. A bare [00:01] gains .00, while .125 keeps its three digits and :00
    // its colon. With a word time of 1.20 after a line time of 1.00, the row starts at 1.20. A
    // line tagged 1.00 and 9.00 with word times from 1.00 keeps them in its first row, and the row
    // at 9.00 has only the joined text "ab".
    const struct {
        const char* name;
        std::string file;
        std::string rows;
    } cases[] = {
        {"the forms of a line's time", "[00:01]a\n[00:02.50]b\n[00:03.125]c\n[00:04:00]d\n",
         "[00:01.00]a\r\n[00:02.50]b\r\n[00:03.125]c\r\n[00:04:00]d\r\n"},
        {"several leading tags: a row for each time, in time order",
         "[00:09.01][00:30.00]chorus\n[00:12.00]verse\n",
         "[00:09.01]chorus\r\n[00:12.00]verse\r\n[00:30.00]chorus\r\n"},
        {"lines out of order are put in order, equal times as they stand",
         "[00:05.00]b\n[00:01.00]a\n[00:05.00]c\n",
         "[00:01.00]a\r\n[00:05.00]b\r\n[00:05.00]c\r\n"},
        {"fields and other lines stay as untimed rows, after the row before them",
         "[ti:Title]\n[offset:+500]\nby someone\n[00:02.00]b\nnote\n[00:01.00]a\n",
         "[ti:Title]\r\n[offset:+500]\r\nby someone\r\n[00:01.00]a\r\n[00:02.00]b\r\nnote\r\n"},
        {"word times: the first is the line's, the last ends the row",
         "[00:01.00]<00:01.00>あ<00:01.50>い<00:02.00>\n",
         "[00:01.00]あ[00:01.50]い[00:02.00]\r\n"},
        {"a word time after the line's start is when the row is sung",
         "[00:01.00]<00:01.20>a<00:01.50>b\n", "[00:01.20]a[00:01.50]b\r\n"},
        {"a repeated line has its word times at its first time",
         "[00:01.00][00:09.00]<00:01.00>a<00:01.50>b\n",
         "[00:01.00]a[00:01.50]b\r\n[00:09.00]ab\r\n"},
        {"milliseconds in word times", "[00:01.000]<00:01.000>a<00:01.234>b\n",
         "[00:01.000]a[00:01.234]b\r\n"},
        {"a BOM, CR LF and CR line ends", "\xEF\xBB\xBF[00:01.00]a\r\n[00:02.00]b\r[00:03.00]c",
         "[00:01.00]a\r\n[00:02.00]b\r\n[00:03.00]c\r\n"},
        {"what only looks like a word time is text", "[00:01.00]a<b>c<00:99.00>d\n",
         "[00:01.00]a<b>c<00:99.00>d\r\n"},
        {"a three-digit minute", "[123:04.56]late\n", "[123:04.56]late\r\n"},
        {"control bytes but tab are left out of timed lines", "[00:01.00]a<00:01\x03.50>\tb\x7F\n",
         "[00:01.00]a[00:01.50]\tb\r\n"},
    };
    for (const auto& c : cases) {
        // The trace puts the case's name into a failure message, and EXPECT_EQ lets the loop go on
        // to the other cases.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readLrc(c.file), c.rows);
    }
}

TEST(LrcRead, aFileWithoutTimesOrWithTimesThatCannotBeReadIsRefusedNamingTheLine) {
    const struct {
        const char* name;
        std::string file;
        // Counted from 1, with fields such as [ti:x] counted and CR LF taken as one line end; 0
        // means that the refusal is about the file as a whole.
        std::size_t line;
    } cases[] = {
        {"no timed line", "just\ntext\n", 0},
        {"an empty file", "", 0},
        {"seconds past 59", "[00:01.00]a\r\n[00:75.00]b\r\n", 2},
        {"a broken fraction", "[00:01.00]a\n[ti:x]\n[01:02.x]c\n", 3},
        {"not UTF-8", "[00:01.00]a\n[00:02.00]\x82\xa0\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readLrc(c.file);
            // Without this, a file that is read when it should be refused would pass unnoticed,
            // since the check of the line runs only in the handler.
            ADD_FAILURE() << "read";
        } catch (const LyricReadError& error) {
            EXPECT_EQ(error.line, c.line) << error.what();
        }
    }
}

TEST(LrcRead, lrcIsRecognisedByItsContentAndATaggedTextFileIsNot) {
    const auto* reader = lyricFormat(ExportFormat::enhancedLrc).reader;
    EXPECT_TRUE(reader->recognises("[00:01.00]a\n"));
    EXPECT_TRUE(reader->recognises("\xEF\xBB\xBF[ti:Title]\n"));
    // The colon before the hundredths does not rule a file out by itself: this line has it and is
    // LRC, while the sheet's own form below has it and is not.
    EXPECT_TRUE(reader->recognises("[00:01:00]<00:01.00>a<00:02.00>\n"));
    EXPECT_FALSE(reader->recognises("[00:01:00]a[00:02:00]b\r\n[]c\r\n"));
    EXPECT_FALSE(reader->recognises("plain text\n"));
}

TEST(LrcRead, aHugeLineAndManyLinesAreRead) {
    const std::string huge = "[00:01.00]" + std::string(10 << 20, 'x');
    // The 10 MiB line has no line end of its own, so the two extra bytes are the CR LF put after
    // the last row.
    EXPECT_EQ(readLrc(huge).size(), huge.size() + 2);
    std::string many;
    for (int i = 0; i < 1000000; ++i) {
        many += "[" + std::to_string(i / 6000 + 10) + ":" + std::to_string(10 + i / 100 % 50) +
                ".00]l\n";
    }
    const std::string rows = readLrc(many);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1000000);
}

// Rows of a sheet exported to either LRC form and read back: every row and unit tag at its time
// (to the hundredth), the text the same.
TEST(LrcRead, anExportReadsBackWithItsTimesAndText) {
    const std::vector<std::string> rows = {
        "[ti:Title]",
        "[00:01:00]line",
        "[00:03:50]あ[00:04:00]な[00:04:25]た[00:05:00]",
        "[00:06:00]a[00:07:00][00:08:00]b",
        "[123:04:56]late",
        "[00:09:01][00:30:00]again",
    };
    // Times of each timed row as its tags say, by text, after the export.
    const auto times = [](const std::string& sheet) {
        std::vector<std::string> shapes;
        std::size_t begin = 0;
        // Counts on a CR LF after every row, the last one included, as the reader writes it. Were
        // one missing, npos + 2 would wrap to 1 and the walk would start again near the front.
        while (begin < sheet.size()) {
            const std::size_t end = sheet.find("\r\n", begin);
            const std::string row = sheet.substr(begin, end - begin);
            permina::core::TimedRow timed;
            // Rows without a time, such as [ti:Title], fail here and leave no shape, so the
            // expected lists hold timed rows only.
            if (permina::core::readTimedRow(row, timed)) {
                // A shape is the row's start, then start:text for each piece, then the end if
                // there is one, in milliseconds: "3500 3500:あ 4000:な 4250:た ->5000".
                std::string shape = std::to_string(timed.start);
                for (const auto& piece : timed.pieces) {
                    shape += " " + std::to_string(piece.start) + ":" + std::string(piece.text);
                }
                if (timed.end) {
                    shape += " ->" + std::to_string(*timed.end);
                }
                shapes.push_back(shape);
            }
            begin = end + 2;
        }
        return shapes;
    };
    // Plain LRC has one time for a line, so the pieces come back joined and the closing tag at
    // 5000 is gone. The row with two leading tags comes back as two, at 9010 and 30000, and
    // 123:04:56 is 7384 seconds and 560 milliseconds, which sorts last.
    const std::vector<std::string> plain = {"1000 1000:line",    "3500 3500:あなた",
                                            "6000 6000:ab",      "9010 9010:again",
                                            "30000 30000:again", "7384560 7384560:late"};
    EXPECT_EQ(times(readLrc(permina::core::exportLyrics(ExportFormat::lrc, rows, {}, {}))), plain);
    // Here the unit tags survive, even the one at 7000 that has no text before the next tag, hence
    // "7000:" with nothing after it.
    const std::vector<std::string> enhanced = {
        "1000 1000:line",           "3500 3500:あ 4000:な 4250:た ->5000",
        "6000 6000:a 7000: 8000:b", "9010 9010:again",
        "30000 30000:again",        "7384560 7384560:late"};
    EXPECT_EQ(times(readLrc(permina::core::exportLyrics(ExportFormat::enhancedLrc, rows, {}, {}))),
              enhanced);
}

} // namespace
