// TTML lyrics read into rows of the sheet.
#include "core/Export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::lyricFormat;
using permina::core::LyricReadError;

// Returns the rows as one string, each ended by CR LF, and throws LyricReadError when the bytes
// are refused.
std::string readTtml(std::string_view bytes) {
    return lyricFormat(ExportFormat::ttml).reader->read(bytes);
}

// Builds inputs too long to write out, such as the deeply nested spans below.
std::string repeated(std::string_view text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// A file of lyrics around the body's lines, as lyric files have them.
std::string file(const std::string& lines, const std::string& root = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<tt xmlns=\"http://www.w3.org/ns/ttml\" "
           "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" "
           "xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"" +
           root +
           ">\n<head><metadata><ttm:agent type=\"person\" xml:id=\"v1\"/></metadata></head>\n"
           "<body><div>\n" +
           lines + "\n</div></body>\n</tt>\n";
}

// Times come out as minutes, seconds and milliseconds, with hours folded into the minutes: 123:04
// becomes 7384 minutes. A span's end gets a tag of its own only where the next span does not begin
// at once: an end at 1.5s before a begin at 2s gives two tags in a row, which is the pause. A span
// that begins earlier than the one before it gets no tag, and its text joins that span, so times
// within a row do not go backwards.
TEST(TtmlRead, aLineIsARowItsSpansUnitTags) {
    // Frames are divided by the frame rate: 12 frames at 24 are 0.5 s, and without a stated rate 6
    // frames are 0.2 s, which is 30 to the second. Ticks work alike, 63300 at 1000 being 63.3 s.
    // In the row with every form, the line ends at 62.5 + 0.5 = 63 s, before its last span begins
    // at 63.3 s, so no end tag is written.
    const struct {
        const char* name;
        std::string file;
        // Text that would read as a tag gets a word joiner, U+2060, after its opening bracket, the
        // bytes E2 81 A0 here. Ruby lines stand before the sung rows, and a pair found twice is
        // written once. Parentheses are added to background vocals only where the text lacks them.
        std::string rows;
    } cases[] = {
        {"a line timed alone", file(R"(<p begin="00:00:01.000" end="00:00:03.500">はじめの行</p>)"),
         "[00:01.000]はじめの行[00:03.500]\r\n"},
        {"spans are units; a gap between them a pause; the last span's end the row's",
         file(R"(<p begin="1s" end="9s" ttm:agent="v1"><span begin="1s" end="1.5s">Hello </span>)"
              R"(<span begin="2s" end="3s">world</span></p>)"),
         "[00:01.000]Hello [00:01.500][00:02.000]world[00:03.000]\r\n"},
        {"every clock and offset form, and dur",
         file(R"(<p begin="00:01:02.5" dur="500ms"><span begin="01:02.500">a</span>)"
              R"(<span begin="62.75">b</span><span begin="0.0175h">c</span>)"
              R"(<span begin="1.0515m">d</span><span begin="63.1s">e</span>)"
              R"(<span begin="00:01:03:06">f</span><span begin="63300t">g</span></p>)",
              R"( xmlns:ttp="http://www.w3.org/ns/ttml#parameter" ttp:tickRate="1000")"),
         "[01:02.500]a[01:02.750]b[01:03.000]c[01:03.090]d[01:03.100]e[01:03.200]f[01:03.300]"
         "g\r\n"},
        {"frames counted at the file's frame rate",
         file(R"(<p begin="00:00:01:12" end="00:00:02:00">x</p>)", R"( ttp:frameRate="24")"),
         "[00:01.500]x[00:02.000]\r\n"},
        {"spans out of order are sung on in the span before",
         file(R"(<p begin="5s" end="8s"><span begin="5s">a</span><span begin="4s">b</span>)"
              R"(<span begin="6s">c</span></p>)"),
         "[00:05.000]ab[00:06.000]c[00:08.000]\r\n"},
        {"runs of spaces, line breaks and tabs are one space; none at the ends",
         file("<p begin=\"1s\" end=\"2s\">\n  <span begin=\"1s\">one</span>\n\t"
              "<span begin=\"1.5s\">two</span>\n</p>"),
         "[00:01.000]one [00:01.500]two[00:02.000]\r\n"},
        {"entities, character references and CDATA; comments left out",
         file(
             R"(<p begin="1s" end="2s">A &amp; B &lt;C&gt; &#x6F22;&#23383; <!-- x --><![CDATA[<raw>]]></p>)"),
         "[00:01.000]A & B <C> 漢字 <raw>[00:02.000]\r\n"},
        {"text that reads as a tag of the row is kept text",
         file(R"(<p begin="1s" end="2s">[00:05.00] and []</p>)"),
         "[00:01.000][\xE2\x81\xA0"
         "00:05.00] and [\xE2\x81\xA0]"
         "[00:02.000]\r\n"},
        {"ruby containers become ruby lines, each once",
         file(R"(<p begin="1s" end="2s"><span begin="1s" end="1.5s"><span tts:ruby="container">)"
              R"(<span tts:ruby="base">漢</span><span tts:ruby="textContainer">)"
              R"(<span tts:ruby="text" begin="1s" end="1.5s">かん</span></span></span></span>)"
              R"(<span begin="1.5s" end="2s">字</span></p>)"
              "\n"
              R"(<p begin="3s" end="4s"><span tts:ruby="container"><span tts:ruby="base">漢</span>)"
              R"(<span tts:ruby="text">かん</span></span></p>)"),
         "@Ruby1=漢,かん\r\n[00:01.000]漢[00:01.500]字[00:02.000]\r\n"
         "[00:03.000]漢[00:04.000]\r\n"},
        {"background vocals a row of their own after the line, in parentheses",
         file(
             R"(<p begin="1s" end="4s"><span begin="1s" end="2s">main</span>)"
             R"(<span ttm:role="x-bg"><span begin="2.5s" end="3s">oh</span>)"
             R"(<span begin="3s" end="3.5s"> yeah</span></span></p>)"
             "\n"
             R"(<p begin="5s" end="6s">next<span ttm:role="x-bg" begin="5.5s" end="6s">(ah)</span></p>)"),
         "[00:01.000]main[00:02.000]\r\n[00:02.500](oh[00:03.000] yeah)[00:03.500]\r\n"
         "[00:05.000]next[00:06.000]\r\n[00:05.500](ah)[00:06.000]\r\n"},
        {"translations and romanisations left out; an untimed line kept untimed",
         file(R"(<p begin="1s" end="2s">歌<span ttm:role="x-translation">song</span>)"
              R"(<span ttm:role="x-roman">uta</span></p>)"
              "\n<p>untimed</p>"),
         "[00:01.000]歌[00:02.000]\r\nuntimed\r\n"},
        {"lines in order of their begins, an untimed one after the line before it; a line "
         "without an end has none",
         file(R"(<p begin="5s" end="6s">b</p><p>after b</p><p begin="1s">a</p>)"),
         "[00:01.000]a\r\n[00:05.000]b[00:06.000]\r\nafter b\r\n"},
        {"a BOM, CR LF and CR ends, hours",
         "\xEF\xBB\xBF<tt>\r\n<body>\r<p begin=\"123:04:05.600\" end=\"123:04:06\">late</p>\r\n"
         "</body></tt>",
         "[7384:05.600]late[7384:06.000]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is caught for each case, so one refused file does not keep the later cases
        // from running.
        try {
            EXPECT_EQ(readTtml(c.file), c.rows);
        } catch (const LyricReadError& error) {
            ADD_FAILURE() << "refused on line " << error.line << ": " << error.what();
        }
    }
}

TEST(TtmlRead, malformedXmlAndTimesThatCannotBeReadAreRefusedNamingTheLine) {
    const struct {
        const char* name;
        std::string file;
        std::size_t line;
    } cases[] = {
        {"no element", "just text\n", 0},
        {"another document", "<?xml version=\"1.0\"?>\n<html><body><p>x</p></body></html>", 2},
        {"a tag that does not end", "<tt>\n<body>\n<p begin=\"1s\"", 3},
        {"an end tag that does not match", "<tt>\n<body>\n<p begin=\"1s\">x</span>\n</body></tt>",
         3},
        {"an element not closed", "<tt>\n<body>\n<p begin=\"1s\">x</p>\n", 4},
        {"an attribute without quotes", "<tt>\n<body>\n<p begin=1s>x</p></body></tt>", 3},
        {"an entity XML does not know", "<tt><body>\n<p begin=\"1s\">&nbsp;</p></body></tt>", 2},
        {"a time that cannot be read", "<tt><body>\n\n<p begin=\"1x\">a</p></body></tt>", 3},
        {"seconds past 59", "<tt><body>\n<p begin=\"00:00:61.000\">a</p></body></tt>", 2},
        {"a time too late", "<tt><body>\n<p begin=\"999999:00:00\">a</p></body></tt>", 2},
        {"no line", file(""), 0},
        {"no timed line", file("<p>a</p>"), 0},
        {"not UTF-8", "<tt><body>\n<p begin=\"1s\">\x82\xa0</p></body></tt>", 2},
        {"a comment that does not end", "<tt><body>\n<!-- x\n</body></tt>", 2},
        {"elements nested past any lyrics", "<tt>\n" + repeated("<span>", 100000), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Returning at all is the failure here; the rows themselves do not matter.
            readTtml(c.file);
            ADD_FAILURE() << "read";
        } catch (const LyricReadError& error) {
            EXPECT_EQ(error.line, c.line) << error.what();
            // The message must say something, since the line alone does not tell what is wrong,
            // least of all when it is 0.
            EXPECT_STRNE(error.what(), "");
        }
    }
}

// Only the start of the file is judged: a BOM, an XML declaration and comments may come before the
// root, and the root may carry a prefix and need not be closed. The name must match whole, so ttx
// is not taken.
TEST(TtmlRead, isRecognisedByItsRootElement) {
    const auto& reader = *lyricFormat(ExportFormat::ttml).reader;
    // Recognised although reading it would be refused for having no line, so recognising a file
    // does not promise that it can be read.
    EXPECT_TRUE(reader.recognises(file("")));
    EXPECT_TRUE(reader.recognises("\xEF\xBB\xBF<!-- lyrics -->\n<tt:tt xmlns:tt=\"x\">"));
    EXPECT_FALSE(reader.recognises("<?xml version=\"1.0\"?><html/>"));
    EXPECT_FALSE(reader.recognises("<ttx>"));
    EXPECT_FALSE(reader.recognises("[00:01.00]<tt>\r\n"));
}

TEST(TtmlRead, aHugeLineAndManyLinesAreRead) {
    const std::string huge =
        file("<p begin=\"1s\" end=\"2s\">" + std::string(10 << 20, 'x') + "</p>");
    // The 24 extra bytes are two tags of 11 bytes each, [00:01.000] and [00:02.000], and the CR LF
    // at the end.
    EXPECT_EQ(readTtml(huge).size(), (10 << 20) + 24U);
    std::string lines;
    // A million short lines test the number of elements, where the single line above tests the
    // length of one text.
    for (int i = 0; i < 1000000; ++i) {
        lines += "<p begin=\"1s\" end=\"2s\">l</p>\n";
    }
    const std::string rows = readTtml(file(lines));
    // Each row ends in one line feed, so counting those counts the rows.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1000000);
}

} // namespace
