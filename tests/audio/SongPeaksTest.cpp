// The waveform's outline, worked out on its own thread from the song file while the window goes on.
#include "SongFiles.h"

#include "platform/SongPeaks.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace permina::platform {
namespace {

using testing::kSongRate;

class SongPeaksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        shortSong = folder.filePath(QStringLiteral("short.wav"));
        // Clicks at 0.5 s and 1.5 s of a 2 s song.
        testing::writeClickWav(shortSong.toStdString(), std::int64_t{2} * kSongRate,
                               {kSongRate / 2, std::int64_t{3} * kSongRate / 2});
        longSong = folder.filePath(QStringLiteral("long.wav"));
        testing::writeClickWav(longSong.toStdString(), std::int64_t{300} * kSongRate, {kSongRate});
    }

    // The song times of the buckets that stand well above silence.
    static std::vector<std::int64_t> loudAt(const core::Peaks& peaks) {
        std::vector<std::int64_t> times;
        const auto& buckets = peaks.buckets();
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            const auto ms = static_cast<std::int64_t>(i) * 1000 / core::Peaks::kBucketsPerSecond;
            if (buckets[i].high > 3000 && (times.empty() || ms > times.back() + 100)) {
                times.push_back(ms);
            }
        }
        return times;
    }

    QTemporaryDir folder;
    QString shortSong;
    QString longSong;
};

TEST_F(SongPeaksTest, theOutlineCoversTheWholeSongAndShowsItsSoundsWhereTheyAre) {
    SongPeaks peaks;
    QSignalSpy completed(&peaks, &SongPeaks::completed);
    peaks.start(shortSong);
    ASSERT_TRUE(completed.wait(10000));
    EXPECT_TRUE(peaks.finished());
    EXPECT_EQ(peaks.peaks().rate(), kSongRate);
    EXPECT_EQ(peaks.peaks().buckets().size(), 2U * core::Peaks::kBucketsPerSecond);
    const auto loud = loudAt(peaks.peaks());
    ASSERT_EQ(loud.size(), 2U);
    EXPECT_NEAR(static_cast<double>(loud[0]), 500, 2);
    EXPECT_NEAR(static_cast<double>(loud[1]), 1500, 2);
    EXPECT_EQ(peaks.peaks().between(0, 400).high, 0) << "silence before the first click";
}

TEST_F(SongPeaksTest, anotherSongStartedMidwayDropsEveryPieceOfTheFirst) {
    SongPeaks peaks;
    QSignalSpy completed(&peaks, &SongPeaks::completed);
    QSignalSpy grew(&peaks, &SongPeaks::grew);
    peaks.start(longSong);
    ASSERT_TRUE(grew.wait(10000));
    const int first = peaks.serial();
    // The first song's work may be under way or done, with pieces of it still queued.
    const auto completedBefore = completed.size();
    peaks.start(shortSong);
    EXPECT_NE(peaks.serial(), first);
    ASSERT_TRUE(completed.wait(10000));
    EXPECT_EQ(completed.size(), completedBefore + 1) << "none for the song given up";
    // The first song's work was stopped before the second began: whatever it sent is queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(peaks.peaks().buckets().size(), 2U * core::Peaks::kBucketsPerSecond);
    EXPECT_EQ(loudAt(peaks.peaks()).size(), 2U);
}

TEST_F(SongPeaksTest, cancelledOrDestroyedMidwayItStopsAndLeavesNothing) {
    {
        SongPeaks peaks;
        QSignalSpy grew(&peaks, &SongPeaks::grew);
        peaks.start(longSong);
        ASSERT_TRUE(grew.wait(10000));
        peaks.cancel();
        EXPECT_TRUE(peaks.peaks().buckets().empty());
        EXPECT_FALSE(peaks.finished());
        QCoreApplication::processEvents();
        EXPECT_TRUE(peaks.peaks().buckets().empty()) << "no late piece of the cancelled work";
    }
    // Destroyed with the work under way and pieces queued: the thread is joined, nothing leaks.
    auto peaks = std::make_unique<SongPeaks>();
    QSignalSpy grew(peaks.get(), &SongPeaks::grew);
    peaks->start(longSong);
    ASSERT_TRUE(grew.wait(10000));
    peaks.reset();
    QCoreApplication::processEvents();
}

TEST_F(SongPeaksTest, aFileThatIsNoSongGivesAnEmptyOutline) {
    SongPeaks peaks;
    QSignalSpy completed(&peaks, &SongPeaks::completed);
    for (const QString& name : {QStringLiteral("missing.mp3"), QStringLiteral("text.mp3")}) {
        if (name == QStringLiteral("text.mp3")) {
            QFile text(folder.filePath(name));
            ASSERT_TRUE(text.open(QIODevice::WriteOnly));
            text.write("just some text\r\n");
        }
        peaks.start(folder.filePath(name));
        ASSERT_TRUE(completed.wait(10000)) << name.toStdString();
        EXPECT_TRUE(peaks.peaks().buckets().empty());
    }
}

} // namespace
} // namespace permina::platform
