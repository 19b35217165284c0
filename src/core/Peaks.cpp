/*
 * Reduces interleaved samples to one low and high pair for each fixed run of frames, then answers
 * for spans of song time from those pairs. A partly filled bucket carries over from one add to the
 * next, so samples may come in pieces of any length; finish must follow the last piece, or the
 * tail stays out of the buckets. Lookups turn milliseconds into bucket numbers with the same rate
 * and bucket length.
 */
#include "Peaks.h"

#include <algorithm>
#include <cmath>

namespace permina::core {

namespace {
// Samples beyond full scale are clamped first: 1.5 gives 32767 and -1.5 gives -32767, so -32768
// never occurs.
std::int16_t toLevel(float sample) {
    const float clamped = std::clamp(sample, -1.0F, 1.0F);
    return static_cast<std::int16_t>(std::lround(clamped * 32767.0F));
}
} // namespace

std::int64_t Peaks::framesPerBucket(int rate) {
    if (rate <= 0) {
        return 1;
    }
    // Rounds up, so a rate of 44100 gives 56 frames a bucket, or 787.5 buckets a second.
    return (std::int64_t{rate} + kBucketsPerSecond - 1) / kBucketsPerSecond;
}

Peaks::Peaks(int rate, std::int64_t expectedFrames)
    : rate_(rate), bucketFrames_(framesPerBucket(rate)) {
    if (expectedFrames > 0) {
        // A stated length is the file's word: an hour at most is taken on trust.
        const std::int64_t trusted =
            std::min<std::int64_t>(expectedFrames, std::int64_t{rate} * 3600);
        buckets_.reserve(static_cast<std::size_t>(trusted / bucketFrames_ + 1));
    }
}

void Peaks::add(const float* samples, std::size_t frames, int channels) {
    const auto width = static_cast<std::size_t>(channels);
    std::size_t at = 0;
    while (at < frames) {
        // The rest of the bucket being filled, or of the samples given, whichever ends first.
        const std::size_t take =
            std::min(frames - at, static_cast<std::size_t>(bucketFrames_ - filled_));
        const float* from = samples + at * width;
        const std::size_t count = take * width;
        // Four lanes of extremes, so that the comparisons need not wait for one another.
        float low[4];
        float high[4];
        // A new bucket starts from its own first sample, since low_ and high_ still hold the
        // extremes of the bucket closed before it.
        for (int lane = 0; lane < 4; ++lane) {
            low[lane] = filled_ == 0 ? from[0] : low_;
            high[lane] = filled_ == 0 ? from[0] : high_;
        }
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            for (std::size_t lane = 0; lane < 4; ++lane) {
                low[lane] = std::min(low[lane], from[i + lane]);
                high[lane] = std::max(high[lane], from[i + lane]);
            }
        }
        for (; i < count; ++i) {
            low[0] = std::min(low[0], from[i]);
            high[0] = std::max(high[0], from[i]);
        }
        low_ = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
        high_ = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
        filled_ += static_cast<std::int64_t>(take);
        at += take;
        if (filled_ == bucketFrames_) {
            closeBucket();
        }
    }
}

void Peaks::closeBucket() {
    buckets_.push_back({toLevel(low_), toLevel(high_)});
    filled_ = 0;
}

void Peaks::finish() {
    if (filled_ > 0) {
        closeBucket();
    }
}

void Peaks::append(const std::vector<PeakPair>& buckets) {
    buckets_.insert(buckets_.end(), buckets.begin(), buckets.end());
}

std::vector<PeakPair> Peaks::takeNew() {
    // Buckets are copied, not removed, so lookups still see them; those added by append are handed
    // out too.
    std::vector<PeakPair> fresh(buckets_.begin() + static_cast<std::ptrdiff_t>(handedOut_),
                                buckets_.end());
    handedOut_ = buckets_.size();
    return fresh;
}

std::int64_t Peaks::coveredMilliseconds() const {
    if (rate_ <= 0) {
        return 0;
    }
    // A last bucket that finish closed early counts as full, so the result can pass the song's end
    // by less than a bucket.
    return static_cast<std::int64_t>(buckets_.size()) * bucketFrames_ * 1000 / rate_;
}

std::int64_t Peaks::bucketAt(std::int64_t ms) const {
    if (rate_ <= 0) {
        return 0;
    }
    // At 44100, 1000 ms is frame 44100, which lies in bucket 787.
    return ms * rate_ / 1000 / bucketFrames_;
}

PeakPair Peaks::between(std::int64_t fromMs, std::int64_t toMs) const {
    const auto count = static_cast<std::int64_t>(buckets_.size());
    const std::int64_t first = std::clamp<std::int64_t>(bucketAt(fromMs), 0, count);
    // A span shorter than a bucket still shows the bucket it lies in.
    const std::int64_t last =
        std::clamp<std::int64_t>(std::max(bucketAt(toMs), bucketAt(fromMs) + 1), 0, count);
    // Spans wholly before the start or past the last bucket clamp to equal ends and give the empty
    // pair.
    if (first >= last) {
        return {};
    }
    PeakPair pair = buckets_[static_cast<std::size_t>(first)];
    for (std::int64_t i = first + 1; i < last; ++i) {
        const PeakPair& bucket = buckets_[static_cast<std::size_t>(i)];
        pair.low = std::min(pair.low, bucket.low);
        pair.high = std::max(pair.high, bucket.high);
    }
    return pair;
}

} // namespace permina::core
