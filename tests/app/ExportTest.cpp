// Export through the real window: the list's menu entry and its key, the save dialog's request
// and answer, the bytes written, and the lyric file left alone.
#include "../audio/SongFiles.h"
#include "FormFixture.h"
#include "Messages.h"
#include "platform/audio/NullOutput.h"

#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QSettings>

namespace {

using permina::testing::FormFixture;

// SetUp loads kFile through the open dialog, so a test starts with three rows and one entry
// already in dialogRequests. The request counts and indexes below include that entry.
class ExportFromWindow : public FormFixture {
protected:
    // Shift-JIS: "[]あ", a row of unit tags still to be tapped at its start, an untagged row.
    const std::string kFile = "[]\x82\xa0\r\n[][00:05:00]\x82\xa2[00:05:50]\x82\xa4[00:06:00]\r\n"
                              "\x82\xa6\r\n";

    // The dialog's answer is given before the click, because the click opens the dialog and needs
    // the answer then. The remembered export settings are removed first, so that nothing left by
    // an earlier run changes the folder or format offered.
    void SetUp() override {
        FormFixture::SetUp();
        forgetLastExport();
        lyrics = folder.write("歌詞.txt", kFile);
        answerDialog(lyrics);
        click(form->load);
    }
    void TearDown() override {
        forgetLastExport();
        FormFixture::TearDown();
    }
    // Both keys are in the application's stored settings, which outlast the window and the
    // process, so they are removed before and after a test.
    static void forgetLastExport() {
        QSettings().remove(QStringLiteral("exportFolder"));
        QSettings().remove(QStringLiteral("exportFormat"));
    }
    // The clock moves before the key is pressed, so the row gets the new time. The argument is in
    // milliseconds since the last step, not since the start.
    void tap(std::uint32_t later) {
        ticks.advance(later);
        form->lylic->setFocus();
        QTest::keyClick(form->lylic, Qt::Key_Return);
    }
    void exportByKey() {
        form->lylic->setFocus();
        QTest::keyClick(form->lylic, Qt::Key_E, Qt::ControlModifier);
    }

    QString lyrics;
};

TEST_F(ExportFromWindow, theMenuEntryAndItsKeyWriteTheTappedSheetInTheChosenFormat) {
    EXPECT_TRUE(form->listMenu()->actions().contains(form->lyricExport().exportAction()));
    EXPECT_EQ(form->lyricExport().exportAction()->text(), texts::kExportCaption + "...");
    EXPECT_EQ(form->lyricExport().exportAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));

    ticks.set(10000);
    click(form->start);
    tap(1000);
    tap(3000); // the unit row: its first unit begins at 4 s

    const QString target = folder.path("歌詞.ass");
    answerDialog(target, 3);
    exportByKey();

    ASSERT_EQ(dialogRequests.size(), 2U);
    const auto& request = dialogRequests.back();
    EXPECT_TRUE(request.forSaving);
    EXPECT_EQ(request.nameFilters.size(), 7);
    EXPECT_EQ(request.fileName, folder.path("歌詞.lrc")) << "beside the lyrics at first";
    const std::string ass = folder.read("歌詞.ass");
    const std::string events = ass.substr(ass.find("Dialogue:"));
    EXPECT_EQ(events,
              "Dialogue: 0,0:00:01.00,0:00:04.00,Default,,0,0,0,,あ\n"
              "Dialogue: 0,0:00:04.00,0:00:06.00,Default,,0,0,0,,{\\k100}{\\k50}い{\\k50}う\n");
    EXPECT_EQ(status(), texts::exported(target));
    EXPECT_EQ(folder.read("歌詞.txt"), kFile) << "the lyric file is never written";
    EXPECT_TRUE(form->isWindowModified()) << "the taps are still unsaved";
    EXPECT_TRUE(failures.texts.isEmpty()) << failures.texts.join('\n').toStdString();
}

TEST_F(ExportFromWindow, theNextExportStartsInTheLastFolderWithTheLastFormat) {
    ASSERT_TRUE(QDir().mkpath(folder.path("out")));
    answerDialog(folder.path("out/first.vtt"), 5);
    form->lyricExport().exportClick();
    // No row was tapped, so the file is the header alone, although the second row carries unit
    // tags.
    EXPECT_EQ(folder.read("out/first.vtt"), "WEBVTT\n\n");

    answerDialog(folder.path("out/second.srt"), 4);
    form->lyricExport().exportClick();
    ASSERT_EQ(dialogRequests.size(), 3U);
    // The folder and the ending come from the last export, but the base name comes from the lyric
    // file, not from first.vtt.
    EXPECT_EQ(dialogRequests[2].fileName, folder.path("out/歌詞.vtt"));
    EXPECT_EQ(dialogRequests[2].filterIndex, 5);

    // A new window, as after a restart, remembers them too.
    form = std::make_unique<TForm1>();
    // The assignment above destroyed the old window, so Form1 must point to the new one before it
    // is used.
    Form1 = form.get();
    form->show();
    answerDialog(lyrics);
    click(form->load);
    form->lyricExport().exportClick();
    // Three requests came from the first window, then one from the new window's load and one from
    // its export.
    ASSERT_EQ(dialogRequests.size(), 5U);
    EXPECT_EQ(dialogRequests[4].fileName, folder.path("out/歌詞.srt"));
    EXPECT_EQ(dialogRequests[4].filterIndex, 4);
}

