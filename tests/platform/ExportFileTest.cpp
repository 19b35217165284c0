// Lyric files exported as the formats players read: a Shift-JIS and a UTF-8 file of the same
// sheet give the same bytes, checked against files written by hand.
#include "platform/ExportFile.h"
#include "core/TextGuess.h"
#include "platform/Failure.h"
#include "platform/RowText.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sched.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

using namespace permina::platform;
using permina::core::ExportFormat;
using permina::core::Sheet;
using permina::testing::failureOf;
using permina::testing::readBytes;
using permina::testing::TempFolder;

namespace {

// The slash at its end lets a file name be appended directly.
const QString kData = QStringLiteral(PERMINA_TEST_DATA "/export/");

// Reads the file without text mode, so the row ends stay as they are and the comparison is byte
// for byte. A file that cannot be opened fails the check, but the test goes on with an empty
// string.
std::string dataFile(const QString& name) {
    QFile file(kData + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll().toStdString();
}

// The formats the large-export test goes through. The placed karaoke ASS that the dialog also
// offers is not among them.
constexpr ExportFormat kFormats[] = {ExportFormat::lrc,    ExportFormat::enhancedLrc,
                                     ExportFormat::ass,    ExportFormat::srt,
                                     ExportFormat::webVtt, ExportFormat::ttml};

TEST(ExportFile, eachFormatOfTheShiftJisAndTheUtf8SheetMatchesItsHandWrittenFile) {
    const struct {
        ExportFormat format;
        const char* expected;
    } formats[] = {
        {ExportFormat::lrc, "expected.lrc"},
        {ExportFormat::enhancedLrc, "expected-enhanced.lrc"},
        {ExportFormat::ass, "expected.ass"},
        {ExportFormat::srt, "expected.srt"},
        {ExportFormat::webVtt, "expected.vtt"},
        {ExportFormat::ttml, "expected.ttml"},
    };
    const TempFolder folder;
    for (const char* sheet : {"sheet-sjis.txt", "sheet-utf8.txt"}) {
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(sheet) + " -> " + f.expected);
            // One target for all the cases, each overwriting the last. Neighbouring cases differ
            // in format, so an export that wrote nothing would leave another format's bytes behind
            // and be noticed. The name has no extension: the format comes from the argument alone.
            const QString target = folder.path(QStringLiteral("export"));
            // No encoding is passed here, unlike in the calls of writeExport below: it has to be
            // found from the sheet's own bytes.
            exportLyricFile(kData + QLatin1String(sheet), target, f.format, {}, "Permina 1.000");
            EXPECT_EQ(readBytes(target), dataFile(QLatin1String(f.expected)));
        }
    }
}

