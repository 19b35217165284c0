// Rows read for their times, and the rules every export format shares.
#include "core/Export.h"
#include "core/Sheet.h"
#include "core/TagEdit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::exportLyrics;
using permina::core::readTimedRow;
using permina::core::SongInfo;
using permina::core::TimedRow;
using Rows = std::vector<std::string>;

// A row's pieces as "start:text" joined by "|", its end after "->", for compact expectations.
std::string shape(const TimedRow& row) {
    // The row's own start comes first, so a row with a tag and no text still has a shape: "1000 "
    // with the blank at its end.
    std::string text = std::to_string(row.start) + " ";
    for (const auto& piece : row.pieces) {
        text += std::to_string(piece.start) + ":" + std::string(piece.text) + "|";
    }
    if (row.end) {
        text += "->" + std::to_string(*row.end);
    }
    return text + (row.hasUnitTags ? " units" : "");
}

// A tag followed by text starts a new piece, while one at the very end gives the row's end.
// Minutes may have three digits: 123:04:56 is 7384 seconds and 560 ms. Seconds of 61, a single
// minute digit or a missing bracket make no tag, and a row whose first byte is not part of a tag
// is not timed at all.
TEST(TimedRow, readsTheLeadingTagUnitTagsPausesAndTheEndTag) {
    const struct {
        std::string text;
        std::string shape; // empty: not a timed row
    } cases[] = {
        {"[00:12:34]line", "12340 12340:line|"},
        {"[00:12:34]あ[00:12:60]な[00:12:85]た[00:13:40]",
         "12340 12340:あ|12600:な|12850:た|->13400 units"},
        // A tag right after another ends the unit before it: a pause until the next.
        {"[00:01:00]a[00:02:00][00:03:00]b", "1000 1000:a|2000:|3000:b| units"},
        {"[00:01:00][00:02:00]late start", "1000 1000:|2000:late start| units"},
        {"[00:01:00]", "1000 "},
        {"[123:04:56]three-digit minutes", "7384560 7384560:three-digit minutes|"},
        // What only looks like a tag stays text.
        {"[00:01:00]a[]b[00:61:00]c[0:02:00]d", "1000 1000:a[]b[00:61:00]c[0:02:00]d|"},
        {"[00:01:00]a[00:02:0", "1000 1000:a[00:02:0|"},
        {"[]", ""},
        {"[]not yet", ""},
        {"untagged", ""},
        {"", ""},
        {" [00:01:00]blank in front", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TimedRow row;
        row.pieces.push_back({"left over", 99}); // storage is reused: nothing may carry over
        row.end = 99;
        const bool timed = readTimedRow(c.text, row);
        EXPECT_EQ(timed, !c.shape.empty());
        // When the row is not timed, nothing is asked of what the call left in it.
        if (timed) {
            EXPECT_EQ(shape(row), c.shape);
        }
    }
}

// Only the very next timed row is asked for an end. The cue at 30 has an end tag at 29 and a next
// row at 25, both too early, so it ends at 35 and not at 40. The row at 40 has no text: it makes
// no cue and takes no number, yet its start ends the cue at 25.
TEST(Export, cuesEndAtTheEndTagElseTheNextTimedRowElseFiveSecondsLater) {
    const Rows rows = {
        "[00:10:00]ends at its tag[00:11:00]",
        "[00:20:00]ends where the next begins",
        "untagged rows do not end a cue",
        "[]",
        "[00:30:00]an end tag before the start is passed over[00:29:00]",
        "[00:25:00]out of order: the earlier next start is passed over too",
        "[00:40:00]",
        "[00:50:00]last",
    };
    EXPECT_EQ(exportLyrics(ExportFormat::srt, rows, {}, {}),
              "1\n00:00:10,000 --> 00:00:11,000\nends at its tag\n\n"
              "2\n00:00:20,000 --> 00:00:30,000\nends where the next begins\n\n"
              "3\n00:00:30,000 --> 00:00:35,000\nan end tag before the start is passed over\n\n"
              "4\n00:00:25,000 --> 00:00:40,000\nout of order: the earlier next start is passed "
              "over too\n\n"
              "5\n00:00:50,000 --> 00:00:55,000\nlast\n\n");
}

// The CR and the LF each become a blank, which gives two blanks in the title. The length is cut to
// whole seconds: 7,400,999 ms is 123 minutes and 20 seconds. The artist is not known, so no field
// is written for it.
TEST(Export, theLrcHeaderNamesWhatIsKnownOfTheSongOnOneLineEach) {
    const Rows rows = {"[00:01:00]a"};
    SongInfo song;
    song.title = "Title\r\nwith a break";
    song.album = "アルバム";
    song.lengthMs = 7400999; // 123:20.999
    EXPECT_EQ(exportLyrics(ExportFormat::lrc, rows, song, "Permina 9.9"),
              "[ti:Title  with a break]\n[al:アルバム]\n[length:123:20]\n[re:Permina 9.9]\n"
              "[00:01.00]a\n");
    // With no song and no program name there is no header at all, not one of empty fields.
    EXPECT_EQ(exportLyrics(ExportFormat::lrc, rows, {}, {}), "[00:01.00]a\n");
}

// XML 1.0 has no way to write the byte 0x01, even as a character reference, so it is dropped while
// the angle brackets are escaped. The first line ends where the second starts, and the last one
// five seconds after its start, at 7.000, although the song is longer.
TEST(Export, ttmlTimesLinesWhenNoRowHasUnitTagsAndDropsWhatXmlCannotHold) {
    const Rows rows = {"[00:01:00]a\x01<b>", "[00:02:00]c"};
    SongInfo song;
    song.lengthMs = 61000;
    EXPECT_EQ(exportLyrics(ExportFormat::ttml, rows, song, {}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<tt xmlns=\"http://www.w3.org/ns/ttml\" "
              "xmlns:itunes=\"http://music.apple.com/lyric-ttml-internal\" "
              "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" itunes:timing=\"Line\">\n"
              "  <head>\n    <metadata>\n      <ttm:agent type=\"person\" xml:id=\"v1\"/>\n"
              "    </metadata>\n  </head>\n"
              "  <body dur=\"00:01:01.000\">\n    <div>\n"
              "      <p begin=\"00:00:01.000\" end=\"00:00:02.000\" itunes:key=\"L1\" "
              "ttm:agent=\"v1\">a&lt;b&gt;</p>\n"
              "      <p begin=\"00:00:02.000\" end=\"00:00:07.000\" itunes:key=\"L2\" "
              "ttm:agent=\"v1\">c</p>\n"
              "    </div>\n  </body>\n</tt>\n");
}

// The text of each event of an ASS export, in order.
std::vector<std::string> assEventTexts(const Rows& rows) {
    const std::string ass = exportLyrics(ExportFormat::ass, rows, {}, {});
    const std::string_view prefix = "Dialogue: 0,";
    std::vector<std::string> texts;
    for (std::size_t at = ass.find(prefix); at != std::string::npos; at = ass.find(prefix, at)) {
        std::size_t textBegin = at;
        // The count starts at the beginning of the event, so the comma inside the prefix is the
        // first of the nine. Later commas belong to the lyric and stay in the text.
        for (int comma = 0; comma < 9; ++comma) { // Text is the tenth field
            textBegin = ass.find(',', textBegin) + 1;
        }
        const std::size_t end = ass.find('\n', textBegin);
        texts.push_back(ass.substr(textBegin, end - textBegin));
        // The search goes on from the line's end, so lyrics that held the prefix would not be
        // taken for another event.
        at = end;
    }
    return texts;
}

// The joiner goes between a backslash and an N, n or h, which readers would take for a break or a
// hard space, and after a backslash that ends a text. Before other characters, as in C:\path, the
// backslash stays as it is. Control bytes are taken out before this is decided: in the row with
// 0x01 between the backslash and N, the two meet only once the byte is gone.
TEST(Export, assKeepsBracesAndBackslashesOfTheLyricsAsText) {
    const std::string wordJoiner = "\xE2\x81\xA0";
    const std::string open = "｛";
    const std::string close = "｝";
    const struct {
        const char* name;
        std::string row;
        std::string text; // as the event holds it
    } cases[] = {
        // Every reader shows full-width braces; "\\{" hides the text in some of them.
        {"braces are text, not an override block", "[00:01:00]{\\an8}top",
         open + "\\an8" + close + "top"},
        {"a lone brace too", "[00:01:00]a}b{c", "a" + close + "b" + open + "c"},
        {"a line break", "[00:01:00]one\\Ntwo", "one\\" + wordJoiner + "Ntwo"},
        {"a soft line break", "[00:01:00]one\\ntwo", "one\\" + wordJoiner + "ntwo"},
        {"a hard space", "[00:01:00]one\\htwo", "one\\" + wordJoiner + "htwo"},
        {"two backslashes do not escape each other", "[00:01:00]a\\\\nb",
         "a\\\\" + wordJoiner + "nb"},
        {"a backslash before a brace", "[00:01:00]\\{x\\}", "\\" + open + "x\\" + close},
        {"control bytes are left out", "[00:01:00]a\x01\x02\x1B\x0C\x7F\tb\\\x01N",
         "a\tb\\" + wordJoiner + "N"},
        {"a backslash at the end", "[00:01:00]C:\\", "C:\\" + wordJoiner},
        {"other backslashes and full-width braces stay", "[00:01:00]C:\\path ｛あ｝",
         "C:\\path ｛あ｝"},
        {"in sung units, the text of each unit; the override blocks stay",
         "[00:01:00]a\\[00:02:00]{b}[00:03:00]\\N[00:04:00]",
         "{\\k100}a\\" + wordJoiner + "{\\k100}" + open + "b" + close + "{\\k100}\\" + wordJoiner +
             "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assEventTexts({c.row}), std::vector<std::string>{c.text});
        // Only ASS reads them: an LRC line keeps the text as it is.
        if (c.row.find("[00:02:00]") == std::string::npos &&
            c.row.find('\x01') == std::string::npos) {
            // Rows with unit tags or a control byte are passed over, because LRC changes those
            // too. The first ten characters cut off are the leading tag, which LRC writes in its
            // own form.
            EXPECT_EQ(exportLyrics(ExportFormat::lrc, Rows{c.row}, {}, {}),
                      "[00:01.00]" + c.row.substr(10) + "\n");
        }
    }
}

// Rows handed out as a reader of the sheet hands them out: each one written over the last in one
// buffer.
class OneBufferRows final : public permina::core::ExportRows {
public:
    // Holds the rows by reference, so they have to outlive it. The reserved 256 bytes are more
    // than any row of the test needs, so the buffer stays where it is, and a view kept from an
    // earlier call shows the later row's text.
    explicit OneBufferRows(const Rows& rows) : rows_(rows) { buffer_.reserve(256); }
    std::size_t count() const override { return rows_.size(); }
    std::string_view row(std::size_t index) override {
        // Overwrites what the view from the last call points to; an export that needs a row later
        // has to copy it or ask again.
        buffer_.assign(rows_[index]);
        return buffer_;
    }

private:
    const Rows& rows_;
    std::string buffer_;
};

// The rows are many enough for several pieces in each format. Every part of a tag is between 10
// and 99, so no zeros need to be put in front. Seconds start over every 5000 rows and minutes
// change every 6000, so the starts sometimes run backwards as well.
TEST(Export, rowsReadOneAtATimeGiveTheWholeExportInPiecesOfAtLeastThePieceSize) {
    Rows rows;
    for (int i = 0; i < 100000; ++i) {
        const std::string tag = "[" + std::to_string(10 + i / 6000) + ":" +
                                std::to_string(10 + i / 100 % 50) + ":" +
                                std::to_string(10 + i % 90) + "]";
        // A mix of what formats treat differently: plain lines, units with braces and an end tag,
        // rows with a tag only or none, and characters that XML escapes. The unit tags of the
        // second kind lie before the row's own start.
        switch (i % 4) {
        case 0:
            rows.push_back(tag + "a line of its own " + std::to_string(i));
            break;
        case 1:
            rows.push_back(tag + "あ[00:00:50]{b}[00:00:60]" + std::to_string(i) + "[99:00:00]");
            break;
        case 2:
            rows.push_back(i % 8 == 2 ? tag : "untimed " + std::to_string(i));
            break;
        default:
            rows.push_back(tag + "<&> " + std::string(static_cast<std::size_t>(i % 70), 'x'));
        }
    }
    SongInfo song;
    song.title = "title";
    song.lengthMs = 3600000;
    for (const auto& names : permina::core::kExportFormats) {
        SCOPED_TRACE(names.name);
        const std::string whole = exportLyrics(names.format, rows, song, "Permina test");
        OneBufferRows oneAtATime(rows);
        std::string joined;
        std::vector<std::size_t> sizes;
        exportLyrics(names.format, oneAtATime, song, "Permina test", [&](std::string_view piece) {
            joined.append(piece);
            sizes.push_back(piece.size());
        });
        // Compared inside EXPECT_TRUE, so that a failure does not print both of the long texts.
        EXPECT_TRUE(joined == whole) << "the pieces differ from the whole export";
        // Ends the test when there are too few pieces: the loop below would check next to nothing,
        // and back() needs at least one.
        ASSERT_GE(sizes.size(), 3U);
        // The last piece is left out, since it holds whatever remains; it may be short but not
        // empty.
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
            EXPECT_GE(sizes[i], permina::core::kExportPiece);
        }
        EXPECT_GT(sizes.back(), 0U);
    }
}

// Rows that tell which of them cannot be timed, as a reader of the sheet does from their first
// byte, and fail the test when one of those is asked for.
class TellingRows final : public permina::core::ExportRows {
public:
    explicit TellingRows(const Rows& rows) : rows_(rows) {}
    std::size_t count() const override { return rows_.size(); }
    // A failed EXPECT does not stop the call: the row is still returned, and the test fails with
    // its index.
    std::string_view row(std::size_t index) override {
        EXPECT_TRUE(mayBeTimed(index) || mayBeRuby(index))
            << "row " << index << " was made though it cannot be timed";
        return rows_[index];
    }
    // A yes may be wrong, as for "[]not yet", and the row is then read and passed over. A no has
    // to be right, which the first byte is enough for, because a row with a blank before its tag
    // is not timed.
    bool mayBeTimed(std::size_t index) override { return rows_[index].starts_with('['); }
    // Ruby lines have no time of their own but are still needed for their readings, so they are
    // asked about separately.
    bool mayBeRuby(std::size_t index) override { return rows_[index].starts_with('@'); }

private:
    const Rows& rows_;
};

// Four rows are timed, at 1, 2, 4 and 6 seconds, and the one at 4 has no text. "[]not yet" starts
// with a bracket and so is read, though it has no time.
Rows mixedRows() {
    return {"[00:01:00]first",
            "untimed",
            "",
            "[]not yet",
            "[00:02:00]あ[00:02:50]い[00:03:00]",
            "[00:04:00]",
            " [00:05:00]blank in front",
            "[00:06:00]last"};
}

// The plain overload on the same rows gives the text to expect, so leaving rows out must not
// change a cue's end or a number in any format.
TEST(Export, rowsThatCannotBeTimedAreNotMadeAndLeaveEveryFormatAsItWas) {
    const Rows rows = mixedRows();
    SongInfo song;
    song.title = "title";
    for (const auto& names : permina::core::kExportFormats) {
        SCOPED_TRACE(names.name);
        TellingRows telling(rows);
        std::string joined;
        exportLyrics(names.format, telling, song, "Permina test",
                     [&](std::string_view piece) { joined.append(piece); });
        EXPECT_EQ(joined, exportLyrics(names.format, rows, song, "Permina test"));
    }
}

// Each timed row is a line of its tag in LRC's form and its text: without the tags inside it, or
// (enhanced) with them as word times; what only looks like a tag is text.
TEST(Export, anLrcLineIsTheRowsTagAndItsTextWithTheTagsInsideAsTheFormHasThem) {
    // A third digit of the fraction is cut off, not rounded: 02.345 becomes 02.34. Plain LRC loses
    // the end tag with the unit tags, while the enhanced form keeps it as a last word time.
    const struct {
        std::string row;
        std::string lrc;
        std::string enhanced;
    } cases[] = {
        // Enhanced: every line has a word time at its start, as strict readers ask.
        {"[00:01:00]plain", "[00:01.00]plain", "[00:01.00]<00:01.00>plain"},
        {"[00:01:00]", "[00:01.00]", "[00:01.00]<00:01.00>"},
        {"[01:02.345]three digits", "[01:02.34]three digits", "[01:02.34]<01:02.34>three digits"},
        {"[00:01:00]a[]b[00:61:00]c[0:02:00]d[00:02:0",
         "[00:01.00]a[]b[00:61:00]c[0:02:00]d[00:02:0",
         "[00:01.00]<00:01.00>a[]b[00:61:00]c[0:02:00]d[00:02:0"},
        {"[00:01:00]あ[00:02:00]い[00:03:00]", "[00:01.00]あい",
         "[00:01.00]<00:01.00>あ<00:02.00>い<00:03.00>"},
        {"[00:01:00][not a tag]a[00:02.50]b", "[00:01.00][not a tag]ab",
         "[00:01.00]<00:01.00>[not a tag]a<00:02.50>b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(exportLyrics(ExportFormat::lrc, Rows{c.row}, {}, {}), c.lrc + "\n");
        EXPECT_EQ(exportLyrics(ExportFormat::enhancedLrc, Rows{c.row}, {}, {}), c.enhanced + "\n");
    }
}

// The 58 rows do not divide evenly by 3 or 7, so the last of those ranges reaches past the end.
// Each call adds to the same string, and the result equals the whole only if the header comes
// once, with the range that starts at row 0, and ranges of untimed rows add nothing.
TEST(Export, theLrcFormsMadeInRangesOfRowsJoinToTheWholeExport) {
    Rows rows = mixedRows();
    for (int i = 0; i < 50; ++i) {
        rows.push_back("[00:" + std::to_string(10 + i) + ":00]row " + std::to_string(i));
    }
    SongInfo song;
    song.title = "title";
    song.artist = "artist";
    song.lengthMs = 61000;
    for (const ExportFormat format : {ExportFormat::lrc, ExportFormat::enhancedLrc}) {
        ASSERT_TRUE(permina::core::exportsRowByRow(format));
        const std::string whole = exportLyrics(format, rows, song, "Permina test");
        // Ranges of one row, of a few, ranges that end in untimed rows, and one past the end.
        for (const std::size_t step :
             {std::size_t{1}, std::size_t{3}, std::size_t{7}, rows.size()}) {
            SCOPED_TRACE("ranges of " + std::to_string(step));
            TellingRows telling(rows);
            std::string joined;
            for (std::size_t first = 0; first < rows.size(); first += step) {
                permina::core::exportLyricRows(format, telling, first, first + step, song,
                                               "Permina test", joined);
            }
            EXPECT_EQ(joined, whole);
        }
    }
}

// A cue may end where a later row starts, so part of the rows does not settle what these formats
// write.
TEST(Export, aFormatNotWrittenRowByRowIsMadeOnlyWhole) {
    const Rows rows = mixedRows();
    for (const ExportFormat format :
         {ExportFormat::ass, ExportFormat::srt, ExportFormat::webVtt, ExportFormat::ttml}) {
        SCOPED_TRACE(std::string(permina::core::exportExtension(format)));
        EXPECT_FALSE(permina::core::exportsRowByRow(format));
        TellingRows telling(rows);
        std::string whole;
        permina::core::exportLyricRows(format, telling, 0, rows.size(), {}, "Permina test", whole);
        EXPECT_EQ(whole, exportLyrics(format, rows, {}, "Permina test"));
        std::string part;
        // Starting at the first row is not enough, and neither, in the next check, is reaching the
        // last: the range has to be the whole sheet.
        EXPECT_THROW(permina::core::exportLyricRows(format, telling, 0, 3, {}, {}, part),
                     std::invalid_argument);
        EXPECT_THROW(permina::core::exportLyricRows(format, telling, 3, rows.size(), {}, {}, part),
                     std::invalid_argument);
    }
}

// Each unit's duration is taken between boundaries cut from the row's times, so the karaoke of
// a row timed to the millisecond ends with its event instead of drifting ahead.
TEST(Export, assUnitDurationsAddUpToTheRowsLength) {
    // In the first row the boundaries cut to hundredths are 1729, 1799, 1870, 1941, 2033 and 2104.
    // Their differences add up to 375, exactly the event's length. Rounding each duration by
    // itself would give 377, and cutting each would give 372. In the last case the end comes from
    // the five seconds after the start, so the second unit lasts 400.
    const struct {
        std::string row;
        std::string event; // the event's times and text
    } cases[] = {
        {"[00:17.292]あ[00:17.998]い[00:18.705]う[00:19.411]え[00:20.336]お[00:21.042]",
         "0:00:17.29,0:00:21.04,Default,,0,0,0,,{\\k70}あ{\\k71}い{\\k71}う{\\k92}え{\\k71}お"},
        {"[00:01.005]a[00:01.015]b[00:01.025]c[00:01.035]",
         "0:00:01.00,0:00:01.03,Default,,0,0,0,,{\\k1}a{\\k1}b{\\k1}c"},
        {"[00:01:00]a[00:02:00]b", "0:00:01.00,0:00:06.00,Default,,0,0,0,,{\\k100}a{\\k400}b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const std::string ass = exportLyrics(ExportFormat::ass, Rows{c.row}, {}, {});
        EXPECT_NE(ass.find("Dialogue: 0," + c.event + "\n"), std::string::npos) << ass;
    }
}

// "[00:09.01][00:30.00]text" is LRC's way to sing a line again: every format has it at each time,
// the cues in time order.
TEST(Export, aRowWithSeveralLeadingTagsIsTheLineAtEachOfItsTimes) {
    // The next start is looked for in time order, not in the sheet's: the verse at 12 ends at 30,
    // where the chorus comes back, and not at 33. LRC keeps both tags on one line. The enhanced
    // form writes the line twice, each with its own word time, but leaves both where the row
    // stands.
    const Rows rows = {"[00:09:01][00:30:00]chorus", "[00:12:00]verse", "[00:33:00]end[00:34:00]"};
    const struct {
        ExportFormat format;
        std::string expected;
    } cases[] = {
        {ExportFormat::lrc, "[00:09.01][00:30.00]chorus\n[00:12.00]verse\n[00:33.00]end\n"},
        {ExportFormat::enhancedLrc,
         "[00:09.01]<00:09.01>chorus\n[00:30.00]<00:30.00>chorus\n[00:12.00]<00:12.00>verse\n"
         "[00:33.00]<00:33.00>end<00:34.00>\n"},
        {ExportFormat::srt, "1\n00:00:09,010 --> 00:00:12,000\nchorus\n\n"
                            "2\n00:00:12,000 --> 00:00:30,000\nverse\n\n"
                            "3\n00:00:30,000 --> 00:00:33,000\nchorus\n\n"
                            "4\n00:00:33,000 --> 00:00:34,000\nend\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(permina::core::exportExtension(c.format)));
        EXPECT_EQ(exportLyrics(c.format, rows, {}, {}), c.expected);
    }
    // No karaoke of a pause before the line, no span outside its paragraph.
    const std::string ass = exportLyrics(ExportFormat::ass, rows, {}, {});
    // The end of the text is part of the search, so a karaoke block before "chorus" would make it
    // fail.
    EXPECT_NE(ass.find("Dialogue: 0,0:00:09.01,0:00:12.00,Default,,0,0,0,,chorus\n"),
              std::string::npos)
        << ass;
    EXPECT_NE(ass.find("Dialogue: 0,0:00:30.00,0:00:33.00,Default,,0,0,0,,chorus\n"),
              std::string::npos)
        << ass;
    // The second row has unit tags, so the whole document is timed by spans and the chorus gets
    // one for its full length. In time order its second singing is the third paragraph, hence the
    // key L3, and it ends five seconds after its start because no row follows.
    const std::string ttml =
        exportLyrics(ExportFormat::ttml, Rows{rows[0], "[00:12:00]a[00:13:00]b"}, {}, {});
    EXPECT_NE(ttml.find("<p begin=\"00:00:30.000\" end=\"00:00:35.000\" itunes:key=\"L3\" "
                        "ttm:agent=\"v1\"><span begin=\"00:00:30.000\" "
                        "end=\"00:00:35.000\">chorus</span></p>"),
              std::string::npos)
        << ttml;
    EXPECT_EQ(ttml.find("</p><span"), std::string::npos) << ttml;
}

// The fields of a loaded LRC stay in its LRC export, before the song's own; its offset stays there
// as it is and moves the times of every other format (a positive one, earlier).
TEST(Export, theFieldsOfALoadedLrcAreKeptAndItsOffsetApplied) {
    // The title of the file wins over the song's. The album, which the file does not name, comes
    // from the song and stands first. A bracketed row with an unknown name is neither a field nor
    // a lyric and is left out.
    const Rows rows = {"[ti:From the file]",
                       "[ar:Singer]",
                       "[by:Maker]",
                       "[offset:+500]",
                       "[00:10:00]a[00:11:00]b[00:12:00]",
                       "[xx:not a field]"};
    SongInfo song;
    song.title = "From the song";
    song.album = "Album";
    EXPECT_EQ(exportLyrics(ExportFormat::lrc, rows, song, {}),
              "[al:Album]\n[ti:From the file]\n[ar:Singer]\n[by:Maker]\n[offset:+500]\n"
              "[00:10.00]ab\n");
    EXPECT_EQ(exportLyrics(ExportFormat::enhancedLrc, rows, {}, {}),
              "[ti:From the file]\n[ar:Singer]\n[by:Maker]\n[offset:+500]\n"
              "[00:10.00]<00:10.00>a<00:11.00>b<00:12.00>\n");
    // The start and the end both move by 500 ms, from 10 and 12 seconds to 9.5 and 11.5, so the
    // cue keeps its length.
    EXPECT_EQ(exportLyrics(ExportFormat::srt, rows, {}, {}),
              "1\n00:00:09,500 --> 00:00:11,500\nab\n\n");
    const std::string ass = exportLyrics(ExportFormat::ass, rows, {}, {});
    EXPECT_NE(ass.find("0:00:09.50,0:00:11.50,Default,,0,0,0,,{\\k100}a{\\k100}b"),
              std::string::npos)
        << ass;
    // A negative offset moves the cue later, and one without a sign counts as positive. 20 seconds
    // off a start at 10 stops at zero instead of going below it, and an offset that is no number
    // moves nothing.
    const struct {
        std::string offset;
        std::string start; // of the SRT cue
    } offsets[] = {{"[offset:-250]", "00:00:10,250"},
                   {"[offset:300]", "00:00:09,700"},
                   {"[offset:+20000]", "00:00:00,000"},
                   {"[offset:fast]", "00:00:10,000"}};
    for (const auto& c : offsets) {
        SCOPED_TRACE(c.offset);
        EXPECT_TRUE(exportLyrics(ExportFormat::srt, Rows{c.offset, "[00:10:00]a"}, {}, {})
                        .starts_with("1\n" + c.start + " --> "));
    }
}

// Lyrics go as text their readers show: subtitle readers act on ASS codes and SRT's HTML tags,
// and control bytes (but tab) go in no format.
TEST(Export, subtitleCuesShowOverrideCodesTagsAndBackslashesAsText) {
    // SRT gets a joiner after "<" only before a letter or a slash, where a tag could begin, so
    // "1<2" stays as it is; WebVTT escapes each of them instead. A brace gets one only before a
    // backslash, so "{x}" is unchanged.
    const std::string wj = "\xE2\x81\xA0";
    const struct {
        std::string text;
        std::string srt;
        std::string vtt;
    } cases[] = {
        {"{\\pos(10,10)}a", "{" + wj + "\\pos(10,10)}a", "{" + wj + "\\pos(10,10)}a"},
        {"one\\Ntwo\\nthree\\hfour", "one\\" + wj + "Ntwo\\" + wj + "nthree\\" + wj + "hfour",
         "one\\" + wj + "Ntwo\\" + wj + "nthree\\" + wj + "hfour"},
        {"<i>it</i> a<b 1<2", "<" + wj + "i>it<" + wj + "/i> a<" + wj + "b 1<2",
         "&lt;i&gt;it&lt;/i&gt; a&lt;b 1&lt;2"},
        {"a\x01\x02\x1B\x0C\x7F\tb {x} \\ c", "a\tb {x} \\ c", "a\tb {x} \\ c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Rows rows = {"[00:01:00]" + c.text};
        EXPECT_EQ(exportLyrics(ExportFormat::srt, rows, {}, {}),
                  "1\n00:00:01,000 --> 00:00:06,000\n" + c.srt + "\n\n");
        EXPECT_EQ(exportLyrics(ExportFormat::webVtt, rows, {}, {}),
                  "WEBVTT\n\n00:00:01.000 --> 00:00:06.000\n" + c.vtt + "\n\n");
    }
    // The literal is split after 0x01 because the b that follows would be read as a further hex
    // digit. Control bytes stand in a header field, inside a line and right before a unit tag, and
    // go from all three places.
    const Rows controls = {"[ti:t\x1B]",
                           "[00:01:00]a\x01"
                           "b\tc\x7F",
                           "[00:02:00]d\x0C[00:03:00]e"};
    EXPECT_EQ(exportLyrics(ExportFormat::lrc, controls, {}, {}),
              "[ti:t]\n[00:01.00]ab\tc\n[00:02.00]de\n");
    EXPECT_EQ(exportLyrics(ExportFormat::enhancedLrc, controls, {}, {}),
              "[ti:t]\n[00:01.00]<00:01.00>ab\tc\n[00:02.00]<00:02.00>d<00:03.00>e\n");
}

// An empty tag gives no time even with text after it. WebVTT still has its first line, without
// which the file would not be valid.
TEST(Export, aSheetWithoutTimedRowsGivesOnlyTheFramesOfEachFormat) {
    const Rows rows = {"untagged", "[]", "[]later"};
    EXPECT_EQ(exportLyrics(ExportFormat::lrc, rows, {}, {}), "");
    EXPECT_EQ(exportLyrics(ExportFormat::srt, rows, {}, {}), "");
    EXPECT_EQ(exportLyrics(ExportFormat::webVtt, rows, {}, {}), "WEBVTT\n\n");
}

// Names are matched with their case, so "LRC" is not known. Two formats share the extension lrc,
// so the extension alone does not tell which form a file has.
TEST(Export, formatsAreKnownByTheirCommandLineNames) {
    const struct {
        const char* name;
        std::optional<ExportFormat> format;
        const char* extension;
    } cases[] = {
        {"lrc", ExportFormat::lrc, "lrc"},
        {"elrc", ExportFormat::enhancedLrc, "lrc"},
        {"ass", ExportFormat::ass, "ass"},
        {"srt", ExportFormat::srt, "srt"},
        {"vtt", ExportFormat::webVtt, "vtt"},
        {"ttml", ExportFormat::ttml, "ttml"},
        {"LRC", std::nullopt, ""},
        {"txt", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(permina::core::exportFormatNamed(c.name), c.format);
        if (c.format) {
            EXPECT_EQ(permina::core::exportExtension(*c.format), c.extension);
        }
    }
}

} // namespace

namespace {

// Exported to LRC and loaded again, every timed row's tag reads back to the time it had: the
// program's own tags, LRC's, three-digit minutes, rows with unit tags and an end tag.
TEST(Export, anLrcExportLoadedAgainGivesEveryTagItsTime) {
    // Five of the seven rows are timed. Only leading tags are compared, since plain LRC drops the
    // unit tags and the end tag.
    const Rows rows = {
        "[00:01:00]first", "[00:02.50]already LRC", "[00:03:25]あ[00:03:50]な[00:04:00]",
        "plain, untimed",  "[]not yet timed",       "[123:04:56]late",
        "[00:05:00]",
    };
    std::vector<std::int32_t> times;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (const auto tag = permina::core::leadingTag(rows[row], 1)) {
            times.push_back(tag->milliseconds);
        }
    }
    // Makes sure the times were found at all; two empty lists would otherwise compare as equal
    // below.
    ASSERT_EQ(times.size(), 5U);

    const std::string lrc = exportLyrics(ExportFormat::lrc, rows, SongInfo{}, "Permina test");
    const permina::core::Sheet loaded = permina::core::Sheet::fromBytes(lrc);
    std::vector<std::int32_t> readBack;
    for (std::size_t row = 0; row < loaded.count(); ++row) {
        if (const auto tag = permina::core::leadingTag(loaded.row(row), row)) {
            readBack.push_back(tag->milliseconds);
            // The rows' colon before the hundredths has become LRC's dot, also for the row with
            // three-digit minutes.
            EXPECT_EQ(tag->form, permina::core::TagForm::LrcHundredths) << loaded.row(row);
        }
    }
    EXPECT_EQ(readBack, times) << lrc;
}

} // namespace

namespace {

// Readings go into TTML as ruby containers, timed a run of the reading at a time from the
// reading's own tags; the other formats keep the parent text only, and a ruby line is no lyric.
TEST(Export, ttmlWritesEachReadingAsRubySpansAndTheOthersTheParentText) {
    // The times inside a reading count from the start of its parent text: 0.40 and 0.70 after
    // 1.000 give 1.400 and 1.700. The first part starts with the parent and the last one ends with
    // it, at 2.000.
    const Rows rows = {"[00:01:00]夜空[00:02:00]へ[00:02:50]", "",
                       "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:70]ら"};
    const std::string ttml = exportLyrics(ExportFormat::ttml, rows, {}, {});
    // The ruby attributes use this prefix, so it has to be declared; the export of rows without
    // readings does not have it.
    EXPECT_NE(ttml.find("xmlns:tts=\"http://www.w3.org/ns/ttml#styling\""), std::string::npos);
    EXPECT_NE(
        ttml.find("<p begin=\"00:00:01.000\" end=\"00:00:02.500\" itunes:key=\"L1\" "
                  "ttm:agent=\"v1\"><span begin=\"00:00:01.000\" end=\"00:00:02.000\">"
                  "<span tts:ruby=\"container\"><span tts:ruby=\"base\">夜空</span>"
                  "<span tts:ruby=\"textContainer\">"
                  "<span tts:ruby=\"text\" begin=\"00:00:01.000\" end=\"00:00:01.400\">よ</span>"
                  "<span tts:ruby=\"text\" begin=\"00:00:01.400\" end=\"00:00:01.700\">ぞ</span>"
                  "<span tts:ruby=\"text\" begin=\"00:00:01.700\" end=\"00:00:02.000\">ら</span>"
                  "</span></span></span>"
                  "<span begin=\"00:00:02.000\" end=\"00:00:02.500\">へ</span></p>\n"),
        std::string::npos)
        << ttml;
    EXPECT_EQ(ttml.find("@Ruby"), std::string::npos);
    for (const ExportFormat format :
         {ExportFormat::lrc, ExportFormat::enhancedLrc, ExportFormat::srt, ExportFormat::webVtt}) {
        const std::string text = exportLyrics(format, rows, {}, {});
        EXPECT_NE(text.find("夜空"), std::string::npos);
        // よ occurs only in the reading, so finding it would mean the reading had got into the
        // lyric.
        EXPECT_EQ(text.find("よ"), std::string::npos);
        EXPECT_EQ(text.find("@Ruby"), std::string::npos);
    }
}

} // namespace
