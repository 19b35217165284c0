#include "SongStream.h"

#include "SongDecoder.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace permina::audio {

namespace {

constexpr std::size_t kChannels = SongDecoder::kChannels;
constexpr std::size_t kBlock = 1024; // frames decoded or stretched at a time

// Rubber Band in real-time mode, with its start padding fed in and its start delay cut off, so
// that what comes out lines up with what went in.
class Stretcher {
public:
    Stretcher(int rate, int tempoPercent)
        : band_(static_cast<std::size_t>(rate), kChannels,
                RubberBand::RubberBandStretcher::OptionProcessRealTime |
                    RubberBand::RubberBandStretcher::OptionEngineFaster,
                100.0 / tempoPercent, 1.0) {
        band_.setMaxProcessSize(kBlock);
        for (auto& channel : planes_) {
            channel.resize(kBlock);
        }
        std::size_t pad = band_.getPreferredStartPad();
        std::fill(planes_[0].begin(), planes_[0].end(), 0.0f);
        std::fill(planes_[1].begin(), planes_[1].end(), 0.0f);
        while (pad > 0) {
            const std::size_t count = std::min(pad, kBlock);
            process(count, false);
            pad -= count;
        }
        toCut_ = band_.getStartDelay();
    }

    // Samples wanted before more output can come.
    std::size_t wanted() const {
        return std::clamp<std::size_t>(band_.getSamplesRequired(), 1, kBlock);
    }

    void feed(const float* interleaved, std::size_t frames, bool last) {
        for (std::size_t i = 0; i < frames; ++i) {
            planes_[0][i] = interleaved[i * kChannels];
            planes_[1][i] = interleaved[i * kChannels + 1];
        }
        process(frames, last);
    }

    // Frames ready, -1 when the last has been taken after the final feed.
    int available() {
        int ready = band_.available();
        while (ready > 0 && toCut_ > 0) {
            const auto cut = static_cast<std::size_t>(
                std::min<std::size_t>({toCut_, static_cast<std::size_t>(ready), kBlock}));
            retrievePlanes(cut);
            toCut_ -= cut;
            ready = band_.available();
        }
        return ready;
    }

    std::size_t take(float* interleaved, std::size_t frames) {
        const std::size_t got = retrievePlanes(std::min(frames, kBlock));
        for (std::size_t i = 0; i < got; ++i) {
            interleaved[i * kChannels] = planes_[0][i];
            interleaved[i * kChannels + 1] = planes_[1][i];
        }
        return got;
    }

private:
    void process(std::size_t frames, bool last) {
        const std::array<const float*, kChannels> in{planes_[0].data(), planes_[1].data()};
        band_.process(in.data(), frames, last);
    }
    std::size_t retrievePlanes(std::size_t frames) {
        const std::array<float*, kChannels> out{planes_[0].data(), planes_[1].data()};
        return band_.retrieve(out.data(), frames);
    }

    RubberBand::RubberBandStretcher band_;
    std::array<std::vector<float>, kChannels> planes_;
    std::size_t toCut_ = 0;
};

} // namespace

SongStream::SongStream(SongDecoder& decoder, std::int64_t startFrame, int tempoPercent,
                       std::int64_t stopFrame)
    : decoder_(decoder), startFrame_(startFrame), tempoPercent_(tempoPercent),
      stopFrame_(stopFrame),
      // About 0.4 s of sound at any tempo: enough to ride out a slow disk or a busy core.
      ring_(static_cast<std::size_t>(decoder.sampleRate()) * 2 / 5, SongDecoder::kChannels) {
    worker_ = std::thread([this] { run(); });
}

SongStream::~SongStream() {
    stopping_ = true;
    wake_.notify_all();
    worker_.join();
}

std::size_t SongStream::pull(float* target, std::size_t frames) {
    const std::size_t got = ring_.read(target, frames);
    if (got > 0) {
        wake_.notify_one();
    }
    return got;
}

bool SongStream::exhausted() const {
    return decoded_.load() && ring_.readable() == 0;
}

// Sleeps until the reader has made room; the timeout covers a wake-up sent between the check
// and the wait, since the reader never takes the lock.
void SongStream::wait() {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(20));
}

void SongStream::run() {
    std::int64_t decodedFrames = 0;
    if (decoder_.nextFrame() != startFrame_ && !decoder_.seek(startFrame_)) {
        decoded_ = true;
        endFrame_ = startFrame_;
        return;
    }
    std::array<float, kBlock * kChannels> block{};
    std::unique_ptr<Stretcher> stretcher;
    if (tempoPercent_ < 100) {
        stretcher = std::make_unique<Stretcher>(decoder_.sampleRate(), tempoPercent_);
    }
    bool inputDone = false;
    // Frames of the song still to decode before the stop frame.
    const auto leftOf = [&](std::size_t frames) {
        if (stopFrame_ < 0) {
            return frames;
        }
        const std::int64_t left =
            std::max<std::int64_t>(stopFrame_ - startFrame_ - decodedFrames, 0);
        return static_cast<std::size_t>(
            std::min<std::int64_t>(left, static_cast<std::int64_t>(frames)));
    };
    std::int64_t written = 0; // frames out of the stretcher
    const std::int64_t stopOutput = (stopFrame_ - startFrame_) * 100 / tempoPercent_;
    while (!stopping_) {
        if (ring_.writable() < kBlock) {
            wait();
            continue;
        }
        if (!stretcher) {
            const std::size_t want = leftOf(kBlock);
            const std::size_t got = want > 0 ? decoder_.read(block.data(), want) : 0;
            ring_.write(block.data(), got);
            decodedFrames += static_cast<std::int64_t>(got);
            if (got < kBlock) {
                break;
            }
            continue;
        }
        const int ready = stretcher->available();
        // What the stretcher gives past the stop frame's output frame is after the stop.
        const std::size_t room = stopFrame_ < 0 ? kBlock
                                                : static_cast<std::size_t>(std::clamp<std::int64_t>(
                                                      stopOutput - written, 0, kBlock));
        if (room == 0) {
            break;
        }
        if (ready > 0) {
            const std::size_t got = stretcher->take(
                block.data(), std::min<std::size_t>(static_cast<std::size_t>(ready), room));
            ring_.write(block.data(), got);
            written += static_cast<std::int64_t>(got);
        } else if (ready < 0 || inputDone) {
            break;
        } else {
            const std::size_t wanted = stretcher->wanted();
            const std::size_t want = leftOf(wanted);
            const std::size_t got = want > 0 ? decoder_.read(block.data(), want) : 0;
            decodedFrames += static_cast<std::int64_t>(got);
            inputDone = got < wanted;
            stretcher->feed(block.data(), got, inputDone);
        }
    }
    if (!stopping_) {
        endFrame_ = startFrame_ + decodedFrames;
        decoded_ = true;
    }
}

} // namespace permina::audio
