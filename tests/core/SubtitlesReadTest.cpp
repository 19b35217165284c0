// SubRip and WebVTT files read into rows of the sheet, and what their exports read back as.
#include "core/Export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::lyricFormat;
using permina::core::LyricReadError;

// The reader is taken from the format's own entry in lyricFormat, so the format passed must have
// one. What comes back is the sheet's rows as one string of bytes, with CR LF after every row, and
// a file that is refused leaves by way of LyricReadError.
std::string readAs(ExportFormat format, std::string_view bytes) {
    return lyricFormat(format).reader->read(bytes);
}

// Hours are folded into the minutes: 123:04:05,600 is 123 * 60 + 4 = 7384 minutes, hence
// [7384:05.600]. Only the start decides a cue's place. Of the cues from 5 to 9 and from 1 to 6
// seconds, the second comes first and keeps its end of 6, although the next row starts at 5. An
// end before its start costs the cue its end tag, not its start or text.
TEST(SubtitlesRead, aCueIsARowTaggedAtItsStartAndEnd) {
    const struct {
        const char* name;
        ExportFormat format;
        std::string file;
        std::string rows;
    } cases[] = {
        {"numbered cues", ExportFormat::srt,
         "1\n00:00:01,000 --> 00:00:02,500\nはじめ\n\n2\n00:00:03,000 --> 00:00:04,000\nつぎ\n",
         "[00:01.000]はじめ[00:02.500]\r\n[00:03.000]つぎ[00:04.000]\r\n"},
        {"lines of a cue joined by a space; styling left out; numbers optional", ExportFormat::srt,
         "00:00:01,000 --> 00:00:02,000\n<i>one</i>\n<font color=\"red\">two</font>\n",
         "[00:01.000]one two[00:02.000]\r\n"},
        {"overlapping cues and cues out of order are put in order of their starts",
         ExportFormat::srt,
         "1\n00:00:05,000 --> 00:00:09,000\nb\n\n2\n00:00:01,000 --> 00:00:06,000\na\n",
         "[00:01.000]a[00:06.000]\r\n[00:05.000]b[00:09.000]\r\n"},
        {"a cue without an end, or ending before it starts, has no end tag", ExportFormat::srt,
         "1\n00:00:01,000 -->\na\n\n2\n00:00:03,000 --> 00:00:02,000\nb\n",
         "[00:01.000]a\r\n[00:03.000]b\r\n"},
        {"a BOM, CR LF and CR", ExportFormat::srt,
         "\xEF\xBB\xBF"
         "1\r\n00:00:01,000 --> 00:00:02,000\r\na\r\n\r\n2\r00:00:03,000 --> "
         "00:00:04,000\rb\r",
         "[00:01.000]a[00:02.000]\r\n[00:03.000]b[00:04.000]\r\n"},
        {"three-digit hours", ExportFormat::srt, "1\n123:04:05,600 --> 123:04:06,000\nlate\n",
         "[7384:05.600]late[7384:06.000]\r\n"},
        {"WebVTT: a header, identifiers, settings, notes, entities", ExportFormat::webVtt,
         "WEBVTT - lyrics\n\nNOTE made by hand\n\nfirst\n00:01.000 --> 00:02.000 align:start\n"
         "A &amp; B &lt;C&gt;\n",
         "[00:01.000]A & B <C>[00:02.000]\r\n"},
        {"WebVTT's times inside a cue become unit tags; voice and class spans left out",
         ExportFormat::webVtt,
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Singer>あ<00:00:01.500><c.red>い</c></v>\n",
         "[00:01.000]あ[00:01.500]い[00:02.000]\r\n"},
        {"a WebVTT time before any text or with none after it is none; spaces after one go with "
         "the unit before",
         ExportFormat::webVtt,
         "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n <00:00:01.200>a <00:00:01.500> b<00:00:01.800> "
         "\n",
         "[00:01.000]a  [00:01.500]b[00:02.000]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAs(c.format, c.file), c.rows);
    }
}

TEST(SubtitlesRead, aFileThatIsNoneOrWhoseTimesCannotBeReadIsRefusedNamingTheLine) {
    const struct {
        const char* name;
        ExportFormat format;
        std::string file;
        std::size_t line;
    } cases[] = {
        {"no cue", ExportFormat::srt, "\n\n", 0},
        {"text, not cues", ExportFormat::srt, "just\ntext\n", 2},
        {"a broken time", ExportFormat::srt,
         "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:0x:03,000 --> "
         "00:00:04,000\nb\n",
         6},
        {"seconds past 59", ExportFormat::srt, "1\n00:00:61,000 --> 00:00:62,000\na\n", 2},
        {"a number without its cue", ExportFormat::srt, "1\n", 1},
        {"not UTF-8", ExportFormat::srt, "1\n00:00:01,000 --> 00:00:02,000\n\x82\xa0\n", 3},
        {"WebVTT without its header", ExportFormat::webVtt, "00:01.000 --> 00:02.000\na\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            readAs(c.format, c.file);
            // Reached only when the read returned instead of throwing. The failure is not fatal,
            // so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const LyricReadError& error) {
            EXPECT_EQ(error.line, c.line) << error.what();
        }
    }
}

// Recognition must cope with what a reader accepts in front of the first cue: a byte order mark, a
// blank line, a missing cue number. It must also keep the formats apart, so a WebVTT file is not
// claimed by the SubRip reader, and WEBVTT counts as a header only as a whole word, which WEBVTTX
// is not.
TEST(SubtitlesRead, eachIsRecognisedByItsContent) {
    const auto& srt = *lyricFormat(ExportFormat::srt).reader;
    const auto& vtt = *lyricFormat(ExportFormat::webVtt).reader;
    EXPECT_TRUE(srt.recognises("\xEF\xBB\xBF"
                               "1\r\n00:00:01,000 --> 00:00:02,000\r\na\r\n"));
    EXPECT_TRUE(srt.recognises("\n00:00:01,000 --> 00:00:02,000\na\n"));
    EXPECT_FALSE(srt.recognises("[00:01:00]a\r\n"));
    EXPECT_FALSE(srt.recognises("WEBVTT\n\n00:01.000 --> 00:02.000\na\n"));
    EXPECT_TRUE(vtt.recognises("WEBVTT\n\n"));
    EXPECT_FALSE(vtt.recognises("WEBVTTX\n"));
}

TEST(SubtitlesRead, aHugeCueAndManyCuesAreRead) {
    const std::string huge = "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(10 << 20, 'x');
    // The 24 bytes beside the text are two tags of 11, [00:01.000] and [00:02.000], and the CR LF.
    // The file ends without a line break, so the last cue must be kept at the end of the input
    // too.
    EXPECT_EQ(readAs(ExportFormat::srt, huge).size(), (10 << 20) + 24U);
    std::string many;
    for (int i = 0; i < 1000000; ++i) {
        many += "00:00:01,000 --> 00:00:02,000\nl\n\n";
    }
    const std::string rows = readAs(ExportFormat::srt, many);
    // Rows end in CR LF, so counting LF counts rows. The cues share the same times and text, and
    // still none may be merged or dropped.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1000000);
}

// A sheet exported and read back: every cue at its row's start and end, the text the same, and
// in WebVTT the units at their times.
TEST(SubtitlesRead, anExportReadsBackWithItsTimesAndText) {
    // The rows differ in what they lack. "untimed" has no time and must leave no cue, the fourth
    // row has a start but no end, and the last has neither an end nor a row after it to end at.
    // The fourth also holds characters that could be taken for markup or a line break when read
    // back.
    const std::vector<std::string> rows = {
        "[00:01:00]line[00:02:00]",
        "[00:03:50]あ[00:04:00]な[00:04:25]た[00:05:00]",
        "untimed",
        "[00:06:00]A & B <C> {\\an8} one\\Ntwo",
        "[123:04:56]late",
    };
    // SubRip keeps just the row's start and end, 3.500 and 5.000, so the three units come back as
    // one text. WebVTT carries the inner times as well, and 25 hundredths return as 250
    // milliseconds.
    const struct {
        ExportFormat format;
        const char* units;
    } cases[] = {
        {ExportFormat::srt, "[00:03.500]あなた[00:05.000]\r\n"},
        {ExportFormat::webVtt, "[00:03.500]あ[00:04.000]な[00:04.250]た[00:05.000]\r\n"},
    };
    for (const auto& [format, units] : cases) {
        SCOPED_TRACE(std::string(lyricFormat(format).name));
        const std::string back = readAs(format, permina::core::exportLyrics(format, rows, {}, {}));
        // Checking one unbroken beginning also shows that nothing of "untimed" slipped in between.
        // The fourth row ends where the next timed row starts, at 123:04.560.
        EXPECT_TRUE(back.starts_with("[00:01.000]line[00:02.000]\r\n" + std::string(units) +
                                     "[00:06.000]A & B <C> {\\an8} one\\Ntwo[123:04.560]\r\n"))
            << back;
        // With no later row to end it, the last cue lasts five seconds: 123:04.560 to 123:09.560.
        EXPECT_NE(back.find("[123:04.560]late[123:09.560]\r\n"), std::string::npos) << back;
    }
}

} // namespace
