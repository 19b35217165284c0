// The video as a viewer sees it, to the frame: a sheet tagged a character at a time, with
// readings wiped by their morae, laid out, drawn and encoded by the program, then decoded back
// from the MP4 and measured on the glyphs' ink.
#include "VideoScript.h"
#include "audio/SongFiles.h"
#include "core/SheetLoad.h"
#include "core/VideoLayout.h"
#include "platform/ExportFile.h"
#include "platform/Files.h"
#include "platform/FontMetrics.h"
#include "platform/StyleFolder.h"
#include "platform/VideoExport.h"
#include "support/TestSupport.h"
#include "video/VideoFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using permina::core::LaidLine;
using permina::core::LaidText;
using permina::testing::DecodedVideo;
using permina::testing::TempFolder;

constexpr int kFps = 30;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The rows' part of the frame, where the two lines and their readings stand.
const QRect kBand(0, 440, kWidth, 280);

const char kSheet[] = "[00:01:00]夜[00:01:50]空[00:02:00]を[00:03:00]\r\n"
                      "[00:03:50]見[00:04:00]上[00:04:50]げ[00:05:00]た[00:06:00]\r\n"
                      "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:80]ら\r\n"
                      "@Ruby2=見上,みあ\r\n";

bool ink(const DecodedVideo::Rgb& pixel) {
    return std::max({pixel.r, pixel.g, pixel.b}) > 110;
}
bool unwiped(const DecodedVideo::Rgb& pixel) {
    return pixel.r > 150 && pixel.g > 150;
}
bool wiped(const DecodedVideo::Rgb& pixel) {
    return pixel.b > 150 && pixel.r < 110;
}

// The columns of the frame's ink of a kind within [left, right) and the rows [top, bottom).
template <typename Kind>
std::optional<std::pair<int, int>> columns(const DecodedVideo& video, std::size_t frame, int left,
                                           int right, int top, int bottom, Kind kind) {
    std::optional<std::pair<int, int>> found;
    for (int x = std::max(left, 0); x < std::min(right, video.width); ++x) {
        for (int y = std::max(top, 0); y < std::min(bottom, video.height); ++y) {
            if (kind(video.at(frame, x, y))) {
                found = found ? std::pair{found->first, x} : std::pair{x, x};
                break;
            }
        }
    }
    return found;
}

struct Made {
    permina::core::VideoLayout layout;
    DecodedVideo video;
    permina::testing::Probe probe;
};

Made make(const TempFolder& folder) {
    // A style without edge and shadow, so that each colour is its text's ink.
    permina::core::VideoStyle style;
    style.beforeFill = {255, 255, 255, 255};
    style.afterFill = {0, 0, 255, 255};
    style.edge = 0;
    style.shadow = 0;
    permina::platform::saveVideoStyle(QStringLiteral("測る"), style);

    const QString song = folder.path(QStringLiteral("song.wav"));
    permina::testing::writeClickWav(song.toStdString(),
                                    std::int64_t{65} * permina::testing::kSongRate / 10, {});
    const QString lyrics = folder.write(QStringLiteral("lyrics.txt"), kSheet);
    const permina::core::LoadedSheet loaded =
        permina::core::loadSheet(permina::platform::readWholeFile(lyrics));
    permina::core::SongInfo info;
    info.title = "夜空";
    info.lengthMs = 6500;

    permina::platform::VideoRequest request;
    request.song = song;
    request.size = QSize(kWidth, kHeight);
    request.fps = kFps;
    request.background = permina::platform::backgroundImage({}, song, request.size);
    request.script = permina::app::videoScript(loaded.sheet, loaded.encoding, info,
                                               QStringLiteral("測る"), request.size, {})
                         .script;
    const QString target = folder.path(QStringLiteral("video.mp4"));
    EXPECT_TRUE(permina::platform::renderVideo(target, request, {}, nullptr));

    // The same layout, for where each piece stands and when it is wiped.
    static const auto font = permina::platform::FontFile::open("Noto Sans CJK JP", true);
    permina::core::VideoSettings settings;
    settings.style = style;
    settings.frame = {kWidth, kHeight};
    settings.fonts = {font.get(), font.get()};
    permina::platform::SheetRows rows(loaded.sheet, loaded.encoding);
    Made made;
    made.layout = permina::core::layOutVideo(permina::core::videoRows(rows), info, settings);
    made.video = permina::testing::decodeFrames(target, kWidth, kHeight, 0, kBand);
    made.probe = permina::testing::probe(target);
    return made;
}

int top(const LaidLine& line) {
    return static_cast<int>(std::ceil(line.baseline - line.ascent)) - kBand.top();
}
int bottom(const LaidLine& line) {
    return static_cast<int>(std::floor(line.baseline + line.descent)) - kBand.top();
}

