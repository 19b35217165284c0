// The karaoke video as a viewer sees it: frames decoded back from the MP4 the renderer wrote.
#include "audio/SongFiles.h"
#include "platform/Failure.h"
#include "platform/VideoExport.h"
#include "support/TestSupport.h"
#include "video/VideoFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

using permina::platform::Failure;
using permina::platform::VideoBackground;
using permina::platform::VideoRequest;
using permina::testing::DecodedVideo;
using permina::testing::TempFolder;

constexpr int kFps = 30;
const QSize kSize(1280, 720);
const std::string kFont = "Noto Sans CJK JP";

QString writeSilence(const TempFolder& folder, double seconds) {
    const QString path = folder.path(QStringLiteral("song.wav"));
    permina::testing::writeClickWav(
        path.toStdString(), static_cast<std::int64_t>(seconds * permina::testing::kSongRate), {});
    return path;
}

VideoRequest requestFor(const QString& song, std::string script) {
    VideoRequest request;
    request.song = song;
    request.script = std::move(script);
    request.size = kSize;
    request.fps = kFps;
    request.background = permina::platform::backgroundImage({}, song, kSize);
    request.threads = 2;
    return request;
}

// The files in the folder, the video's temporary ones included.
QStringList filesIn(const TempFolder& folder) {
    return QDir(folder.path({})).entryList(QDir::Files | QDir::Hidden);
}

// Four squares wiped one after another, each over its own time; the ink of a square is one run
// of columns, so each unit's wipe can be read off a row through the middle of the line.
struct Unit {
    int start; // ms
    int end;
};
const std::vector<Unit> kUnits = {{200, 500}, {500, 950}, {950, 1200}, {1200, 1800}};

std::string squaresScript() {
    std::string text = "{\\an7\\pos(100,300)}";
    for (const Unit& unit : kUnits) {
        text += "{\\kf" + std::to_string((unit.end - unit.start) / 10) + "}\u25a0";
    }
    return permina::testing::assScript(kFont, {"0:00:00.20,0:00:02.40,Lyric,,0,0,0,," + text});
}

bool blue(const DecodedVideo::Rgb& pixel) {
    return pixel.b > 128 && pixel.r < 100;
}
bool white(const DecodedVideo::Rgb& pixel) {
    return 0.2126 * pixel.r + 0.7152 * pixel.g + 0.0722 * pixel.b > 128;
}

TEST(VideoRenderTest, EachUnitsWipeEdgeIsWithinAFrameOfItsTimeAndTheSoundIsTheSongsLength) {
    const TempFolder folder;
    const QString song = writeSilence(folder, 2.5);
    const QString target = folder.path(QStringLiteral("song.mp4"));
    std::int64_t lastDone = 0;
    std::int64_t told = 0;
    ASSERT_TRUE(permina::platform::renderVideo(
        target, requestFor(song, squaresScript()),
        [&](std::int64_t done, std::int64_t total) {
            EXPECT_EQ(done, lastDone + 1);
            lastDone = done;
            told = total;
        },
        nullptr));
    EXPECT_EQ(told, 75);
    EXPECT_EQ(filesIn(folder),
              QStringList({QStringLiteral("song.mp4"), QStringLiteral("song.wav")}));

    const permina::testing::Probe probe = permina::testing::probe(target);
    EXPECT_EQ(probe.videoCodec, u"h264");
    EXPECT_EQ(probe.audioCodec, u"aac");
    EXPECT_EQ(probe.width, 1280);
    EXPECT_EQ(probe.height, 720);
    EXPECT_EQ(probe.frameRate, u"30/1");
    EXPECT_EQ(probe.videoFrames, 75);
    EXPECT_NEAR(probe.audioSeconds, 2.5, 1.0 / kFps);

    const DecodedVideo video = permina::testing::decodeFrames(target, 1280, 720);
    ASSERT_EQ(video.frames.size(), 75u);
    // The units' ink, from a frame where every square is wiped: the middle row of the blue, and
    // each run of blue columns along it.
    const std::size_t wiped = 1900 * kFps / 1000;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < video.height; ++y) {
        for (int x = 0; x < video.width; ++x) {
            if (blue(video.at(wiped, x, y))) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 0);
    const int middle = (top + bottom) / 2;
    std::vector<std::pair<int, int>> inks;
    for (int x = 0; x < video.width; ++x) {
        if (!blue(video.at(wiped, x, middle))) {
            continue;
        }
        if (!inks.empty() && inks.back().second == x - 1) {
            inks.back().second = x;
        } else {
            inks.emplace_back(x, x);
        }
    }
    ASSERT_EQ(inks.size(), kUnits.size());
    // Before the line shows, nothing of it is there.
    EXPECT_FALSE(white(video.at(0, (inks[0].first + inks[0].second) / 2, middle)));

    // Each unit starts its wipe within a frame of its tag and is wholly wiped by the next one;
    // its edge only moves on. (libass sweeps from the ink's left at the pace of the advance, so
    // the ink is done a little before the next tag.)
    const double frameMs = 1000.0 / kFps;
    const VideoRequest request = requestFor(song, squaresScript());
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        const auto [left, right] = inks[i];
        const Unit unit = kUnits[i];
        SCOPED_TRACE(testing::Message() << "unit " << i);
        int previous = left;
        std::optional<double> firstWiped;
        std::optional<double> lastUnwiped;
        for (std::size_t frame = 200 * kFps / 1000; frame < wiped; ++frame) {
            const double time = static_cast<double>(frame) * frameMs;
            // The first column not yet wiped, within the ink's solid part (told by its
            // brightness, which the encoder keeps for every pixel, where it keeps the colour of
            // a square of four).
            int edge = right + 1;
            for (int x = left + 2; x <= right - 2; ++x) {
                if (white(video.at(frame, x, middle))) {
                    edge = x;
                    break;
                }
            }
            if (edge > left + 2 && !firstWiped) {
                firstWiped = time;
            }
            if (edge <= right - 2) {
                lastUnwiped = time;
            }
            EXPECT_GE(edge, previous) << "frame " << frame;
            previous = edge;
            // The decoded frame is the frame drawn for its time: no frame lost or doubled.
            if (frame % 5 == 0) {
                const QImage still = permina::platform::videoFrame(
                    request, static_cast<std::int64_t>(frame) * 1000 / kFps);
                int stillEdge = right + 1;
                for (int x = left + 2; x <= right - 2; ++x) {
                    if (QColor(still.pixel(x, middle)).lightness() > 128) {
                        stillEdge = x;
                        break;
                    }
                }
                EXPECT_NEAR(edge, stillEdge, 2) << "frame " << frame;
            }
        }
        ASSERT_TRUE(firstWiped);
        // The first frame after the tag (the one at it shows nothing wiped yet).
        EXPECT_GT(*firstWiped, unit.start - frameMs);
        EXPECT_LE(*firstWiped, unit.start + frameMs + 1e-6);
        ASSERT_TRUE(lastUnwiped);
        EXPECT_LE(*lastUnwiped, unit.end + frameMs);
        EXPECT_GE(*lastUnwiped, unit.start);
    }
}

