// Files of the other timed formats opened in the window: each becomes a new sheet that is never
// written over the file it came from.
#include "FormFixture.h"
#include "Messages.h"
#include "core/ShiftJisText.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>

#include <string>

using permina::testing::FormFixture;
using permina::testing::readBytes;

namespace {

using Rows = std::vector<std::string>;

// As the failure box shows them, with the closing ".".
QString shown(const QString& message) {
    return message + '.';
}

// Every row gets CRLF, the last one too, so {"a", "b"} gives "a\r\nb\r\n" and no rows give an
// empty string. The saved file is compared with this byte for byte.
std::string joined(const Rows& rows) {
    std::string bytes;
    for (const std::string& row : rows) {
        bytes += row + "\r\n";
    }
    return bytes;
}

// Ends after the Format line, so a test appends its Dialogue lines directly, with their fields in
// the order given here. It has to stay above kFormats: both are initialised at run time in order
// of definition, and the ASS case there is built from it.
const std::string kAssHead = "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                             "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                             "Effect, Text\n";

struct FormatCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // The name the bytes are written under. Its part before the last dot also gives the name that
    // the first save proposes.
    const char* file;
    std::string bytes;
    const char* format; // as the status line names it
    // The rows expected after the conversion; joined with CRLF they are also the bytes expected in
    // the saved file.
    Rows rows;
};

