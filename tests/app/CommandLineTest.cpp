// Files named on the command line, and the options that print and leave.
#include "CommandLine.h"
#include "../audio/SongFiles.h"
#include "BatchExport.h"
#include "FormFixture.h"
#include "Messages.h"
#include "platform/Failure.h"
#include "platform/SongTexts.h"
#include "platform/audio/NullOutput.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using permina::app::asksForExport;
using permina::app::asksOnlyToPrint;
using permina::app::BatchExport;
using permina::app::CommandLine;
using permina::app::exportFiles;
using permina::app::InitialiseApplication;
using permina::app::readCommandLine;

using permina::audio::NullOutput;
using permina::platform::SongPlayer;
using permina::testing::FormFixture;
using Rows = std::vector<std::string>;

// Follows a command line from raw arguments to finished work. The two checks on raw arguments,
// asksForExport and asksOnlyToPrint, need no parsed line; readCommandLine turns the list into
// files, an exit code and text to print. From there one path hands file names to the window's
// openFiles, and the other hands the parsed line to exportFiles, which reports an exit code,
// output and errors. The window tests share a fixture that swaps the song output and the working
// folder, both process-wide, and puts them back; the export tests work on real files in a
// temporary folder.
TEST(CommandLine, namesFilesOrPrintsHelpVersionOrWhatIsWrong) {
    InitialiseApplication(); // the name and version --version prints
    const struct {
        QStringList arguments;
        QStringList files;
        // No value means the program carries on with the files; 0 means it printed what was asked
        // for, 1 that the arguments were wrong.
        std::optional<int> exitCode;
        QStringList printed; // what the output holds
    } cases[] = {
        {{"permina"}, {}, std::nullopt, {}},
        {{"permina", "lyrics.txt"}, {"lyrics.txt"}, std::nullopt, {}},
        {{"permina", "song.mp3", "歌詞 1.txt"}, {"song.mp3", "歌詞 1.txt"}, std::nullopt, {}},
        {{"permina", "--", "-dash.txt"}, {"-dash.txt"}, std::nullopt, {}},
        {{"permina", "--version"}, {}, 0, {"permina 1.000\n"}},
        {{"permina", "-v", "lyrics.txt"}, {}, 0, {"permina 1.000\n"}},
        {{"permina", "--help"}, {}, 0, {"--help", "--version", "[歌詞ファイル] [曲ファイル]"}},
        {{"permina", "-h"}, {}, 0, {"--help", "--version", "[歌詞ファイル] [曲ファイル]"}},
        {{"permina", "--bogus", "lyrics.txt"}, {}, 1, {"bogus"}},
        {{"permina", "--export", "lrc", "a.txt", "b.txt"}, {"a.txt", "b.txt"}, std::nullopt, {}},
        {{"permina", "--export=ttml", "a.txt"}, {"a.txt"}, std::nullopt, {}},
        {{"permina", "--export", "LRC", "a.txt"}, {}, 1, {"LRC", "lrc, elrc, ass, srt, vtt, ttml"}},
        {{"permina", "--export", "srt"}, {}, 1, {texts::kExportNeedsFiles}},
        {{"permina", "--export"}, {}, 1, {"export"}},
        {{"permina", "--output-dir", "out", "a.txt"}, {}, 1, {texts::kOutputDirWithoutExport}},
        {{"permina", "--song", "song.mp3", "a.txt"}, {}, 1, {texts::kSongWithoutExport}},
        {{"permina", "--help"}, {}, 0, {"--export <形式>", "--output-dir <フォルダ>", "ファイル"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = readCommandLine(c.arguments);
        // Wherever an exit code is expected the file list is expected empty, even if a file was
        // named: "-v lyrics.txt" gives 0 and no files.
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.exitCode, c.exitCode);
        for (const QString& part : c.printed) {
            EXPECT_TRUE(line.output.contains(part)) << line.output.toStdString();
        }
        // The loop above checks nothing when no parts are listed, so this line makes such a case
        // demand silence.
        EXPECT_EQ(line.output.isEmpty(), c.printed.isEmpty());
    }
}

// The files reach the real window, with a song output the test holds.
class OpenFiles : public FormFixture {
protected:
    void SetUp() override {
        // The factory is static, so it is set before the base set-up, where a window built there
        // already finds it, and cleared in TearDown so that later tests do not inherit it.
        SongPlayer::setOutputFactory([] { return std::make_unique<NullOutput>(); });
        FormFixture::SetUp();
        song = folder.path("song.wav");
        permina::testing::writeClickWav(song.toStdString(), 48000, {0});
        lyrics = folder.write("lyrics.txt", "[]one\r\n[]two\r\n");
        // Read before the folder changes, and before the assertion that may end SetUp early:
        // TearDown runs even then and needs a folder to go back to.
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path("")));
    }
    void TearDown() override {
        // The working folder belongs to the whole process; left in the temporary folder, it would
        // change what relative names mean in later tests.
        QDir::setCurrent(previousFolder);
        FormFixture::TearDown();
        SongPlayer::setOutputFactory({});
    }

    // Full paths, held against what the window makes of the relative names it is given.
    QString song;
    QString lyrics;
    QString previousFolder;
};