// A broken sequence becomes U+FFFD, the bytes ef bf bd, and how many of them counts. In Shift-JIS
// the stray 80 gives one, and so does the lead byte 82 cut off by the end of the sheet. In UTF-8
// the unfinished e3 81 gives two, one for each byte.
TEST(ExportFile, rowsAreDecodedAsTheListShowsThem) {
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
        std::vector<std::string> rows;
    } cases[] = {
        {"Shift-JIS, with the backslash and the control bytes ICU would swap",
         "[00:01:00]\x82\xa0\\\x1a\x7f\r\n",
         false,
         {"[00:01:00]あ\\\x1a\x7f"}},
        {"Shift-JIS: a byte that is no character and a cut-off lead byte",
         "[00:01:00]\x80\r\n[00:02:00]\x82",
         false,
         {"[00:01:00]\xef\xbf\xbd", "[00:02:00]\xef\xbf\xbd"}},
        {"UTF-8: the byte-order mark is no text",
         "\xef\xbb\xbf[00:01:00]あ\r\n",
         true,
         {"[00:01:00]あ"}},
        {"UTF-8 with a broken row further on",
         "[00:01:00]あ\r\n[00:02:00]\xe3\x81\r\n",
         true,
         {"[00:01:00]あ", "[00:02:00]\xef\xbf\xbd\xef\xbf\xbd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sheet sheet = Sheet::fromBytes(c.bytes);
        // The encoding is given, not guessed, so a case this short cannot be taken for the other
        // encoding.
        SheetRows rows(
            sheet, (c.utf8 ? permina::core::Encoding::Utf8 : permina::core::Encoding::ShiftJis));
        std::vector<std::string> decoded;
        decoded.reserve(rows.count());
        for (std::size_t index = 0; index < rows.count(); ++index) {
            // Each row is put into a string of its own, so the comparison does not depend on how
            // long the result of row() stays good.
            decoded.emplace_back(rows.row(index));
        }
        EXPECT_EQ(decoded, c.rows);
    }
}

// Shift-JIS rows whose export takes several pieces, some with unit tags, and the same rows in
// UTF-8.
struct LargeSheet {
    // The rows as a file holds them, each ended by CR LF.
    std::string bytes;
    // The same rows in the same order, without row ends, as exportLyrics takes them.
    std::vector<std::string> utf8Rows;
};

// Row i starts at i tenths of a second, and both encodings get the same tags. Row 5 is
// "[00:00:50]あい 5[00:00:55]う[00:00:58]": its unit tags, 5 and 8 hundredths on, stay before row 6
// at 00:00:60. The last row, 99999, starts at 999990 hundredths, which is [166:39:90], so the
// minutes also reach three digits.
LargeSheet largeSheet() {
    LargeSheet sheet;
    for (int i = 0; i < 100000; ++i) {
        const auto tag = [](int centiseconds) {
            std::array<char, 24> text{};
            std::snprintf(text.data(), text.size(), "[%02d:%02d:%02d]", centiseconds / 6000,
                          centiseconds / 100 % 60, centiseconds % 100);
            return std::string(text.data());
        };
        std::string sjis = tag(i * 10) + "\x82\xa0\x82\xa2 " + std::to_string(i);
        std::string utf8 = tag(i * 10) + "あい " + std::to_string(i);
        if (i % 5 == 0) {
            sjis += tag(i * 10 + 5) + "\x82\xa4" + tag(i * 10 + 8);
            utf8 += tag(i * 10 + 5) + "う" + tag(i * 10 + 8);
        }
        sheet.bytes += sjis + "\r\n";
        sheet.utf8Rows.push_back(std::move(utf8));
    }
    return sheet;
}

TEST(ExportFile, aLargeExportWrittenAsItIsMadeHoldsTheWholeExport) {
    const LargeSheet large = largeSheet();
    const Sheet sheet = Sheet::fromBytes(large.bytes);
    const TempFolder folder;
    const QString target = folder.path(QStringLiteral("lyrics.out"));
    for (const ExportFormat format : kFormats) {
        SCOPED_TRACE(std::string(permina::core::exportExtension(format)));
        // The reference is made in memory in one call, from rows that are already UTF-8. The file
        // must match it although its rows are decoded from Shift-JIS.
        const std::string whole =
            permina::core::exportLyrics(format, large.utf8Rows, {}, "Permina 1.000");
        // Guards the test itself: an export of two pieces or less would hardly try the joins
        // between pieces. It is fatal, as the comparisons below would then prove little.
        ASSERT_GT(whole.size(), 2 * permina::core::kExportPiece);
        const FileStamp stamp = writeExport(target, sheet, permina::core::Encoding::ShiftJis,
                                            format, {}, "Permina 1.000");
        const std::string written = readBytes(target);
        EXPECT_EQ(written.size(), whole.size());
        // Compared inside EXPECT_TRUE, so that a failure prints the short message and not both
        // exports in full. The sizes, checked first, tell whether something is lost or doubled.
        EXPECT_TRUE(written == whole) << "the file differs from the whole export";
        // The stamp returned must tell the size of the finished file, not that of its last piece.
        EXPECT_EQ(stamp.size, whole.size());
    }
}

// Made in parts on several threads and written in order: the song's header once, at the top,
// untimed rows left out wherever a part begins or ends, the byte-order mark of a UTF-8 file no
// text, and a last part shorter than the others.
TEST(ExportFile, anLrcExportMadeInPartsIsTheWholeExportInOrder) {
    std::string sjis;
    // Only the sheet's bytes get the byte-order mark; the reference rows below go without it.
    std::string utf8 = std::string(permina::core::kUtf8ByteOrderMark);
    std::vector<std::string> rows;
    // Minutes run from 10 to 16 and seconds from 10 to 59, so each tag has the same width. A
    // hundred rows in a row share a time, and row 5000 is back at 10:10 after row 4999 at 10:59:
    // the times do not simply rise.
    const auto tag = [](int i, int hundredths) {
        std::array<char, 24> text{};
        std::snprintf(text.data(), text.size(), "[%02d:%02d:%02d]", 10 + i / 6000,
                      10 + i / 100 % 50, hundredths);
        return std::string(text.data());
    };
    // One row more than 40000, so that parts of a round number of rows leave a short one at the
    // end.
    for (int i = 0; i < 40001; ++i) {
        std::string row = tag(i, 0);
        std::string sjisRow = row;
        // Three kinds of row are mixed. Row 0 has a second tag between two characters, row 1 is a
        // tag with no text, and row 3 is untimed: this test comes first, so a row that also
        // divides by 3 loses its tags. A step of 7 shares no factor with a round part size, so the
        // untimed rows fall at shifting places around the parts' borders.
        if (i % 7 == 3) {
            row = "untimed " + std::to_string(i);
            sjisRow = row;
        } else if (i % 3 == 0) {
            row.append("\xe6\xad\x8c").append(tag(i, 50)).append("\xe8\xa9\x9e");
            sjisRow.append("\x89\xcc").append(tag(i, 50)).append("\x8e\x8c");
        }
        sjis.append(sjisRow).append("\r\n");
        utf8.append(row).append("\r\n");
        rows.push_back(std::move(row));
    }
    permina::core::SongInfo song;
    song.title = "title";
    // An hour, well past the last row's time, which is under 17 minutes.
    song.lengthMs = 3600000;
    const TempFolder folder;
    const QString target = folder.path(QStringLiteral("lyrics.lrc"));
    for (const ExportFormat format : {ExportFormat::lrc, ExportFormat::enhancedLrc}) {
        // Made once for each format: both encodings of the sheet must give these same bytes.
        const std::string whole = permina::core::exportLyrics(format, rows, song, "Permina 1.000");
        for (const bool isUtf8 : {false, true}) {
            SCOPED_TRACE(std::string(isUtf8 ? "UTF-8 " : "Shift-JIS ") +
                         (format == ExportFormat::lrc ? "LRC" : "enhanced LRC"));
            const Sheet sheet = Sheet::fromBytes(isUtf8 ? utf8 : sjis);
            writeExport(
                target, sheet,
                (isUtf8 ? permina::core::Encoding::Utf8 : permina::core::Encoding::ShiftJis),
                format, song, "Permina 1.000");
            EXPECT_TRUE(readBytes(target) == whole) << "the file differs from the whole export";
        }
    }
}

// Pins the calling thread, and the threads it starts, to one core while it lives: the export's
// workers then keep losing their core halfway through a part, and the writing makes parts that a
// worker holds, beside it.
class OnOneCore {
public:
    OnOneCore() {
        // The old mask is saved before anything is changed; 0 means the calling thread.
        pinned_ = ::sched_getaffinity(0, sizeof(saved_), &saved_) == 0;
        if (pinned_) {
            cpu_set_t one;
            CPU_ZERO(&one);
            // Takes the lowest core the thread is already allowed. Core 0 need not be among them,
            // in a container for example, and asking for a forbidden core alone would fail.
            for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &saved_)) {
                    CPU_SET(cpu, &one);
                    break;
                }
            }
            // True only if both calls succeeded, so the destructor never sets a mask that was not
            // read.
            pinned_ = ::sched_setaffinity(0, sizeof(one), &one) == 0;
        }
    }
    ~OnOneCore() {
        if (pinned_) {
            ::sched_setaffinity(0, sizeof(saved_), &saved_);
        }
    }
    // Not copied, since each copy would put the old mask back when it ends, the first while
    // another still counts on the pin.
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;
    bool pinned() const { return pinned_; }

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