// Times are worked out per format. In "lrc" the line with two tags becomes two rows, sorted among
// the others by time; [00:30] gains its hundredths, and the offset stays a row without shifting
// any tag. In "ass" \k50 is 50 hundredths, so 字 starts at 1.00 + 0.50 = 1.50, while the closing
// tag is the Dialogue's End, 3.00, and not the sum of the \k lengths. In "ttml" the x-bg span
// becomes a bracketed row of its own from 2.5 s. Ruby readings turn into @Ruby rows before the
// lyrics.
const FormatCase kFormats[] = {
    {"lrc",
     "song.lrc",
     "[ti:歌]\n[offset:+500]\n[00:20.00]あと\n[00:09.01][00:30]くりかえし\n",
     "LRC",
     {"[ti:歌]", "[offset:+500]", "[00:09.01]くりかえし", "[00:20.00]あと",
      "[00:30.00]くりかえし"}},
    {"enhancedLrc",
     "song.lrc",
     "[00:01.00]<00:01.00>さ<00:01.50>く<00:02.25>ら\n",
     "LRC",
     {"[00:01.00]さ[00:01.50]く[00:02.25]ら"}},
    {"ass",
     "song.ass",
     kAssHead + "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\k50}漢|かん{\\k50}字\n",
     "ASS 字幕",
     {"@Ruby1=漢,かん", "[00:01.00]漢[00:01.50]字[00:03.00]"}},
    {"srt",
     "song.srt",
     "1\n00:00:01,000 --> 00:00:02,500\nはじめ\n\n2\n00:00:03,000 --> "
     "00:00:04,000\nつぎ\n",
     "SRT 字幕",
     {"[00:01.000]はじめ[00:02.500]", "[00:03.000]つぎ[00:04.000]"}},
    {"webVtt",
     "song.vtt",
     "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nあ<00:00:01.500>い\n",
     "WebVTT 字幕",
     {"[00:01.000]あ[00:01.500]い[00:02.000]"}},
    {"ttml",
     "song.ttml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" "
     "xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"><body><div>\n"
     "<p begin=\"1s\" end=\"3s\"><span begin=\"1s\" end=\"2s\"><span tts:ruby=\"container\">"
     "<span tts:ruby=\"base\">漢</span><span tts:ruby=\"text\">かん</span></span></span>"
     "<span begin=\"2s\" end=\"3s\">字</span>"
     "<span ttm:role=\"x-bg\"><span begin=\"2.5s\" end=\"3s\">oh</span></span></p>\n"
     "</div></body></tt>\n",
     "TTML",
     {"@Ruby1=漢,かん", "[00:01.000]漢[00:02.000]字[00:03.000]", "[00:02.500](oh)[00:03.000]"}},
    // Named as nothing the program reads: the look decides.
    {"srtByItsLook",
     "lyrics.dat",
     "1\n00:00:01,000 --> 00:00:02,000\nどこでも\n",
     "SRT 字幕",
     {"[00:01.000]どこでも[00:02.000]"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be printed as a dump of the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes WithParamInterface and not TestWithParam, because FormFixture already brings the
// ::testing::Test base and a second one would be ambiguous.
class OpenFormat : public FormFixture, public ::testing::WithParamInterface<FormatCase> {
protected:
    // The title of a sheet that has its own file. "[*]" is Qt's placeholder for the modified mark
    // and stays in what windowTitle() returns, so the modified state is checked separately.
    QString base() const { return QStringLiteral("ペルミナ[*]"); }
};

TEST_P(OpenFormat, becomesANewUnsavedSheetWhoseFirstSaveAsksForANameBesideTheFile) {
    const FormatCase& c = GetParam();
    const QString source = folder.write(QString::fromUtf8(c.file), c.bytes);
    answerDialog(source);
    click(form->load);

    EXPECT_EQ(rows(), c.rows);
    EXPECT_TRUE(failures.texts.isEmpty()) << failures.texts.join('\n').toStdString();
    // The path is the source's although the sheet does not belong to that file, so the path and
    // flags alone do not tell an imported sheet from a loaded one; the modified state and the
    // title do.
    EXPECT_EQ(LyricFileName, source) << "where it came from";
    EXPECT_EQ(status(), texts::importedSheet(source, QString::fromUtf8(c.format), 0));
    EXPECT_EQ(flags(), kFileCurrent);
    EXPECT_TRUE(form->isWindowModified()) << "unsaved before any edit";
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("ペルミナ - %1 から（未保存）[*]").arg(QString::fromUtf8(c.file)));

    // The first save asks where to, as tagged text beside the file; every row here fits
    // Shift-JIS, so both encodings are offered.
    const QString target = folder.path(QStringLiteral("saved.txt"));
    // The filter index counts from 1: here 1 is UTF-8 and 2 is Shift-JIS. The answer must be set
    // before the click that opens the dialog.
    answerDialog(target, 1);
    click(form->save);
    // The first request was the open dialog, the second is the save. It is an ASSERT because
    // back() is read next.
    ASSERT_EQ(dialogRequests.size(), 2U);
    const auto& request = dialogRequests.back();
    EXPECT_TRUE(request.forSaving);
    EXPECT_EQ(request.fileName,
              QDir(folder.path(QString())).filePath(QFileInfo(source).completeBaseName() + ".txt"));
    EXPECT_EQ(request.nameFilters,
              (QStringList{"テキストファイル UTF-8(*.txt)", "テキストファイル Shift-JIS(*.txt)"}));

    // The sources use bare LF, yet the saved text has CRLF after every row.
    EXPECT_EQ(readBytes(target), joined(c.rows));
    EXPECT_EQ(readBytes(source), c.bytes) << "the file it came from is never written";
    EXPECT_EQ(LyricFileName, target);
    EXPECT_EQ(status(), target + texts::kSavedSuffix);
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_EQ(form->windowTitle(), base());

    // From then on it is that file's sheet: a save asks nothing and writes it.
    click(form->start);
    // 61000 ms is 1 min 1 s, so the lap adds a row [01:01:00]. Its hundredths follow a colon,
    // whatever tag form the imported rows use.
    ticks.advance(61000);
    click(form->lap);
    click(form->save);
    EXPECT_EQ(dialogRequests.size(), 2U) << "no dialog for a later save";
    EXPECT_EQ(readBytes(target), joined(c.rows) + "[01:01:00]\r\n");
    EXPECT_TRUE(questions.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, OpenFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                             return std::string(param.param.name);
                         });

class OpenOther : public FormFixture {
protected:
    // Makes one dialog request per call. The tests that count dialogRequests rely on this: a count
    // still at 1 means that no save dialog followed.
    void openThroughDialog(const QString& path) {
        answerDialog(path);
        click(form->load);
    }
};

TEST_F(OpenOther, aSheetSavedInShiftJisIsWrittenSoAndTheSheetIsThenThatFile) {
    const QString source = folder.write("song.srt", "1\n00:00:01,000 --> 00:00:02,000\n桜の歌\n");
    openThroughDialog(source);
    const QString target = folder.path("song.txt");
    answerDialog(target, 2);
    click(form->save);

    EXPECT_EQ(readBytes(target), permina::test::shiftJis("[00:01.000]桜の歌[00:02.000]\r\n"));
    // Before the save the rows held UTF-8; choosing Shift-JIS changes the bytes in the list as
    // well as those in the file.
    EXPECT_EQ(rows(), Rows{permina::test::shiftJis("[00:01.000]桜の歌[00:02.000]")})
        << "the sheet is what the file holds, as if read from it";
    // A later save writes the same encoding.
    click(form->start);
    ticks.advance(3000);
    click(form->lap);
    click(form->save);
    EXPECT_EQ(readBytes(target),
              permina::test::shiftJis("[00:01.000]桜の歌[00:02.000]\r\n[00:03:00]\r\n"));
}

TEST_F(OpenOther, shiftJisIsNotOfferedWhenACharacterHasNoPlaceInIt) {
    const QString source = folder.write("song.srt", "1\n00:00:01,000 --> 00:00:02,000\n사랑 🎤\n");
    openThroughDialog(source);
    answerDialog(folder.path("song.txt"), 2); // the second filter is not there to choose
    click(form->save);
    ASSERT_EQ(dialogRequests.size(), 2U);
    EXPECT_EQ(dialogRequests.back().nameFilters, QStringList{"テキストファイル UTF-8(*.txt)"});
    // Index 2 was answered with a single filter on offer, and the text is still written as UTF-8
    // with no character lost.
    EXPECT_EQ(readBytes(folder.path("song.txt")), "[00:01.000]사랑 🎤[00:02.000]\r\n");
}

TEST_F(OpenOther, aCancelledFirstSaveOrOneOntoTheSourceLeavesTheSheetUnsaved) {
    const std::string bytes = "[00:01.00]a\n";
    const QString source = folder.write("song.lrc", bytes);
    openThroughDialog(source);

    click(form->save); // the dialog cancelled
    EXPECT_EQ(status(), texts::kCancelled);

    answerDialog(source);
    click(form->save);
    // The source is refused as a target before anything is written: its bytes stay the same, and
    // the listing below shows no second file left in the folder.
    EXPECT_EQ(failures.texts, QStringList{shown(texts::saveWouldReplaceSource(source))});
    EXPECT_EQ(readBytes(source), bytes);
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_EQ(LyricFileName, source);
    EXPECT_EQ(QDir(folder.path(QString())).entryList(QDir::Files), QStringList{"song.lrc"});
}

TEST_F(OpenOther, closingOrClearingAnUnsavedSheetAsksAndCanSaveItFirst) {
    const QString source = folder.write("song.lrc", "[00:01.00]a\n");
    openThroughDialog(source);

    answerQuestion(std::nullopt); // cancel
    EXPECT_FALSE(form->close());
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].text, texts::importedUnsaved(source));

    // Saving from the question leads on to the save dialog, so both answers have to be in place
    // before the one click on clear.
    answerQuestion(kSave);
    const QString target = folder.path("kept.txt");
    answerDialog(target);
    click(form->clear);
    EXPECT_EQ(readBytes(target), "[00:01.00]a\r\n");
    EXPECT_EQ(rows(), Rows{});
    EXPECT_EQ(flags(), kNoFile);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ペルミナ[*]"));
}

