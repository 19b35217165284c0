#include "SongFiles.h"

#include "platform/audio/SongDecoder.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace permina::audio {
namespace {

using testing::findClicks;
using testing::kSongRate;

// Clicks at uneven times, one right at the start, so a shift or a stretch shows.
const std::vector<std::int64_t> kClicks = {0, 12345, 48000, 70001, 111111, 150000};
constexpr std::int64_t kFrames = std::int64_t{4} * kSongRate;

class SongFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir();
        wav = folder->filePath("clicks.wav").toStdString();
        testing::writeClickWav(wav, kFrames, kClicks);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static std::string encoded(const std::string& extension) {
        std::string target =
            folder->filePath("clicks." + QString::fromStdString(extension)).toStdString();
        if (!std::ifstream(target).good()) {
            testing::encodeWith(wav, target);
        }
        return target;
    }

    static std::vector<float> readLeft(SongDecoder& decoder, std::int64_t limit = kFrames * 2) {
        std::vector<float> left;
        std::vector<float> block(std::size_t{1000} * SongDecoder::kChannels);
        while (static_cast<std::int64_t>(left.size()) < limit) {
            const std::size_t got = decoder.read(block.data(), 1000);
            if (got == 0) {
                break;
            }
            for (std::size_t i = 0; i < got; ++i) {
                left.push_back(block[i * SongDecoder::kChannels]);
            }
        }
        return left;
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline std::string wav;
};

// Lossy codecs may move an onset by a sample or two; encoder delay would move it by hundreds.
constexpr std::int64_t kSampleSlack = 2;

class EveryFormat : public SongFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryFormat, decodesEachClickAtItsSourceFrame) {
    SongDecoder decoder;
    ASSERT_EQ(decoder.open(encoded(GetParam())), AudioError::None);
    ASSERT_EQ(decoder.sampleRate(), kSongRate);
    const std::vector<float> left = readLeft(decoder);
    const std::vector<std::int64_t> clicks = findClicks(left);
    ASSERT_EQ(clicks.size(), kClicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_LE(std::abs(clicks[i] - kClicks[i]), kSampleSlack) << "click " << i;
    }
    // The song ends where the source ended, padding dropped (lossy formats may keep a frame).
    EXPECT_LE(std::abs(static_cast<std::int64_t>(left.size()) - kFrames), 1024);
}

TEST_P(EveryFormat, startsAtTheSeekTargetFrame) {
    SongDecoder decoder;
    ASSERT_EQ(decoder.open(encoded(GetParam())), AudioError::None);
    // Forward, back to the start, and one frame before a click.
    for (const std::int64_t target : std::vector<std::int64_t>{40000, 100, 70000, 110000}) {
        ASSERT_TRUE(decoder.seek(target)) << target;
        EXPECT_EQ(decoder.nextFrame(), target);
        const std::vector<std::int64_t> clicks = findClicks(readLeft(decoder, 50000));
        ASSERT_FALSE(clicks.empty()) << "after seeking to " << target;
        std::int64_t expected = 0;
        for (const std::int64_t click : kClicks) {
            if (click >= target) {
                expected = click;
                break;
            }
        }
        EXPECT_LE(std::abs(clicks.front() + target - expected), kSampleSlack)
            << "after seeking to " << target;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values("wav", "flac", "mp3", "m4a", "ogg", "opus"),
                         [](const auto& format) { return std::string(format.param); });

TEST_F(SongFileTest, aRateAboveWhatTheSoundServerTakesIsResampledWithTheClicksInPlace) {
    // Sound servers take at most 384 kHz; studio files come at 768 kHz.
    constexpr int kHighRate = 768000;
    constexpr std::int64_t kScale = kHighRate / kSongRate;
    std::vector<std::int64_t> highClicks;
    highClicks.reserve(kClicks.size());
    for (const std::int64_t click : kClicks) {
        highClicks.push_back(click * kScale);
    }
    const std::string high = folder->filePath("high.wav").toStdString();
    testing::writeClickWav(high, kFrames * kScale, highClicks, kHighRate);

    SongDecoder decoder;
    ASSERT_EQ(decoder.open(high), AudioError::None);
    const int rate = decoder.sampleRate();
    ASSERT_GT(rate, 0);
    ASSERT_LE(rate, 384000);
    // Frames at 48 kHz as frames at the rate the decoder gives.
    const auto atRate = [rate](std::int64_t frame) { return frame * rate / kSongRate; };
    EXPECT_EQ(decoder.statedFrames(), atRate(kFrames));
    std::vector<float> left = readLeft(decoder, atRate(kFrames) * 2);
    std::vector<std::int64_t> clicks = findClicks(left);
    ASSERT_EQ(clicks.size(), kClicks.size());
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        EXPECT_LE(std::abs(clicks[i] - atRate(kClicks[i])), kSampleSlack) << "click " << i;
    }
    EXPECT_LE(std::abs(static_cast<std::int64_t>(left.size()) - atRate(kFrames)), 64);

    // A seek lands on the frame asked for, in the rate the decoder gives.
    ASSERT_TRUE(decoder.seek(atRate(70000)));
    clicks = findClicks(readLeft(decoder, atRate(50000)));
    ASSERT_FALSE(clicks.empty());
    EXPECT_LE(std::abs(clicks.front() + atRate(70000) - atRate(70001)), kSampleSlack);
}