// A cancel, or a failure on the way, leaves no file: neither the video nor its temporary.
TEST(VideoRenderTest, CancelAndFailuresLeaveNoFile) {
    const TempFolder folder;
    const QString song = writeSilence(folder, 3.0);
    const QString target = folder.path(QStringLiteral("out.mp4"));
    const QStringList before = filesIn(folder);

    std::atomic<bool> cancelled = false;
    EXPECT_FALSE(permina::platform::renderVideo(
        target, requestFor(song, squaresScript()),
        [&](std::int64_t done, std::int64_t) {
            if (done == 10) {
                cancelled = true;
            }
        },
        &cancelled));
    EXPECT_EQ(filesIn(folder), before);

    const QString notASong = folder.write(QStringLiteral("notes.wav"), "not a song at all");
    try {
        permina::platform::renderVideo(target, requestFor(notASong, squaresScript()), {}, nullptr);
        ADD_FAILURE() << "a text file made a video";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), permina::texts::songNotDecoded(notASong));
    }
    EXPECT_EQ(filesIn(folder),
              QStringList({QStringLiteral("notes.wav"), QStringLiteral("song.wav")}));

    const std::string noFont = permina::testing::assScript(
        "Permina No Such Font", {"0:00:00.00,0:00:01.00,Lyric,,0,0,0,,{\\kf50}あ"});
    try {
        permina::platform::renderVideo(target, requestFor(song, noFont), {}, nullptr);
        ADD_FAILURE() << "a video made with a font that is not there";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(),
                  permina::texts::missingVideoFont(QStringLiteral("Permina No Such Font")));
    }
    EXPECT_EQ(permina::platform::checkVideo(requestFor(song, noFont)).missingFont,
              u"Permina No Such Font");

    {
        const permina::testing::DiskFullAfter full(std::uint64_t{8} * 1024);
        try {
            permina::platform::renderVideo(target, requestFor(song, squaresScript()), {}, nullptr);
            ADD_FAILURE() << "a video written onto a full disk";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), permina::texts::streamWriteError());
        }
    }
    EXPECT_EQ(filesIn(folder),
              QStringList({QStringLiteral("notes.wav"), QStringLiteral("song.wav")}));
}

TEST(VideoRenderTest, ACharacterNoFontHasIsNamed) {
    const TempFolder folder;
    const QString song = writeSilence(folder, 1.0);
    const std::string script = permina::testing::assScript(
        kFont, {"0:00:00.00,0:00:01.00,Lyric,,0,0,0,,{\\kf50}あ\U0010FFFD{\\kf50}い"});
    const permina::platform::VideoCheck check =
        permina::platform::checkVideo(requestFor(song, script));
    EXPECT_TRUE(check.missingFont.isEmpty());
    EXPECT_EQ(check.missingCharacters, QString::fromUcs4(U"\U0010FFFD"));
    EXPECT_TRUE(permina::platform::checkVideo(requestFor(song, squaresScript()))
                    .missingCharacters.isEmpty());
}