TEST(ExportFile, anLrcExportMadeInPartsOnAMachineWithoutCoresToSpareIsTheWholeExport) {
    const LargeSheet large = largeSheet();
    const Sheet sheet = Sheet::fromBytes(large.bytes);
    const TempFolder folder;
    const QString target = folder.path(QStringLiteral("lyrics.lrc"));
    // Made after the large sheet, so only the exports run on the one core. It lasts to the end of
    // the test and gives the cores back even if the assertion below ends it early.
    const OnOneCore oneCore;
    ASSERT_TRUE(oneCore.pinned());
    for (const ExportFormat format : {ExportFormat::lrc, ExportFormat::enhancedLrc}) {
        const std::string whole =
            permina::core::exportLyrics(format, large.utf8Rows, {}, "Permina 1.000");
        // How the threads take turns differs from run to run, so a single run could miss a bad
        // order.
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(std::string(format == ExportFormat::lrc ? "LRC" : "enhanced LRC") +
                         ", run " + std::to_string(run));
            const FileStamp stamp = writeExport(target, sheet, permina::core::Encoding::ShiftJis,
                                                format, {}, "Permina 1.000");
            EXPECT_TRUE(readBytes(target) == whole) << "the file differs from the whole export";
            EXPECT_EQ(stamp.size, whole.size());
        }
    }
}

