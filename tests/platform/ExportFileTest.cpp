// Lyric files exported as the formats players read: a Shift-JIS and a UTF-8 file of the same
// sheet give the same bytes, checked against files written by hand.
#include "platform/ExportFile.h"
#include "platform/Failure.h"
#include "platform/RowText.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

using namespace permina::platform;
using permina::core::ExportFormat;
using permina::core::Sheet;
using permina::testing::failureOf;

namespace {

const QString kData = QStringLiteral(PERMINA_TEST_DATA "/export/");

std::string dataFile(const QString& name) {
    QFile file(kData + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll().toStdString();
}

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
    for (const char* sheet : {"sheet-sjis.txt", "sheet-utf8.txt"}) {
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(sheet) + " -> " + f.expected);
            const std::string bytes =
                exportLyricFile(kData + QLatin1String(sheet), f.format, {}, "Permina 1.000");
            EXPECT_EQ(bytes, dataFile(QLatin1String(f.expected)));
        }
    }
}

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
        const Utf8Rows decoded(Sheet::fromBytes(c.bytes), c.utf8);
        EXPECT_EQ(std::vector<std::string>(decoded.rows().begin(), decoded.rows().end()), c.rows);
    }
}

// Rows of known characters are turned into UTF-8 by a table, the rest by the decoder: both
// must give what the list shows, for every byte and pair of bytes, alone and between others.
TEST(RowDecoder, everyShiftJisByteAndPairComesOutAsTheListShowsIt) {
    const RowDecoder decoder;
    for (int lead = 0; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            for (const std::string& row :
                 {std::string{static_cast<char>(lead), static_cast<char>(trail)},
                  "a" + std::string{static_cast<char>(lead), static_cast<char>(trail)} +
                      "\x82\xa0"}) {
                const QByteArray shown =
                    decoder
                        .text(QByteArrayView(row.data(), static_cast<qsizetype>(row.size())), false)
                        .toUtf8();
                ASSERT_EQ(decoder.utf8(row, false), shown.toStdString())
                    << "bytes " << std::hex << lead << " " << trail;
            }
        }
    }
}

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

TEST(ExportFile, aFileThatCannotBeReadFailsAsALoadDoes) {
    const QString missing = kData + QStringLiteral("missing.txt");
    EXPECT_EQ(failureOf([&] { exportLyricFile(missing, ExportFormat::lrc, {}, {}); }),
              texts::cannotOpenFile(missing));
}

} // namespace