TEST_F(OpenOther, aFileWhoseTimesCannotBeReadIsRefusedNamingTheLineAndTheSheetStays) {
    const QString mine = folder.write("mine.txt", "[00:01:00]mine\r\n");
    openThroughDialog(mine);
    const QString broken = folder.write(
        "broken.srt",
        "1\n00:00:01,000 --> 00:00:02,000\na\n\n2\n00:0x:03,000 --> 00:00:04,000\nb\n");
    const QString brokenLrc = folder.write("broken.lrc", "[00:01.00]a\n[12:xx]b\n");

    // Both files are tried: the refusal of the first does not keep the second from being read and
    // reported.
    form->openFiles({broken, brokenLrc});

    ASSERT_EQ(failures.texts.size(), 2);
    EXPECT_TRUE(
        failures.texts[0].startsWith(QStringLiteral("ファイル %1 は SRT 字幕 として").arg(broken)))
        << failures.texts[0].toStdString();
    EXPECT_TRUE(failures.texts[0].contains(QStringLiteral("6 行目")))
        << failures.texts[0].toStdString();
    EXPECT_TRUE(failures.texts[1].contains(QStringLiteral("2 行目")))
        << failures.texts[1].toStdString();
    EXPECT_EQ(rows(), Rows{"[00:01:00]mine"});
    EXPECT_EQ(LyricFileName, mine);
    EXPECT_EQ(flags(), kFileCurrent);
    EXPECT_FALSE(form->isWindowModified());
}