// The extension typed in the dialog says the format, whatever filter is chosen; a name without a
// known one takes the filter's.
TEST_F(ExportFromWindow, theTypedExtensionChoosesTheFormat) {
    ticks.set(10000);
    click(form->start);
    tap(1000);
    const struct {
        const char* name;
        int filter; // 1 LRC, 2 enhanced LRC, 3 ASS, 4 SRT, 5 WebVTT, 6 TTML, 7 ASS karaoke
        const char* holds;
    } cases[] = {
        {"x.ass", 4, "Dialogue: 0,0:00:01.00,"},
        {"x.SRT", 3, "1\n00:00:01,000 --> "},
        {"x.vtt", 1, "WEBVTT\n\n00:00:01.000 --> "},
        {"x.ttml", 5, "<p begin=\"00:00:01.000\""},
        {"x.lrc", 2, "[00:01.00]<00:01.00>あ\n"}, // both LRC forms make ".lrc": the chosen one
        {"y.lrc", 3, "[00:01.00]あ\n"},
        {"x.txt", 5, "WEBVTT\n"},
        {"x", 6, "<?xml"},
        // Both ASS forms make ".ass": the chosen one, the plain one for another filter.
        {"k.ass", 7, "Row,,0,0,0,,{\\an1\\pos(96,"},
        {"k", 7, "PlayResX: 1920\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerDialog(folder.path(c.name), c.filter);
        form->lyricExport().exportClick();
        const std::string written = folder.read(c.name);
        EXPECT_NE(written.find(c.holds), std::string::npos) << written;
    }
}

TEST_F(ExportFromWindow, aCancelOrTheLyricFileItselfWritesNothing) {
    answerDialog({}); // cancelled
    form->lyricExport().exportClick();
    EXPECT_EQ(status(), texts::kCancelled);

    answerDialog(lyrics, 1);
    exportByKey();
    EXPECT_EQ(failures.texts, QStringList{texts::exportWouldReplaceLyrics(lyrics) + "."});
    EXPECT_EQ(folder.read("歌詞.txt"), kFile);
    EXPECT_EQ(QDir(folder.path({})).entryList(QDir::Files), QStringList{"歌詞.txt"});
}

TEST_F(ExportFromWindow, anEmptyListHasNothingToExport) {
    click(form->clear);
    form->lyricExport().exportClick();
    EXPECT_EQ(status(), texts::kNothingToExport);
    EXPECT_EQ(dialogRequests.size(), 1U) << "no dialog after the load's";
}

// With a song output the test holds.
class ExportWithSong : public ExportFromWindow {
protected:
    // The factory is static, so it is set before the base SetUp works with the window and given
    // back after the base TearDown. Left in place, it would reach later tests in the same process.
    void SetUp() override {
        permina::platform::SongPlayer::setOutputFactory(
            [] { return std::make_unique<permina::audio::NullOutput>(); });
        ExportFromWindow::SetUp();
    }
    void TearDown() override {
        ExportFromWindow::TearDown();
        permina::platform::SongPlayer::setOutputFactory({});
    }
};

// The LRC header names what the bound song's file says of itself: tags in the container (MP3)
// or in the sound stream (Ogg Opus), and the length.
TEST_F(ExportWithSong, theLrcHeaderNamesTheBoundSongsTagsAndLength) {
    const std::string wav = folder.path("song.wav").toStdString();
    // Three times the sample rate makes 3 s of sound, which the header below must show as 00:03.
    permina::testing::writeClickWav(wav, std::int64_t{3} * permina::testing::kSongRate, {0});
    for (const char* name : {"song.mp3", "song.opus"}) {
        SCOPED_TRACE(name);
        const QString song = folder.path(name);
        // ffmpeg must be on the path. When it cannot be started, execute returns a negative number
        // and the test fails instead of being skipped.
        ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i",
                                               QString::fromStdString(wav), "-metadata",
                                               "title=夜の歌", "-metadata", "artist=歌い手",
                                               "-metadata", "album=アルバム", song}),
                  0);
        form->songControls().bind(song);
        ASSERT_TRUE(form->songControls().song().isBound());
        answerDialog(folder.path("with-song.lrc"), 1);
        exportByKey();
        // Nothing was tapped, so only header lines are written. Both passes export to the same
        // name, so the second replaces the first one's file.
        EXPECT_EQ(folder.read("with-song.lrc"),
                  "[ti:夜の歌]\n[ar:歌い手]\n[al:アルバム]\n[length:00:03]\n[re:Permina 1.000]\n");
    }
    // Once the song is closed, its title, artist, album and length must all go from the header.
    form->songControls().closeClick();
    answerDialog(folder.path("without-song.lrc"), 1);
    exportByKey();
    EXPECT_EQ(folder.read("without-song.lrc"), "[re:Permina 1.000]\n");
}

} // namespace
