#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace permina::core {

// The lowest and the highest sample of one bucket of frames, in 1/32767 of full scale.
struct PeakPair {
    std::int16_t low = 0;
    std::int16_t high = 0;
    bool operator==(const PeakPair&) const = default;
};

// The outline of a song's waveform: one PeakPair for each bucket of frames, of every channel
// together. Buckets are short enough to draw a zoomed view to the millisecond and few enough that
// ten minutes keep under 2 MiB; the samples themselves are never kept.
class Peaks {
public:
    static constexpr int kBucketsPerSecond = 800;

    // Frames a bucket covers at `rate` frames a second: no more than kBucketsPerSecond a second.
    static std::int64_t framesPerBucket(int rate);

    // An empty outline for a song at `rate`; `expectedFrames` (0: unknown) reserves its room.
    explicit Peaks(int rate = 0, std::int64_t expectedFrames = 0);

    int rate() const { return rate_; }
    std::int64_t bucketFrames() const { return bucketFrames_; }

    // Takes `frames` frames of `channels` interleaved samples that follow those added so far.
    void add(const float* samples, std::size_t frames, int channels);
    // The song ended: a bucket begun is kept as it is.
    void finish();
    // Appends finished buckets of another outline (made at the same rate) after these.
    void append(const std::vector<PeakPair>& buckets);
    // Takes out the buckets finished since the last call, to hand them on elsewhere.
    std::vector<PeakPair> takeNew();

    const std::vector<PeakPair>& buckets() const { return buckets_; }
    // The song time the finished buckets reach, in milliseconds.
    std::int64_t coveredMilliseconds() const;

    // The lowest and highest of the buckets between song times [from, to) in milliseconds; an
    // empty pair where no bucket lies (beyond the part covered so far).
    PeakPair between(std::int64_t fromMs, std::int64_t toMs) const;
    // The bucket song time `ms` falls in.
    std::int64_t bucketAt(std::int64_t ms) const;

private:
    void closeBucket();

    int rate_ = 0;
    std::int64_t bucketFrames_ = 1;
    std::vector<PeakPair> buckets_;
    std::size_t handedOut_ = 0; // buckets already taken by takeNew
    // The bucket being filled.
    std::int64_t filled_ = 0;
    float low_ = 0;
    float high_ = 0;
};

} // namespace permina::core
