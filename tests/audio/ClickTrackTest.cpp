/*
 * Writes the click track to a temporary WAV, decodes it through the song engine and compares the
 * frames where clicks are found with those the track gives. The stated rate and length are checked
 * first, then the whole song is read piece by piece, so a shifted, missing or extra click fails
 * the final comparison.
 */
#include "SongFiles.h"

#include "core/ReactionMeasure.h"
#include "platform/SongEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <vector>

namespace permina::platform {
namespace {

// The click track the reaction measurement plays: every click is where the track says, as the
// engine decodes the file.
TEST(ClickTrack, playsEachClickOnItsFrame) {
    const core::ClickTrack track;
    constexpr int kRate = 48000;
    QTemporaryDir folder;
    const std::string path = folder.filePath("clicks.wav").toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // engine opens it.
    std::ofstream(path, std::ios::binary) << core::clickTrackWav(track, kRate);

    QString why;
    audio::Engine* engine = loadSongEngine(songEngineFolders(), &why);
    ASSERT_NE(engine, nullptr) << why.toStdString();
    std::unique_ptr<audio::Song> song = engine->makeSong();
    ASSERT_EQ(song->open(path, nullptr), audio::AudioError::None);
    EXPECT_EQ(song->sampleRate(), kRate);
    EXPECT_EQ(song->statedFrames(), track.lengthMs() * kRate / 1000);

    std::vector<float> left;
    constexpr std::size_t kPiece = 4096;
    std::vector<float> piece(2 * kPiece);
    // A read of zero frames ends the loop; samples are interleaved in pairs, so frame i's left
    // sample is at 2 * i.
    while (const std::size_t got = song->read(piece.data(), kPiece)) {
        for (std::size_t i = 0; i < got; ++i) {
            left.push_back(piece[2 * i]);
        }
    }
    std::vector<std::int64_t> expected;
    expected.reserve(static_cast<std::size_t>(track.clicks));
    for (int click = 0; click < track.clicks; ++click) {
        expected.push_back(track.clickAt(click) * kRate / 1000);
    }
    EXPECT_EQ(testing::findClicks(left), expected);
}

} // namespace
} // namespace permina::platform
