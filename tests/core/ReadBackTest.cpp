// Every format's export opened again: the rows come back with the times the format keeps and
// the same text; text of a file that looks like a tag or a code stays text through both ways.
#include "core/Export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::exportLyrics;
using permina::core::lyricFormat;

// U+2060, which keeps a "[" that would begin a tag text.
#define JOINER "\xE2\x81\xA0"

std::string exportAndRead(ExportFormat format, const std::vector<std::string>& rows) {
    return lyricFormat(format).reader->read(exportLyrics(format, rows, {}, {}));
}

std::vector<std::string> rowsOf(const std::string& sheet) {
    std::vector<std::string> rows;
    for (std::size_t begin = 0; begin < sheet.size();) {
        const std::size_t end = sheet.find("\r\n", begin);
        rows.push_back(sheet.substr(begin, end - begin));
        begin = end + 2;
    }
    return rows;
}

// One sheet with line tags, unit tags, an end tag, a pause, punctuation after the end, ruby,
// untimed rows, a three-digit minute and text that every format's readers would act on.
const std::vector<std::string> kSheet = {
    "[ti:Song]",
    "@Ruby1=漢字,かんじ",
    "[00:01:00]line tags only",
    "[00:03:50]あ[00:04:00]な[00:04:25]た[00:05:00]",
    "[00:06:00]漢字[00:06:50]の[00:07:00][00:07:50]歌[00:08:00]！",
    "untimed row",
    "[00:09:00]{\\an8} <i>x</i> a --> b \\N \\" JOINER "n & [" JOINER "00:01.00]",
    "[123:04:56]late",
};

