/*
 * Checks how stereo samples are reduced to buckets of lowest and highest value, and how those
 * buckets are read back by time. Bucket sizes are checked first, then feeding in pieces against
 * feeding all at once, then spans in milliseconds. Samples go in through add, and finish closes
 * the last, partly filled bucket.
 */
#include "core/Peaks.h"

#include <gtest/gtest.h>

#include <vector>

using permina::core::PeakPair;
using permina::core::Peaks;

namespace {

TEST(Peaks, tenMinutesAtAnyRateKeepUnderTwoMebibytesAndBucketsStayUnderTwoMilliseconds) {
    for (const int rate : {8000, 22050, 44100, 48000, 96000, 192000, 384000}) {
        const std::int64_t frames = std::int64_t{rate} * 600;
        // Rounds up, so a last bucket that is only partly filled counts too.
        const std::int64_t buckets =
            (frames + Peaks::framesPerBucket(rate) - 1) / Peaks::framesPerBucket(rate);
        EXPECT_LE(buckets * static_cast<std::int64_t>(sizeof(PeakPair)), 2 << 20) << rate;
        EXPECT_LE(Peaks::framesPerBucket(rate) * 1000, std::int64_t{rate} * 2) << rate;
    }
    EXPECT_EQ(Peaks::framesPerBucket(48000), 60);
    EXPECT_EQ(Peaks::framesPerBucket(44100), 56) << "rounded up, never more buckets";
    // Never zero, so dividing by it is defined even without a rate.
    EXPECT_EQ(Peaks::framesPerBucket(0), 1);
}

// Stereo frames whose left channel rises by one step a frame and whose right channel is its
// negative, so each bucket's low and high say which frames it took.
std::vector<float> ramp(int frames) {
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<float>(i) / 1000.0F);
        samples.push_back(-static_cast<float>(i) / 2000.0F);
    }
    return samples;
}

TEST(Peaks, piecesOfAnySizeGiveTheSameBucketsAsTheWholeAndHandOutEachOnce) {
    const int rate = 8000; // 10 frames a bucket
    const std::vector<float> samples = ramp(95);
    Peaks whole(rate);
    whole.add(samples.data(), 95, 2);
    whole.finish();
    ASSERT_EQ(whole.buckets().size(), 10U) << "the last bucket of five frames is kept";
    // Both channels share one pair: the right gives the low, -0.0045 * 32767 = -147, and the left
    // the high, 0.009 * 32767 = 295.
    EXPECT_EQ(whole.buckets()[0], (PeakPair{-147, 295})); // frames 0-9: -4.5 ms and +9 ms
    EXPECT_EQ(whole.buckets()[9], (PeakPair{-1540, 3080}));

    // Sizes below, equal to and above the 10 frames of a bucket, so pieces end inside buckets as
    // well as on their edges.
    for (const std::size_t piece : {1U, 3U, 10U, 17U}) {
        Peaks inPieces(rate);
        Peaks received(rate);
        for (std::size_t at = 0; at < 95; at += piece) {
            // The samples are interleaved, so frame at begins at index at * 2. The last piece is
            // cut to the frames left.
            inPieces.add(samples.data() + at * 2, std::min<std::size_t>(piece, 95 - at), 2);
            received.append(inPieces.takeNew());
        }
        inPieces.finish();
        // The last five frames become a bucket only with finish, so they must be fetched once more
        // after it.
        received.append(inPieces.takeNew());
        EXPECT_EQ(received.buckets(), whole.buckets()) << piece;
        EXPECT_TRUE(inPieces.takeNew().empty());
    }
}

TEST(Peaks, aSpanOfTimeTakesTheExtremesOfItsBucketsAndNothingBeyondTheCoveredPart) {
    Peaks peaks(8000); // a bucket is 1.25 ms
    std::vector<float> samples(std::size_t{2} * 100, 0.0F);
    samples[std::size_t{2} * 42] = 0.5F;      // frame 42: bucket 4, 5.25 ms
    samples[std::size_t{2} * 77 + 1] = -1.5F; // frame 77: bucket 7, clipped to full scale
    peaks.add(samples.data(), 100, 2);
    peaks.finish();
    // 100 frames last 12.5 ms; the part millisecond is dropped.
    EXPECT_EQ(peaks.coveredMilliseconds(), 12);
    EXPECT_EQ(peaks.between(0, 12), (PeakPair{-32767, 16384}));
    EXPECT_EQ(peaks.between(5, 6), (PeakPair{0, 16384})) << "within one bucket";
    // The end is exclusive: bucket 4, with the 0.5 peak, begins exactly at 5 ms and stays out.
    EXPECT_EQ(peaks.between(0, 5), (PeakPair{0, 0}));
    // Bucket 7 runs from 8.75 to 10 ms, so it counts although it begins before the span.
    EXPECT_EQ(peaks.between(9, 10), (PeakPair{-32767, 0}));
    EXPECT_EQ(peaks.between(50, 60), PeakPair{}) << "not decoded yet";
    EXPECT_EQ(Peaks().between(0, 1000), PeakPair{});
}

} // namespace
