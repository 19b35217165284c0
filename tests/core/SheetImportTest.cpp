// Which reader a lyric file is read by, by its name and its look.
#include "core/SheetImport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using permina::core::ExportFormat;
using permina::core::formatToRead;
using permina::core::lyricFormat;

// The content is looked at before the extension is believed, except for txt, which gives tagged
// text whatever it holds. An extension whose look is missing is not enough: plain text named srt
// is tagged text too. One character separates LRC from the program's own tags, [00:01.00] against
// [00:01:00].
TEST(SheetImport, theLookDecidesAndATextFileIsAlwaysTaggedText) {
    const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\na\n";
    const std::string ass = "[Script Info]\nScriptType: v4.00+\n";
    const std::string lrc = "[ti:x]\n[00:01.00]a\n";
    const struct {
        const char* name;
        const char* extension;
        std::string bytes;
        // Points at the field in the entry `lyricFormat` refers to; the test compares the values,
        // not the addresses.
        const ExportFormat* format; // nullptr: tagged text
    } cases[] = {
        {"LRC", "lrc", lrc, &lyricFormat(ExportFormat::lrc).format},
        {"the name's case does not matter", "LRC", lrc, &lyricFormat(ExportFormat::lrc).format},
        {"ASS", "ass", ass, &lyricFormat(ExportFormat::ass).format},
        {"SRT", "srt", srt, &lyricFormat(ExportFormat::srt).format},
        {"WebVTT", "vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\na\n",
         &lyricFormat(ExportFormat::webVtt).format},
        {"TTML", "xml", "<?xml version=\"1.0\"?>\n<tt xmlns=\"http://www.w3.org/ns/ttml\"></tt>\n",
         &lyricFormat(ExportFormat::ttml).format},
        {"a look other than the name's wins", "lrc", srt, &lyricFormat(ExportFormat::srt).format},
        {"no name, a look", "", ass, &lyricFormat(ExportFormat::ass).format},
        // An ASS file holds bracketed lines too; its opening says what it is.
        {"ASS before LRC's looser look", "ass", ass + "[V4+ Styles]\n[00:01.00]\n",
         &lyricFormat(ExportFormat::ass).format},
        {"a text file that looks like LRC", "txt", lrc, nullptr},
        {"a text file in capitals", "TXT", srt, nullptr},
        {"the program's own tags under another name", "lrc", "[00:01:00]a\r\n[]b\r\n", nullptr},
        {"plain text named as SRT", "srt", "just\ntext\n", nullptr},
        {"nothing", "srt", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const permina::core::LyricFormat* format = formatToRead(c.extension, c.bytes);
        if (c.format == nullptr) {
            EXPECT_EQ(format, nullptr);
        } else {
            // Ends the test before the null pointer would be read, so the cases after a failing
            // one are not run.
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->format, *c.format);
        }
    }
}

TEST(SheetImport, theRowsAreUtf8HoweverTheFileBegins) {
    // Every row of the first 64 KiB is ASCII, as a long English start would be.
    std::string bytes;
    // Each block is 42 bytes, so 4000 of them make 168000, well past 64 KiB.
    for (int i = 0; i < 4000; ++i) {
        bytes += "1\n00:00:01,000 --> 00:00:02,000\nla la la\n\n";
    }
    // The first bytes that are not ASCII. A guess from the opening alone could not tell the
    // encodings apart, as the ASCII letters before are the same in both.
    bytes += "1\n00:00:03,000 --> 00:00:04,000\nさくら\n";
    const auto imported = permina::core::importSheet(lyricFormat(ExportFormat::srt), bytes);
    // The cue's times come back as tags around its text, with all three digits of the milliseconds
    // kept. The cue must also be the last row, with no empty one after it.
    EXPECT_EQ(imported.loaded.encoding, permina::core::Encoding::Utf8);
    EXPECT_EQ(imported.loaded.sheet.row(imported.loaded.sheet.count() - 1),
              "[00:03.000]さくら[00:04.000]");
}

} // namespace
