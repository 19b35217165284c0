// A UTF-8 lyric file with a few byte sequences that are not UTF-8: shown and exported as UTF-8,
// with replacement characters for those bytes, saved byte for byte, and the rows counted.
#include "BatchExport.h"
#include "CommandLine.h"
#include "FormFixture.h"
#include "Messages.h"
#include "Startup.h"

namespace {

using permina::app::BatchExport;
using permina::app::exportFiles;
using permina::app::InitialiseApplication;
using permina::app::readCommandLine;

using permina::testing::FormFixture;
using namespace std::string_literals;

// UTF-8 has no place for surrogates, so none of the three bytes is valid and each one yields a
// replacement character of its own.
const std::string kDamaged = "[]歌詞です\xed\xa0\x80\r\n[]二行目\r\n"s; // a lone surrogate

class BytesNotText : public FormFixture {};

TEST_F(BytesNotText, areShownAsReplacementCharactersTheStatusCountsTheirRowsAndSavesKeepThem) {
    const QString path = folder.write("song.txt", kDamaged);
    answerDialog(path);
    click(form->load);
    // Counts rows, not bytes: three bad bytes in one row make 1.
    EXPECT_EQ(status(), path + texts::kLoadedSuffix + texts::rowsNotText(1));
    const auto& list = form->lylic->Items();
    EXPECT_EQ(list.data(list.index(0), Qt::DisplayRole).toString(),
              QStringLiteral("[]歌詞です\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(list.data(list.index(1), Qt::DisplayRole).toString(), QStringLiteral("[]二行目"));

    // The clock starts at 1000, not 0, so the stamp below must be counted from the start: 2000 -
    // 1000 gives [00:01:00].
    ticks.set(1000);
    click(form->start);
    ticks.advance(1000);
    form->lylic->setFocus();
    QTest::keyClick(form->lylic, Qt::Key_Return);
    click(form->save);
    // Only the time in the first row has changed; the bad bytes return as they were read, not as
    // the characters shown.
    EXPECT_EQ(folder.read("song.txt"), "[00:01:00]歌詞です\xed\xa0\x80\r\n[]二行目\r\n"s);
}

TEST(BytesNotTextOnTheCommandLine, areExportedAsReplacementCharactersAndCounted) {
    InitialiseApplication();
    permina::testing::TempFolder folder;
    const QString path = folder.write("song.txt", "[00:01:00]歌詞です\xed\xa0\x80\r\n"s);
    const BatchExport batch = exportFiles(readCommandLine({"permina", "--export", "lrc", path}));
    // Bad bytes are reported in `errors` but do not make the export fail.
    EXPECT_EQ(batch.exitCode, 0);
    // EF BF BD is U+FFFD in UTF-8, here once for each bad byte.
    EXPECT_EQ(folder.read("song.lrc"),
              "[re:Permina 1.000]\n[00:01.00]歌詞です\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\n");
    EXPECT_EQ(batch.errors, "permina: " + path + texts::rowsNotText(1) + '\n');
}

} // namespace