TEST(ReadBack, everyFormatReadsItsExportBackWithTheTimesItKeepsAndTheText) {
    const std::string codes = "{\\an8} <i>x</i> a --> b \\N \\" JOINER "n & [" JOINER "00:01.00]";
    const struct {
        ExportFormat format;
        std::string rows;
    } cases[] = {
        // Hundredths; unit tags, the pause and the end as word times; LRC's fields kept.
        {ExportFormat::enhancedLrc,
         "[ti:Song]\r\n[00:01.00]line tags only\r\n"
         "[00:03.50]あ[00:04.00]な[00:04.25]た[00:05.00]\r\n"
         "[00:06.00]漢字[00:06.50]の[00:07.00][00:07.50]歌！[00:08.00]\r\n"
         "[00:09.00]" +
             codes + "\r\n[123:04.56]late\r\n"},
        // A line's time only.
        {ExportFormat::lrc, "[ti:Song]\r\n[00:01.00]line tags only\r\n[00:03.50]あなた\r\n"
                            "[00:06.00]漢字の歌！\r\n[00:09.00]" +
                                codes + "\r\n[123:04.56]late\r\n"},
        // Hundredths; every event ends; braces come back full-width.
        {ExportFormat::ass,
         "[00:01.00]line tags only[00:03.50]\r\n[00:03.50]あ[00:04.00]な[00:04.25]た[00:05.00]\r\n"
         "[00:06.00]漢字[00:06.50]の[00:07.00][00:07.50]歌！[00:08.00]\r\n"
         "[00:09.00]\xEF\xBD\x9B\\an8\xEF\xBD\x9D <i>x</i> a --> b \\N \\" JOINER "n & [" JOINER
         "00:01.00][123:04.56]\r\n[123:04.56]late[123:09.56]\r\n"},
        // Milliseconds; a cue's start and end, no unit tags.
        {ExportFormat::srt,
         "[00:01.000]line tags only[00:03.500]\r\n[00:03.500]あなた[00:05.000]\r\n"
         "[00:06.000]漢字の歌！[00:08.000]\r\n[00:09.000]" +
             codes + "[123:04.560]\r\n[123:04.560]late[123:09.560]\r\n"},
        // Milliseconds; unit tags as times inside the cue, which has no pause: the unit after
        // one begins at its own time.
        {ExportFormat::webVtt,
         "[00:01.000]line tags only[00:03.500]\r\n"
         "[00:03.500]あ[00:04.000]な[00:04.250]た[00:05.000]\r\n"
         "[00:06.000]漢字[00:06.500]の[00:07.500]歌！[00:08.000]\r\n[00:09.000]" +
             codes + "[123:04.560]\r\n[123:04.560]late[123:09.560]\r\n"},
        // Milliseconds; unit tags, the pause, the ruby.
        {ExportFormat::ttml, "@Ruby1=漢字,かんじ\r\n[00:01.000]line tags only[00:03.500]\r\n"
                             "[00:03.500]あ[00:04.000]な[00:04.250]た[00:05.000]\r\n"
                             "[00:06.000]漢字[00:06.500]の[00:07.000][00:07.500]歌！[00:08.000]\r\n"
                             "[00:09.000]" +
                                 codes + "[123:04.560]\r\n[123:04.560]late[123:09.560]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(lyricFormat(c.format).name));
        const std::string back = exportAndRead(c.format, kSheet);
        EXPECT_EQ(back, c.rows);
        // What was read back goes through the format once more unchanged.
        EXPECT_EQ(exportAndRead(c.format, rowsOf(back)), back);
    }
}

// What WebVTT's times inside a cue can hold of a row's units: a time only where it is later than
// the one before, before the cue's end and where text that is not all spaces begins; a unit's
// time between a code's characters leaves the code text.
TEST(ReadBack, webVttKeepsTheUnitTimesACueCanHold) {
    const struct {
        const char* name;
        std::vector<std::string> sheet;
        std::string rows;
    } cases[] = {
        {"a pause at the start: the first unit begins with the cue",
         {"[00:01:00][00:01:50]a[00:02:00]b[00:03:00]"},
         "[00:01.000]a[00:02.000]b[00:03.000]\r\n"},
        {"a time earlier than the one before goes",
         {"[00:01:00]a[00:03:00]b[00:02:00]c[00:04:00]"},
         "[00:01.000]a[00:03.000]bc[00:04.000]\r\n"},
        {"a time after the cue's end, which the next row gives, goes",
         {"[00:01:00]a[00:02:00]b", "[00:01:50]c"},
         "[00:01.000]ab[00:01.500]\r\n[00:01.500]c[00:06.500]\r\n"},
        {"a unit of spaces only goes with the one before, a unit's leading spaces too",
         {"[00:01:00]a[00:02:00] [00:03:00] b[00:04:00]c[00:05:00]"},
         "[00:01.000]a  [00:03.000]b[00:04.000]c[00:05.000]\r\n"},
        {"times between the characters of codes",
         {"[00:01:00]{[00:01:50]\\an8}\\[00:02:00]N <[00:02:50]i>[00:03:00]"},
         "[00:01.000]{[00:01.500]\\an8}\\[00:02.000]N <[00:02.500]i>[00:03.000]\r\n"},
        {"a unit that begins with a joiner after a brace",
         {"[00:01:00]{[00:02:00]" JOINER "x[00:03:00]"},
         "[00:01.000]{[00:02.000]" JOINER "x[00:03.000]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string back = exportAndRead(ExportFormat::webVtt, c.sheet);
        EXPECT_EQ(back, c.rows);
        EXPECT_EQ(exportAndRead(ExportFormat::webVtt, rowsOf(back)), back);
    }
}

// Text of a file that the rows would take for a tag, and codes of a format that its writer has to
// keep text: read as text, and the export of what was read reads back the same.
TEST(ReadBack, textThatLooksLikeATagOrACodeStaysTextBothWays) {
    const struct {
        const char* name;
        ExportFormat format;
        std::string file;
        std::string rows;
    } cases[] = {
        {"a subtitle that reads like tags", ExportFormat::srt,
         "1\n00:00:01,000 --> 00:00:02,000\n[00:00:01] [00:03.50]x []\n",
         "[00:01.000][" JOINER "00:00:01] [" JOINER "00:03.50]x [" JOINER "][00:02.000]\r\n"},
        {"a WebVTT cue with a time written as text", ExportFormat::webVtt,
         "WEBVTT\n\n00:01.000 --> 00:02.000\n&lt;00:01.500&gt;[00:01.50]a \\" JOINER "n\n",
         "[00:01.000]<" JOINER "00:01.500>[" JOINER "00:01.50]a \\n[00:02.000]\r\n"},
        {"an ASS event that reads like tags", ExportFormat::ass,
         "[Script Info]\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
         "MarginV, Effect, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"
         "{\\k50}[00:01:00]{\\k50}b\\" JOINER JOINER "N\n",
         "[00:01.00][" JOINER "00:01:00][00:01.50]b\\" JOINER "N[00:02.00]\r\n"},
        {"an LRC bracket that is no word time", ExportFormat::lrc,
         "[00:01.00]<00:01.50]a> b<00:02.00>c\n", "[00:01.00]<00:01.50]a> b[00:02.00]c\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rows = lyricFormat(c.format).reader->read(c.file);
        EXPECT_EQ(rows, c.rows);
        const ExportFormat writer =
            c.format == ExportFormat::lrc ? ExportFormat::enhancedLrc : c.format;
        EXPECT_EQ(exportAndRead(writer, rowsOf(rows)), rows);
    }
}

} // namespace