TEST_F(SongFileTest, refusesWhatIsNotAPlayableSong) {
    const QString dir = folder->path();
    const std::string text = (dir + "/lyrics.txt").toStdString();
    std::ofstream(text) << "[]first line\n[]second line\n";
    const std::string picture = (dir + "/cover.png").toStdString();
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=red:s=16x16 "
                           "-frames:v 1 '" +
                           picture + "'")
                              .c_str()),
              0);
    // An M4A cut short keeps its header but loses the index at its end; an MP3 cut to its
    // header has no frame left.
    const auto cut = [&](const std::string& from, const std::string& name, std::size_t bytes) {
        std::ifstream in(from, std::ios::binary);
        std::string data(bytes, '\0');
        in.read(data.data(), static_cast<std::streamsize>(bytes));
        std::string target = (dir + "/" + QString::fromStdString(name)).toStdString();
        std::ofstream(target, std::ios::binary) << data;
        return target;
    };
    const std::string m4a = encoded("m4a");
    const std::string mp3 = encoded("mp3");

    const struct {
        std::string path;
        AudioError expected;
    } cases[] = {
        {text, AudioError::NotAudio},
        {picture, AudioError::NoAudioStream},
        {cut(m4a, "cut.m4a", 2000), AudioError::Corrupt},
        {cut(mp3, "cut.mp3", 300), AudioError::Corrupt},
        {(dir + "/missing.mp3").toStdString(), AudioError::Unreadable},
        {dir.toStdString(), AudioError::Unreadable},
    };
    for (const auto& c : cases) {
        SongDecoder decoder;
        EXPECT_EQ(decoder.open(c.path), c.expected) << c.path;
        std::vector<float> block(std::size_t{64} * SongDecoder::kChannels);
        EXPECT_EQ(decoder.read(block.data(), 64), 0u) << c.path;
    }
}

// A cancel set before or while opening stops it, whatever the file, and nothing is left open.
TEST_F(SongFileTest, anOpeningCancelledStopsWithNothingOpen) {
    const std::atomic<bool> cancelled{true};
    for (const char* format : {"wav", "mp3"}) {
        SongDecoder decoder;
        EXPECT_EQ(decoder.open(encoded(format), &cancelled), AudioError::Cancelled) << format;
        std::vector<float> block(std::size_t{64} * SongDecoder::kChannels);
        EXPECT_EQ(decoder.read(block.data(), 64), 0u) << format;
        // The same decoder opens the song once nobody cancels.
        EXPECT_EQ(decoder.open(encoded(format)), AudioError::None) << format;
    }
}

} // namespace
} // namespace permina::audio