// The answer may err only one way: "[]" is told as timeable though it holds no time, but a row
// told as not timeable must really be so. In the row 83 5b the bracket's byte is the second half
// of a character, so only the first byte decides. The CR LF at the end starts no further row: five
// row ends, five answers.
TEST(SheetRows, aRowThatDoesNotBeginWithABracketCannotBeTimed) {
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
        std::vector<bool> mayBeTimed;
    } cases[] = {
        {"Shift-JIS: a bracket, a lead byte, an empty row, a tag-like trail byte",
         "[00:01:00]\r\n\x82\xa0[00:01:00]\r\n\r\n\x83[\r\n[]\r\n",
         false,
         {true, false, false, false, true}},
        {"UTF-8: the byte-order mark is no text, but only on the first row",
         "\xef\xbb\xbf[00:01:00]\r\n\xef\xbb\xbf[00:02:00]\r\n x\r\n",
         true,
         {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sheet sheet = Sheet::fromBytes(c.bytes);
        SheetRows rows(
            sheet, (c.utf8 ? permina::core::Encoding::Utf8 : permina::core::Encoding::ShiftJis));
        std::vector<bool> told;
        for (std::size_t index = 0; index < rows.count(); ++index) {
            told.push_back(rows.mayBeTimed(index));
            // Never a row that cannot be timed whose text would begin with a bracket.
            if (!told.back()) {
                // Checks the answer against the decoded text, where the first row's byte-order
                // mark is gone and a character's second byte no longer looks like a bracket.
                EXPECT_FALSE(rows.row(index).starts_with('[')) << "row " << index;
            }
        }
        EXPECT_EQ(told, c.mayBeTimed);
    }
}

TEST(ExportFile, anExportCutOffByAFullDiskLeavesTheOldFileAndNothingElse) {
    const LargeSheet large = largeSheet();
    const Sheet sheet = Sheet::fromBytes(large.bytes);
    const TempFolder folder;
    const QString target = folder.write(QStringLiteral("lyrics.lrc"), "the old export\n");
    {
        // One piece and 1000 bytes: the limit falls inside the export, which the large-export test
        // shows to be over two pieces for this same sheet. The failure thus comes after much has
        // been written, not at the first byte. The block ends the limit before the folder is
        // looked at.
        const permina::testing::DiskFullAfter full(permina::core::kExportPiece + 1000);
        EXPECT_EQ(failureOf([&] {
                      writeExport(target, sheet, permina::core::Encoding::ShiftJis,
                                  ExportFormat::lrc, {}, "Permina 1.000");
                  }),
                  permina::texts::streamWriteError());
    }
    EXPECT_EQ(readBytes(target), "the old export\n");
    // Hidden and system entries are asked for too, as a plain listing would not show a temporary
    // file whose name begins with a dot.
    EXPECT_EQ(QDir(folder.path({})).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"lyrics.lrc"});
}