// The preview is the video's own frame: the same pixels the encoder is given.
TEST(VideoRenderTest, TheStillFrameShowsTheWipeAtItsTime) {
    const TempFolder folder;
    const QString song = writeSilence(folder, 2.5);
    const VideoRequest request = requestFor(song, squaresScript());
    const QImage before = permina::platform::videoFrame(request, 100);
    const QImage during = permina::platform::videoFrame(request, 700);
    ASSERT_EQ(during.size(), kSize);
    // Nothing but the background before the row shows (as the encoder's form of it gives it
    // back); white and blue ink while it is sung.
    const QColor background = permina::platform::VideoBackground{}.colour;
    int off = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QColor pixel = before.pixelColor(x, y);
            off += std::abs(pixel.red() - background.red()) > 2 ||
                           std::abs(pixel.green() - background.green()) > 2 ||
                           std::abs(pixel.blue() - background.blue()) > 2
                       ? 1
                       : 0;
        }
    }
    EXPECT_EQ(off, 0);
    int whiteInk = 0;
    int blueInk = 0;
    for (int y = 0; y < during.height(); ++y) {
        for (int x = 0; x < during.width(); ++x) {
            const QColor pixel = during.pixelColor(x, y);
            whiteInk += pixel.red() > 200 && pixel.blue() > 200 ? 1 : 0;
            blueInk += pixel.blue() > 200 && pixel.red() < 50 ? 1 : 0;
        }
    }
    EXPECT_GT(whiteInk, 1000);
    EXPECT_GT(blueInk, 1000);
}

// A picture of any shape covers the frame: scaled to its larger side and cut at its middle.
TEST(VideoRenderTest, ABackgroundPictureIsScaledAndCroppedToFill) {
    const TempFolder folder;
    struct Case {
        QSize picture;
        Qt::Orientation halves; // red in the first half, green in the second
    };
    for (const Case& each : {Case{{300, 100}, Qt::Horizontal}, Case{{90, 400}, Qt::Vertical},
                             Case{{4000, 2250}, Qt::Horizontal}}) {
        QImage picture(each.picture, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QPainter painter(&picture);
        painter.fillRect(each.halves == Qt::Horizontal
                             ? QRect(0, 0, each.picture.width() / 2, each.picture.height())
                             : QRect(0, 0, each.picture.width(), each.picture.height() / 2),
                         Qt::red);
        painter.end();
        const QString path = folder.path(QStringLiteral("picture.png"));
        ASSERT_TRUE(picture.save(path));
        const QImage filled =
            permina::platform::backgroundImage({VideoBackground::Kind::Image, {}, path}, {}, kSize);
        SCOPED_TRACE(testing::Message() << each.picture.width() << "x" << each.picture.height());
        ASSERT_EQ(filled.size(), kSize);
        // Corners of the frame: the picture reaches every edge.
        EXPECT_EQ(filled.pixelColor(2, 2), QColor(Qt::red));
        EXPECT_EQ(filled.pixelColor(1277, 717), QColor(Qt::green));
        if (each.halves == Qt::Horizontal) {
            EXPECT_EQ(filled.pixelColor(630, 360), QColor(Qt::red));
            EXPECT_EQ(filled.pixelColor(650, 360), QColor(Qt::green));
        } else {
            EXPECT_EQ(filled.pixelColor(640, 350), QColor(Qt::red));
            EXPECT_EQ(filled.pixelColor(640, 370), QColor(Qt::green));
        }
    }
    const QString notAPicture = folder.write(QStringLiteral("cover.jpg"), "text");
    for (const VideoBackground& background :
         {VideoBackground{VideoBackground::Kind::Image, {}, notAPicture},
          VideoBackground{
              VideoBackground::Kind::Image, {}, folder.path(QStringLiteral("none.png"))}}) {
        EXPECT_THROW(permina::platform::backgroundImage(background, {}, kSize), Failure);
    }
}

TEST(VideoRenderTest, TheSongsCoverArtIsABackground) {
    const TempFolder folder;
    const QString song = writeSilence(folder, 1.0);
    QImage cover(200, 200, QImage::Format_RGB32);
    cover.fill(QColor(200, 40, 40));
    const QString coverPath = folder.path(QStringLiteral("cover.png"));
    ASSERT_TRUE(cover.save(coverPath));
    const QString withCover = folder.path(QStringLiteral("song.mp3"));
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + song.toStdString() +
                                "' -i '" + coverPath.toStdString() +
                                "' -map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v "
                                "attached_pic '" +
                                withCover.toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const QImage filled = permina::platform::backgroundImage(
        {VideoBackground::Kind::CoverArt, {}, {}}, withCover, kSize);
    ASSERT_EQ(filled.size(), kSize);
    EXPECT_EQ(filled.pixelColor(640, 360), QColor(200, 40, 40));
    EXPECT_THROW(
        permina::platform::backgroundImage({VideoBackground::Kind::CoverArt, {}, {}}, song, kSize),
        Failure);
}

} // namespace