TEST(VideoFrameExactTest, EachWipeFollowsItsTagToTheFrameAndEachReadingStandsOverItsCharacters) {
    const TempFolder folder;
    const Made made = make(folder);
    const double frameMs = 1000.0 / kFps;
    EXPECT_EQ(made.probe.videoFrames, 195);
    EXPECT_NEAR(made.probe.audioSeconds, 6.5, 1.0 / kFps);
    ASSERT_EQ(made.video.frames.size(), 195u);
    ASSERT_EQ(made.layout.rows.size(), 2u);

    // Every piece of the rows and of their readings is wiped from its tag to the next, its edge
    // where the sweep is at each frame's time to within a frame of song time and the pixel the
    // ink is rounded to: the first ink not yet wiped is the first of the piece's ink at or right
    // of the sweep. (Measured on the bright ink: the colour of the wiped ink is kept at half the
    // resolution.) Before its tag nothing of it is wiped; after the next, nothing is left.
    std::vector<std::pair<const LaidLine*, const LaidText*>> pieces;
    for (const auto& row : made.layout.rows) {
        for (const LaidLine& line : row.lines) {
            for (const LaidText& piece : line.pieces) {
                pieces.emplace_back(&line, &piece);
            }
        }
        for (const auto& reading : row.readings) {
            for (const LaidText& piece : reading.line.pieces) {
                pieces.emplace_back(&reading.line, &piece);
            }
        }
    }
    std::size_t measured = 0;
    for (const auto& [line, piece] : pieces) {
        if (piece->pause()) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << piece->text << " from " << piece->wipeStart << " ms");
        const int left = static_cast<int>(std::floor(piece->x));
        const int right = static_cast<int>(std::ceil(piece->x + piece->width));
        const double duration = piece->wipeEnd - piece->wipeStart;
        const double tolerance = frameMs * piece->width / duration + 1.0;
        // The piece's ink columns in the last frame before its tag.
        const auto before = static_cast<std::size_t>((piece->wipeStart - 1) * kFps / 1000);
        std::vector<int> inkColumns;
        for (int x = left; x < right; ++x) {
            if (columns(made.video, before, x, x + 1, top(*line), bottom(*line), unwiped)) {
                inkColumns.push_back(x);
            }
        }
        ASSERT_FALSE(inkColumns.empty()) << "not shown before its tag";
        bool seenWiped = false;
        for (std::size_t frame = 0; frame < made.video.frames.size(); ++frame) {
            const double time = static_cast<double>(frame) * frameMs;
            const auto blue =
                columns(made.video, frame, left, right, top(*line), bottom(*line), wiped);
            const auto white =
                columns(made.video, frame, left, right, top(*line), bottom(*line), unwiped);
            seenWiped = seenWiped || blue.has_value();
            if (time < piece->wipeStart - frameMs) {
                EXPECT_FALSE(blue) << "frame " << frame << " wiped before the tag";
            } else if (time > piece->wipeEnd + frameMs) {
                EXPECT_FALSE(white) << "frame " << frame << " not wiped after the next tag";
            } else if (time > piece->wipeStart && time < piece->wipeEnd) {
                const double sweep =
                    piece->sweepX + (time - piece->wipeStart) / duration * piece->width;
                const auto next = std::find_if(inkColumns.begin(), inkColumns.end(),
                                               [&](int x) { return x >= sweep - 0.5; });
                if (next == inkColumns.end()) {
                    EXPECT_FALSE(white) << "frame " << frame << ": ink left after the sweep";
                } else if (white) {
                    EXPECT_NEAR(white->first, *next, tolerance)
                        << "frame " << frame << ": the sweep at " << sweep;
                }
                if (blue && white) {
                    ++measured;
                }
            }
        }
        EXPECT_TRUE(seenWiped);
    }
    EXPECT_GT(measured, 60u); // the edges were seen moving, not only before and after

    // Each reading is centred over the ink of the characters it reads, within 2 px, in a frame
    // where its row shows.
    std::size_t readings = 0;
    for (const auto& row : made.layout.rows) {
        const std::size_t frame = static_cast<std::size_t>((row.sungFrom + 50) * kFps / 1000);
        const LaidLine& parentLine = row.lines.at(0);
        for (const auto& reading : row.readings) {
            SCOPED_TRACE(reading.line.pieces.front().text);
            const auto parent = columns(made.video, frame, static_cast<int>(reading.overLeft),
                                        static_cast<int>(std::ceil(reading.overRight)),
                                        top(parentLine), bottom(parentLine), ink);
            const auto over = columns(made.video, frame, static_cast<int>(reading.overLeft) - 60,
                                      static_cast<int>(std::ceil(reading.overRight)) + 60,
                                      top(reading.line), bottom(reading.line), ink);
            ASSERT_TRUE(parent && over);
            EXPECT_NEAR((over->first + over->second) / 2.0, (parent->first + parent->second) / 2.0,
                        2.0);
            ++readings;
        }
    }
    EXPECT_EQ(readings, 2u);
}

} // namespace
