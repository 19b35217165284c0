// The karaoke video from the command line: `--export mp4 --song SONG`, without a window.
#include "BatchExport.h"
#include "CommandLine.h"
#include "Messages.h"
#include "Startup.h"
#include "audio/SongFiles.h"
#include "platform/Failure.h"
#include "platform/SongTexts.h"
#include "platform/StyleFolder.h"
#include "platform/VideoExport.h"
#include "support/TestSupport.h"
#include "video/VideoFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using permina::app::BatchExport;
using permina::app::exportFiles;
using permina::app::readCommandLine;
using permina::testing::TempFolder;

// The tags run from 0.20 s to 2.40 s, so a song of 2.5 s outlasts the last of them.
const char kLyrics[] = "[00:00:20]あ[00:00:60]か[00:01:00]い[00:01:50]\r\n"
                       "[00:01:60]夜[00:01:80]の[00:02:00]歌[00:02:40]\r\n";

// A song of `seconds` with a title, and a cover picture of one colour when `cover` is valid.
QString writeSong(const TempFolder& folder, double seconds, const QColor& cover = {}) {
    // The song is made in two steps: a WAV file is written first, then ffmpeg encodes it to MP3
    // and adds the title and, if asked, the picture. The checks here are EXPECT because an ASSERT
    // cannot be used in a function that returns a value; the path is returned even when a step
    // failed.
    const std::string wav = folder.path(QStringLiteral("song.wav")).toStdString();
    permina::testing::writeClickWav(
        wav, static_cast<std::int64_t>(seconds * permina::testing::kSongRate), {});
    const QString song = folder.path(QStringLiteral("song.mp3"));
    std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + wav + "'";
    if (cover.isValid()) {
        QImage picture(300, 300, QImage::Format_RGB32);
        picture.fill(cover);
        const QString path = folder.path(QStringLiteral("cover.png"));
        EXPECT_TRUE(picture.save(path));
        // The picture is copied in as it is and flagged as an attached picture, which marks it as
        // cover art and not as a video track to play.
        command +=
            " -i '" + path.toStdString() + "' -map 0 -map 1 -c:v copy -disposition:v attached_pic";
    }
    command += " -metadata title='夜の歌' '" + song.toStdString() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return song;
}

// Hidden files are listed too, so a leftover whose name starts with a dot would also be noticed. A
// folder that does not exist gives an empty list, the same as an empty one.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

TEST(VideoCommandLineTest, AVideoOfTheLyricsOverTheSongsCoverArt) {
    permina::app::InitialiseApplication();
    const TempFolder folder;
    const QString song = writeSong(folder, 2.5, QColor(200, 40, 40));
    const QString lyrics = folder.write(QStringLiteral("歌詞.txt"), kLyrics);
    // This folder is not made beforehand: the export has to create it.
    const QString out = folder.path(QStringLiteral("out"));
    const BatchExport batch = exportFiles(readCommandLine(
        {"permina", "--export", "mp4", "--song", song, lyrics, "--output-dir", out}));
    ASSERT_EQ(batch.exitCode, 0) << batch.errors.toStdString();
    const QString video = out + QStringLiteral("/歌詞.mp4");
    EXPECT_EQ(batch.output, texts::exportedFile(lyrics, video) + u'\n');
    EXPECT_EQ(filesIn(out), QStringList{QStringLiteral("歌詞.mp4")});

    const permina::testing::Probe probe = permina::testing::probe(video);
    EXPECT_EQ(probe.videoCodec, u"h264");
    EXPECT_EQ(probe.audioCodec, u"aac");
    EXPECT_EQ(probe.width, 1920);
    EXPECT_EQ(probe.height, 1080);
    EXPECT_EQ(probe.frameRate, u"30/1");
    // 2.5 s at 30 frames a second is 75 frames. The sound may differ by the length of one frame,
    // since AAC is stored in blocks of samples and need not end exactly with the song.
    EXPECT_EQ(probe.videoFrames, 75);
    EXPECT_NEAR(probe.audioSeconds, 2.5, 1.0 / 30);
    // The cover art fills the frame; the lyrics are drawn over it near the bottom.
    const permina::testing::DecodedVideo frames =
        permina::testing::decodeFrames(video, 1920, 1080, 1);
    ASSERT_EQ(frames.frames.size(), 1u);
    // The cover is a 300 by 300 square, so fitting it whole into a wide frame would leave the
    // sides bare; the two upper corners show that it reaches them. The allowance of 12 a channel
    // is for the colour lost in compression.
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{1915, 4}, std::pair{960, 540}}) {
        const auto pixel = frames.at(0, x, y);
        EXPECT_NEAR(pixel.r, 200, 12);
        EXPECT_NEAR(pixel.g, 40, 12);
        EXPECT_NEAR(pixel.b, 40, 12);
    }
}