TEST_F(OpenOther, aRefusalWithNoFileLeavesNoPath) {
    const QString broken = folder.write("broken.vtt", "WEBVTT\n\n00:01.000 --> 00:0x.000\na\n");
    openThroughDialog(broken);
    ASSERT_EQ(failures.texts.size(), 1);
    // Here no sheet was open before, so the refusal leaves the path empty, where the test above
    // keeps the earlier file's path.
    EXPECT_EQ(LyricFileName, "");
    EXPECT_EQ(flags(), kNoFile);
}

TEST_F(OpenOther, aFailedReadAfterASheetFromAnotherFormatLeavesNothingToSaveAsNew) {
    openThroughDialog(folder.write("song.lrc", "[00:01.00]a\n"));
    const QString missing = folder.path("missing.txt");
    // The imported sheet counts as unsaved, so opening another file asks first. Discarding lets
    // the read go ahead.
    answerQuestion(kDiscard);
    form->openFiles({missing});
    ASSERT_EQ(failures.texts.size(), 1);
    // A file that cannot be read empties the list, unlike one whose times are refused, which
    // leaves the sheet as it was. The mark of an unsaved import must go too, or the save below
    // would ask for a new name.
    EXPECT_EQ(rows(), Rows{});
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ペルミナ[*]"));

    click(form->save);
    EXPECT_EQ(dialogRequests.size(), 1U) << "no save dialog for the sheet of a failed read";
    ASSERT_EQ(failures.texts.size(), 2);
    EXPECT_EQ(failures.texts[1], shown(texts::notSavedAfterFailedRead(missing)));
}

TEST_F(OpenOther, reloadReadsTheSourceAgainAsANewSheet) {
    const QString source = folder.write("song.lrc", "[00:01.00]a\n");
    openThroughDialog(source);
    // The file changes on disk behind the open sheet, so the new row can come only from a second
    // read.
    folder.write("song.lrc", "[00:02.00]b\n");
    answerQuestion(kDiscard); // nothing was edited, but the sheet was never saved
    click(form->reload);
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(rows(), Rows{"[00:02.00]b"});
    EXPECT_EQ(status(), texts::importedSheet(source, QStringLiteral("LRC"), 0));
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_EQ(readBytes(source), "[00:02.00]b\n");
}

TEST_F(OpenOther, aTextFileStaysTaggedTextWhateverItHolds) {
    // Looks like LRC and like SRT, but a ".txt" file is the program's own.
    const std::string bytes = "[ti:x]\r\n[00:01.00]a\r\n";
    const QString path = folder.write("lyrics.txt", bytes);
    openThroughDialog(path);
    EXPECT_EQ(rows(), (Rows{"[ti:x]", "[00:01.00]a"}));
    EXPECT_EQ(status(), path + texts::kLoadedSuffix);
    EXPECT_FALSE(form->isWindowModified());
    click(form->save);
    EXPECT_EQ(readBytes(path), bytes);
    EXPECT_EQ(dialogRequests.size(), 1U) << "saved in place";
}

TEST_F(OpenOther, droppedOverrideBlocksAreCountedInTheStatusLine) {
    // Two blocks lose something: {\an8} whole, and the one that holds a colour beside its \k50. A
    // block with a \k in it is therefore counted too, which gives the 2 below.
    const QString source = folder.write(
        "song.ass", kAssHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an8}top{"
                               "\\k50\\1c&HFF&}a\n");
    form->openFiles({source});
    EXPECT_EQ(status(), texts::importedSheet(source, QStringLiteral("ASS 字幕"), 2));
    EXPECT_TRUE(status().contains(QStringLiteral("2 個")));
}

TEST_F(OpenOther, theOpenDialogOffersEachFormatAfterTaggedText) {
    // No answer is set, so the dialog ends as cancelled, but its request is still recorded for the
    // checks.
    click(form->load);
    ASSERT_EQ(dialogRequests.size(), 1U);
    const QStringList filters = dialogRequests[0].nameFilters;
    EXPECT_EQ(filters.front(), "テキストファイル(*.txt)");
    // Counted from 1, so the tagged text filter at the front is the one preselected.
    EXPECT_EQ(dialogRequests[0].filterIndex, 1);
    for (const char* pattern : {"(*.lrc)", "(*.ass)", "(*.srt)", "(*.vtt)", "(*.ttml)"}) {
        // The pattern is matched with its brackets, so a filter that lists several endings
        // together would not count; each format needs one of its own.
        EXPECT_EQ(filters.filter(QString::fromLatin1(pattern)).size(), 1) << pattern;
    }
    EXPECT_EQ(filters.back(), "全てのファイル(*.*)");
}

} // namespace