// Rows of known characters are turned into UTF-8 by a table, the rest by the decoder: both
// must give what the list shows, for every byte and pair of bytes, alone and between others.
TEST(RowDecoder, everyShiftJisByteAndPairComesOutAsTheListShowsIt) {
    const RowDecoder decoder;
    // All 65536 pairs, each tried in two rows. Single bytes are covered as well, since many pairs
    // are just two characters of one byte each.
    for (int lead = 0; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            // The braces make a string of these two bytes, zero bytes included; parentheses would
            // mean a count and a character. In the longer row a pair can also swallow what
            // follows: after 41 81, the 81 takes the 82 as its second byte and leaves a0 alone.
            for (const std::string& row :
                 {std::string{static_cast<char>(lead), static_cast<char>(trail)},
                  "a" + std::string{static_cast<char>(lead), static_cast<char>(trail)} +
                      "\x82\xa0"}) {
                // text() is the reference, the row as the list shows it. The length is passed
                // because a zero byte may stand in the row and must not end it.
                const QByteArray shown =
                    decoder
                        .text(QByteArrayView(row.data(), static_cast<qsizetype>(row.size())),
                              permina::core::Encoding::ShiftJis)
                        .toUtf8();
                // Fatal, so a broken table stops at its first wrong pair, given in hex, instead of
                // reporting thousands.
                ASSERT_EQ(decoder.utf8(row, permina::core::Encoding::ShiftJis), shown.toStdString())
                    << "bytes " << std::hex << lead << " " << trail;
            }
        }
    }
}

// Only the last extension is replaced, so "song.v2.txt" keeps its ".v2", and a name without one
// gets it appended. An empty folder means beside the lyrics, a relative path stays relative, and a
// slash at the folder's end is not doubled. Both LRC formats give ".lrc", so they share one path
// for the same lyrics.
TEST(ExportFile, goesBesideTheLyricsOrIntoTheFolderGivenWithTheFormatsExtension) {
    const struct {
        QString path;
        ExportFormat format;
        QString folder;
        QString expected;
    } cases[] = {
        {"/a/歌詞.txt", ExportFormat::lrc, {}, "/a/歌詞.lrc"},
        {"/a/song.v2.txt", ExportFormat::enhancedLrc, {}, "/a/song.v2.lrc"},
        {"/a/lyrics", ExportFormat::ttml, {}, "/a/lyrics.ttml"},
        {"/a/lyrics.txt", ExportFormat::webVtt, "/out", "/out/lyrics.vtt"},
        {"/a/lyrics.txt", ExportFormat::ass, "/out/", "/out/lyrics.ass"},
        {"lyrics.txt", ExportFormat::srt, {}, "lyrics.srt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(exportPath(c.path, c.format, c.folder), c.expected);
    }
}

// The save dialog offers the registry's formats in its order, one filter each, as it always has:
// the filter index kept between runs still picks the same format.
TEST(ExportFile, theDialogsFiltersAreTheRegistrysFormatsInOrder) {
    // Each filter is a name and a pattern. Two formats share *.lrc and two share *.ass, so the
    // extension cannot tell them apart and the place in this list must. A format put anywhere but
    // at the end would shift those after it.
    EXPECT_EQ(exportFilter(),
              QStringLiteral("LRC (*.lrc)|*.lrc|拡張 LRC・単語ごとの時刻 (*.lrc)|*.lrc|"
                             "ASS 字幕 (*.ass)|*.ass|SRT 字幕 (*.srt)|*.srt|"
                             "WebVTT 字幕 (*.vtt)|*.vtt|TTML (*.ttml)|*.ttml|"
                             "ASS カラオケ字幕・配置とルビ付き (*.ass)|*.ass"));
}

TEST(ExportFile, aFileThatCannotBeReadFailsAsALoadDoesAndWritesNothing) {
    const TempFolder folder;
    const QString missing = kData + QStringLiteral("missing.txt");
    const QString target = folder.path(QStringLiteral("missing.lrc"));
    // The message names the lyrics that could not be read, not the target.
    EXPECT_EQ(failureOf([&] { exportLyricFile(missing, target, ExportFormat::lrc, {}, {}); }),
              permina::texts::cannotOpenFile(missing));
    // Neither the target nor a hidden temporary file may have been made.
    EXPECT_TRUE(QDir(folder.path({})).isEmpty(QDir::Files | QDir::Hidden | QDir::System));
}

} // namespace