// Whatever stops the video, the reason is printed, the exit is not 0 and no file is left.
TEST(VideoCommandLineTest, WhatCannotBeReadOrWrittenIsToldAndLeavesNoFile) {
    permina::app::InitialiseApplication();
    const TempFolder folder;
    const QString song = writeSong(folder, 1.5);
    const QString lyrics = folder.write(QStringLiteral("a.txt"), kLyrics);
    const QString notASong = folder.write(QStringLiteral("notes.mp3"), "not a song");
    const QString notAPicture = folder.write(QStringLiteral("back.png"), "not a picture");
    const QString out = folder.path(QStringLiteral("out"));
    // Made in advance, so that an empty list from filesIn means that nothing was left behind and
    // not that the folder is missing.
    ASSERT_TRUE(QDir().mkpath(out));
    // A style whose font is not installed.
    permina::core::VideoStyle thin;
    // The style itself is saved and can be found by its name, so the export that uses it has only
    // the font to stumble over.
    thin.font = "Permina No Such Font";
    permina::platform::saveVideoStyle(QStringLiteral("細字"), thin);

    // Each case adds its arguments to the same lyrics and output folder and has one thing wrong.
    // The second and third name the good song, so the error can only come from the picture or the
    // font.
    const struct {
        const char* what;
        QStringList arguments;
        QString error;
    } cases[] = {
        {"no song",
         {"--song", notASong},
         permina::texts::songError(permina::audio::AudioError::NotAudio, notASong)},
        {"no picture",
         {"--song", song, "--background", notAPicture},
         permina::texts::imageNotRead(notAPicture)},
        {"no font",
         {"--song", song, "--style", "細字"},
         permina::texts::missingVideoFont(QStringLiteral("Permina No Such Font"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchExport batch = exportFiles(readCommandLine(
            QStringList{"permina", "--export", "mp4", lyrics, "--output-dir", out} + c.arguments));
        EXPECT_EQ(batch.exitCode, 1);
        EXPECT_EQ(batch.errors, "permina: " + c.error + '\n');
        EXPECT_EQ(batch.output, "");
        EXPECT_EQ(filesIn(out), QStringList{});
    }
    // The disk fills halfway through the file.
    const QStringList writes{"permina", "--export", "mp4",          "--song",
                             song,      lyrics,     "--output-dir", out};
    // A full export first shows how large the file gets, and half of that is then the limit: a
    // video of 100000 bytes would be cut off at 50000. The finished file must go before the second
    // run, or the check for an empty folder would find it.
    ASSERT_EQ(exportFiles(readCommandLine(writes)).exitCode, 0);
    const qint64 size = QFileInfo(out + QStringLiteral("/a.mp4")).size();
    ASSERT_TRUE(QFile::remove(out + QStringLiteral("/a.mp4")));
    {
        // The limit holds for the whole process while this object lives, so the block ends it
        // before the checks that follow.
        const permina::testing::DiskFullAfter full(static_cast<std::uint64_t>(size / 2));
        const BatchExport batch = exportFiles(readCommandLine(writes));
        EXPECT_EQ(batch.exitCode, 1);
        EXPECT_EQ(batch.errors, "permina: " + permina::texts::streamWriteError() + '\n');
    }
    EXPECT_EQ(filesIn(out), QStringList{});

    // Without a song there is nothing to make a video of; its options alone are no export.
    for (const QStringList& arguments :
         {QStringList{"permina", "--export", "mp4", lyrics},
          QStringList{"permina", "--export", "lrc", "--style", "細字", lyrics},
          QStringList{"permina", "--background", notAPicture, lyrics}}) {
        // These are turned down while the arguments are read, before any export is started; the
        // message is in the command line's own output. Either of the two texts is accepted for
        // each set of arguments.
        const permina::app::CommandLine line = readCommandLine(arguments);
        EXPECT_EQ(line.exitCode, 1);
        EXPECT_TRUE(line.output == texts::kVideoNeedsSong + u'\n' ||
                    line.output == texts::kVideoOptionsWithoutVideo + u'\n')
            << line.output.toStdString();
    }
}

} // namespace
