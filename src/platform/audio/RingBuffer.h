/*
 * Two running frame counts hold the shared state: the writer advances one, the reader the other,
 * and their difference is what waits to be read. Each side copies its samples first and publishes
 * its count afterwards, so the other never touches frames still being copied. Neither call waits;
 * a full or empty ring moves 0 frames.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace permina::audio {

// Interleaved samples passed from one writer thread to one reader thread without a lock.
class RingBuffer {
public:
    RingBuffer(std::size_t frames, int channels)
        : channels_(static_cast<std::size_t>(channels)), capacity_(frames),
          data_(frames * static_cast<std::size_t>(channels)) {}

    std::size_t readable() const {
        return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
    }
    // The acquire pairs with the release store in read(), so room counts as free only once the
    // reader has copied out of it.
    std::size_t writable() const {
        return capacity_ -
               (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
    }

    // Both return the frames moved: at most what fits, or what is there.
    std::size_t write(const float* source, std::size_t frames) {
        const std::size_t count = std::min(frames, writable());
        const std::size_t start = written_.load(std::memory_order_relaxed);
        for (std::size_t done = 0; done < count;) {
            const std::size_t at = (start + done) % capacity_;
            // A run stops at the end of the storage: with capacity 10, start 8 and count 5, frames
            // go to 8-9, then 0-2.
            const std::size_t run = std::min(count - done, capacity_ - at);
            std::copy_n(source + done * channels_, run * channels_, data_.data() + at * channels_);
            done += run;
        }
        written_.store(start + count, std::memory_order_release);
        return count;
    }
    std::size_t read(float* target, std::size_t frames) {
        const std::size_t count = std::min(frames, readable());
        const std::size_t start = read_.load(std::memory_order_relaxed);
        for (std::size_t done = 0; done < count;) {
            const std::size_t at = (start + done) % capacity_;
            const std::size_t run = std::min(count - done, capacity_ - at);
            std::copy_n(data_.data() + at * channels_, run * channels_, target + done * channels_);
            done += run;
        }
        read_.store(start + count, std::memory_order_release);
        return count;
    }

private:
    std::size_t channels_;
    std::size_t capacity_;
    std::vector<float> data_;
    // Totals, not positions: equal counts mean empty, a difference of capacity_ means full.
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
};

} // namespace permina::audio