TEST_F(OpenFiles, lyricsLoadAndASongBindsInEitherOrderFromRelativeNames) {
    const struct {
        QStringList given;
        bool bound;
    } cases[] = {
        {{"lyrics.txt"}, false},
        {{"song.wav", "lyrics.txt"}, true},
        {{"lyrics.txt", "song.wav"}, true},
        {{"./sub/../lyrics.txt", folder.path("song.wav")}, true},
    };
    // The last case goes through "sub/..", which a POSIX file system resolves only if sub exists.
    ASSERT_TRUE(QDir().mkpath(folder.path("sub")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        // A new window for each case: otherwise the song bound by the second case would still be
        // bound in the third and hide a failure to bind. The globals below must then be pointed at
        // the new window, since assigning here destroys the old one.
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        AboutBox = new TAboutBox(form.get());
        form->show();

        form->openFiles(c.given);

        EXPECT_EQ(rows(), (Rows{"[]one", "[]two"}));
        EXPECT_EQ(LyricFileName, lyrics) << "the whole path, wherever the program runs later";
        EXPECT_EQ(flags().save, true);
        EXPECT_EQ(flags().load, false);
        EXPECT_EQ(form->songControls().song().isBound(), c.bound);
        // The path is compared only where a song is expected; the first case gives lyrics alone
        // and must leave none bound.
        if (c.bound) {
            EXPECT_EQ(form->songControls().song().path(), song);
        }
        EXPECT_TRUE(failures.texts.isEmpty()) << failures.texts.join('\n').toStdString();
    }
}

TEST_F(OpenFiles, anyFileThatIsNoSongLoadsAsLyricsAndTheSheetTapsAndSaves) {
    const QString lrc = folder.write("lyrics.lrc", "[]la\n");
    form->openFiles({"lyrics.lrc"});
    EXPECT_EQ(rows(), Rows{"[]la"});
    EXPECT_EQ(status(), lrc + texts::kLoadedSuffix);

    click(form->start);
    // The tap comes 1500 ms after the start, which is one second and 50 hundredths, hence
    // [00:01:50] in the saved file.
    ticks.advance(1500);
    click(form->lap);
    click(form->save);
    // The file was loaded with a bare \n and is saved with \r\n, under its own .lrc name.
    EXPECT_EQ(folder.read("lyrics.lrc"), "[00:01:50]la\r\n");
}

TEST_F(OpenFiles, aFileThatCannotBeReadIsToldAndTheOtherStillOpens) {
    const QString missing = folder.path("missing.txt");
    // The unreadable file comes first, so a bound song proves that its failure did not end the run
    // through the list.
    form->openFiles({"missing.txt", "song.wav"});
    // Comparing the whole list also proves that the failure is told once, with the full path
    // although a relative name was given.
    EXPECT_EQ(failures.texts, QStringList{permina::texts::cannotOpenFile(missing) + '.'});
    EXPECT_TRUE(form->songControls().song().isBound()) << "the song after the failed file";
    EXPECT_EQ(flags().save, false) << "a failed load leaves no file current";
    EXPECT_EQ(rows(), Rows{});
}

TEST(CommandLine, anExportOrAnOptionThatPrintsIsToldApartBeforeTheApplicationIsMade) {
    // An option counts by its whole name, alone or followed by "=": --exports and --helps match
    // nothing. After "--" everything is a file name.
    const struct {
        std::vector<const char*> arguments;
        bool exports;
        bool printsOnly;
    } cases[] = {
        {{"permina", "lyrics.txt"}, false, false},
        {{"permina", "--export", "lrc", "lyrics.txt"}, true, false},
        {{"permina", "lyrics.txt", "--export=vtt"}, true, false},
        {{"permina", "--output-dir", "out"}, true, false}, // its error is printed without a display
        {{"permina", "--song=song.mp3", "a.txt"}, true, false},
        {{"permina", "--", "--export"}, false, false}, // a file of that name
        {{"permina", "--exports"}, false, false},
        {{"permina", "--help"}, false, true},
        {{"permina", "lyrics.txt", "-h"}, false, true},
        {{"permina", "--version"}, false, true},
        {{"permina", "-v"}, false, true},
        {{"permina", "--", "-h"}, false, false},
        {{"permina", "--helps"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        // The vector has no null pointer after its last argument, unlike the argv of main, so the
        // count alone marks the end.
        const int count = static_cast<int>(c.arguments.size());
        EXPECT_EQ(asksForExport(count, c.arguments.data()), c.exports);
        EXPECT_EQ(asksOnlyToPrint(count, c.arguments.data()), c.printsOnly);
    }
}

// Several files exported in one run: each that can be read and written is, whatever fails
// around it, and the lyric files stay as they were.
TEST(CommandLine, exportWritesEveryFileItCanAndNamesEachItCannot) {
    InitialiseApplication();
    permina::testing::TempFolder folder;
    // The length is given in bytes: 10 for the tag, 2 for あ in Shift-JIS, 2 for the line end, 2
    // for "[]" and 2 for the last line end make 18. The row with the empty tag leaves no line in
    // the export.
    const std::string sjis("[00:01:00]\x82\xa0\r\n[]\r\n", 18);
    const QString first = folder.write("first.txt", sjis);
    // Two dots in the name: only the last suffix is replaced, giving second.lyrics.lrc. The
    // closing tag after b has no place in the expected LRC line.
    const QString second = folder.write("second.lyrics.txt", "[00:02:00]b[00:03:00]\r\n");
    ASSERT_TRUE(QDir().mkpath(folder.path("folder.txt"))); // no file to read
    const QString unreadable = folder.path("folder.txt");
    const QString missing = folder.path("missing.txt");
    // Exported as lrc beside itself, this file would be its own target, so it has to be refused.
    const QString sameName = folder.write("same.lrc", "[00:04:00]c\r\n");

    // The failing files stand between and after the good ones, so second.lyrics.txt is reached
    // only if the batch goes on past two failures.
    const CommandLine line = readCommandLine(
        {"permina", "--export", "lrc", first, unreadable, missing, second, sameName});
    const BatchExport batch = exportFiles(line);

    // One failure is enough for exit code 1, even though two files were written.
    EXPECT_EQ(batch.exitCode, 1);
    // The Shift-JIS text comes out as UTF-8, and the tag's last colon becomes LRC's point:
    // [00:01:00] to [00:01.00].
    EXPECT_EQ(folder.read("first.lrc"), "[re:Permina 1.000]\n[00:01.00]あ\n");
    EXPECT_EQ(folder.read("second.lyrics.lrc"), "[re:Permina 1.000]\n[00:02.00]b\n");
    EXPECT_EQ(folder.read("first.txt"), sjis);
    EXPECT_EQ(folder.read("same.lrc"), "[00:04:00]c\r\n") << "the lyric file is never written";
    EXPECT_EQ(batch.output, texts::exportedFile(first, folder.path("first.lrc")) + '\n' +
                                texts::exportedFile(second, folder.path("second.lyrics.lrc")) +
                                '\n');
    // Errors are kept apart from the output, one line each in the order the files were given.
    EXPECT_EQ(batch.errors, "permina: " + permina::texts::cannotOpenFile(unreadable) +
                                "\npermina: " + permina::texts::cannotOpenFile(missing) +
                                "\npermina: " + texts::exportWouldReplaceLyrics(sameName) + '\n');
}

// --song gives every export of the batch the song's title, artist and length; a song that does
// not read stops the batch before any file is written.
TEST(CommandLine, exportTakesTheTitleArtistAndLengthOfTheSongNamed) {
    permina::testing::TempFolder folder;
    const QString lyrics = folder.write("a.txt", "[00:01:00]a\r\n");
    const std::string wav = folder.path("song.wav").toStdString();
    // The length is counted in samples: 75 seconds times the rate, which the export must show as
    // [length:01:15].
    permina::testing::writeClickWav(wav, std::int64_t{75} * permina::testing::kSongRate, {});
    const QString song = folder.path("song.mp3");
    // The tags are added while converting to MP3. -nostdin keeps ffmpeg from reading the test's
    // own input, and -y from asking before it overwrites.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + wav +
                                "' -metadata title='夜の歌' -metadata artist='Aoi' '" +
                                song.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const BatchExport batch =
        exportFiles(readCommandLine({"permina", "--export", "lrc", "--song", song, lyrics}));
    EXPECT_EQ(batch.exitCode, 0) << batch.errors.toStdString();
    EXPECT_EQ(folder.read("a.lrc"),
              "[ti:夜の歌]\n[ar:Aoi]\n[length:01:15]\n[re:Permina 1.000]\n[00:01.00]a\n");

    // The name says MP3 but the content is plain text, so the refusal has to come from reading the
    // file, not from its suffix.
    const QString notASong = folder.write("notes.mp3", "not a song");
    // Another format than before, since a.lrc already exists: a missing a.srt then shows that this
    // run wrote nothing.
    const BatchExport refused =
        exportFiles(readCommandLine({"permina", "--export", "srt", "--song", notASong, lyrics}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.errors,
              "permina: " +
                  permina::texts::songError(permina::audio::AudioError::NotAudio, notASong) + '\n');
    EXPECT_FALSE(QFileInfo::exists(folder.path("a.srt")));
}

TEST(CommandLine, exportIntoAFolderNotThereYetMakesItAndOneThatCannotBeMadeIsTold) {
    permina::testing::TempFolder folder;
    const QString lyrics = folder.write("a.txt", "[00:01:00]a\r\n");
    const QString out = folder.path("out/deeper");
    // The folder option follows the lyric file here, so options are read after file names too.
    const CommandLine line =
        readCommandLine({"permina", "--export", "vtt", lyrics, "--output-dir", out});
    EXPECT_EQ(line.outputFolder, out);
    const BatchExport batch = exportFiles(line);
    EXPECT_EQ(batch.exitCode, 0) << batch.errors.toStdString();
    // The row has no end tag; the expected cue starts at 1 second and lasts five, to 6.
    EXPECT_EQ(folder.read("out/deeper/a.vtt"), "WEBVTT\n\n00:00:01.000 --> 00:00:06.000\na\n\n");

    // A file where the folder should be: nothing is written, the folder is named.
    const QString blocked = folder.write("blocked", "not a folder");
    // The lyric file itself is good and was exported a moment ago, so the folder is the one thing
    // that can fail here.
    const BatchExport refused = exportFiles(
        readCommandLine({"permina", "--export", "vtt", lyrics, "--output-dir", blocked + "/out"}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.errors,
              "permina: " + texts::cannotCreateOutputFolder(blocked + "/out") + '\n');
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(folder.read("blocked"), "not a folder");
}

} // namespace
