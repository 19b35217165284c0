// ASS subtitles read into rows of the sheet, and what ASS exports read back as.
#include "core/Export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::lyricFormat;
using permina::core::LyricReadError;
using permina::core::ReadReport;

const std::string kHead = "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                          "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                          "Effect, Text\n";

// Start and end come as one string joined by a comma and fill two of the ten fields that the
// header's Format line names. Text is the last field, so commas in it belong to the lyric.
std::string dialogue(const std::string& times, const std::string& text) {
    return "Dialogue: 0," + times + ",Default,,0,0,0,," + text + "\n";
}

std::string readAss(std::string_view bytes, ReadReport& report) {
    return lyricFormat(ExportFormat::ass).reader->read(bytes, report);
}

// In the templater case the units of 30 and 20 hundredths under one character add up, so 字 starts
// at 1.50, and the reading parts か and ん join to かん. The second event gives 漢 the same reading and
// so adds no further ruby line.
TEST(AssRead, aDialogueIsARowItsKaraokeUnitTags) {
    const struct {
        const char* name;
        std::string events;
        std::string rows;
        std::size_t dropped = 0;
    } cases[] = {
        {"a line", dialogue("0:00:01.00,0:00:03.50", "はじめの行"),
         "[00:01.00]はじめの行[00:03.50]\r\n"},
        {"every karaoke tag; a pause",
         dialogue("0:00:01.00,0:00:05.00", "{\\k50}あ{\\kf25}い{\\K25}{\\ko100}う"),
         "[00:01.00]あ[00:01.50]い[00:01.75][00:02.00]う[00:05.00]\r\n"},
        {"other override blocks left out and counted",
         dialogue("0:00:01.00,0:00:02.00", "{\\an8}top{\\k50\\1c&HFF&}a"),
         "[00:01.00]topa[00:02.00]\r\n", 2},
        {"line breaks and hard spaces", dialogue("0:00:01.00,0:00:02.00", "one\\Ntwo\\hthree"),
         "[00:01.00]one two\xC2\xA0three[00:02.00]\r\n"},
        {"commas in the text; an event ending before it starts has no end",
         dialogue("0:00:04.00,0:00:03.00", "a, b, c"), "[00:04.00]a, b, c\r\n"},
        {"events in order of their starts",
         dialogue("0:00:05.00,0:00:06.00", "b") + dialogue("0:00:01.00,0:00:02.00", "a"),
         "[00:01.00]a[00:02.00]\r\n[00:05.00]b[00:06.00]\r\n"},
        {"the templater's readings become ruby lines",
         dialogue("0:00:01.00,0:00:02.00", "{\\k30}漢|か{\\k20}#|ん{\\k50}字|じ") +
             dialogue("0:00:03.00,0:00:04.00", "{\\k50}漢|かん{\\k50}だ"),
         "@Ruby1=漢,かん\r\n@Ruby2=字,じ\r\n[00:01.00]漢[00:01.50]字[00:02.00]\r\n"
         "[00:03.00]漢[00:03.50]だ[00:04.00]\r\n"},
        {"hours", dialogue("2:03:04.56,2:03:09.56", "late"), "[123:04.56]late[123:09.56]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new report for each case, so that a count of dropped blocks cannot carry over from the
        // case before.
        ReadReport report;
        EXPECT_EQ(readAss(kHead + c.events, report), c.rows);
        EXPECT_EQ(report.droppedOverrides, c.dropped);
    }
    ReadReport report;
    // The Format line here names only three fields, so a reader that counted on the usual ten
    // would take the wrong ones.
    EXPECT_EQ(readAss("\xEF\xBB\xBF"
                      "[Script Info]\r\n[Events]\rFormat: Start, End, Text\r\n"
                      "Dialogue: 0:00:01.00,0:00:02.00,a\r",
                      report),
              "[00:01.00]a[00:02.00]\r\n")
        << "a BOM, CR LF and CR; fields where the format says";
}

TEST(AssRead, aFileThatIsNoneOrWhoseTimesCannotBeReadIsRefusedNamingTheLine) {
    const struct {
        const char* name;
        std::string file;
        std::size_t line;
    } cases[] = {
        {"no section", "just text\n", 1},
        {"no event", kHead, 0},
        {"a broken time",
         kHead + dialogue("0:00:01.00,0:00:02.00", "a") + dialogue("0:0x:01.00,0:00:02.00", "b"),
         7},
        {"too few fields", kHead + "Dialogue: 0,0:00:01.00\n", 6},
        {"not UTF-8", kHead + dialogue("0:00:01.00,0:00:02.00", "\x82\xa0"), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadReport report;
            readAss(c.file, report);
            // Reached only when nothing was thrown; without it a file wrongly accepted would pass
            // its case.
            ADD_FAILURE() << "read";
        } catch (const LyricReadError& error) {
            EXPECT_EQ(error.line, c.line) << error.what();
        }
    }
    EXPECT_TRUE(lyricFormat(ExportFormat::ass).reader->recognises("\xEF\xBB\xBF[Script Info]\r\n"));
    EXPECT_FALSE(lyricFormat(ExportFormat::ass).reader->recognises("[00:01:00]a\r\n"));
}

TEST(AssRead, aHugeEventAndManyEventsAreRead) {
    ReadReport report;
    const std::string huge = kHead + dialogue("0:00:01.00,0:00:02.00", std::string(10 << 20, 'x'));
    // The 10,485,760 bytes of text, plus 22 for two tags of ten bytes each and the CR LF.
    EXPECT_EQ(readAss(huge, report).size(), (10 << 20) + 22U);
    std::string many = kHead;
    for (int i = 0; i < 1000000; ++i) {
        many += dialogue("0:00:01.00,0:00:02.00", "{\\k50}l{\\k50}m");
    }
    const std::string rows = readAss(many, report);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1000000);
    EXPECT_TRUE(rows.starts_with("[00:01.00]l[00:01.50]m[00:02.00]\r\n"));
}

// Rows without an end tag come back with the end the export gave them: the next timed row's start,
// 3.50 for the first, or five seconds after the start for the last. The untimed row is not
// exported. The word joiners the export puts after some backslashes are taken out again, so the
// text equals the row's.
TEST(AssRead, anExportReadsBackWithItsTimesAndText) {
    const std::vector<std::string> rows = {
        "[00:01:00]はじめの行",
        "[00:03:50]あ[00:04:00]な[00:04:25]た[00:05:00]",
        "untimed",
        "[00:06:00]A & B <C> one\\Ntwo C:\\",
        "[59:58:00]ま[59:59:00][60:00:50]た[60:01:00]",
        "[123:04:56]最後",
    };
    ReadReport report;
    EXPECT_EQ(readAss(permina::core::exportLyrics(ExportFormat::ass, rows, {}, {}), report),
              "[00:01.00]はじめの行[00:03.50]\r\n"
              "[00:03.50]あ[00:04.00]な[00:04.25]た[00:05.00]\r\n"
              "[00:06.00]A & B <C> one\\Ntwo C:\\[59:58.00]\r\n"
              "[59:58.00]ま[59:59.00][60:00.50]た[60:01.00]\r\n"
              "[123:04.56]最後[123:09.56]\r\n");
    // The export's own karaoke blocks are read as times, so they do not count as dropped.
    EXPECT_EQ(report.droppedOverrides, 0U);
}

} // namespace
