#pragma once

#include "AudioError.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace permina::audio {

// Decodes a song file piece by piece into interleaved stereo float samples at the file's own
// rate, or at 48 kHz when the file's is above what a sound server takes. Frame 0 is the first
// sample the encoder was given: encoder delay and priming (an MP3's LAME header, an M4A's edit
// list, Opus pre-skip) are dropped, so a sound at a known time in the source lands on the same
// frame whatever the format.
class SongDecoder {
public:
    static constexpr int kChannels = 2;

    SongDecoder();
    ~SongDecoder();
    SongDecoder(const SongDecoder&) = delete;
    SongDecoder& operator=(const SongDecoder&) = delete;

    // Opens the file and decodes its first piece, so a file that cannot play fails here. Another
    // thread may set `cancelled` meanwhile: the opening then stops at its next read and returns
    // AudioError::Cancelled.
    AudioError open(const std::string& path, const std::atomic<bool>* cancelled = nullptr);

    int sampleRate() const;
    // The length the container states, in frames; 0 when it states none.
    std::int64_t statedFrames() const;
    // The file's text for a tag ("title", "artist", "album"), from the container or else from
    // the sound stream (where Ogg files keep theirs), in UTF-8; empty when it has none.
    std::string tag(const char* key) const;

    // Writes up to `frames` frames and returns how many; 0 means the song has ended (or its data
    // stopped decoding, which ends it the same way).
    std::size_t read(float* target, std::size_t frames);

    // The next read starts at `frame`. Returns false when the file cannot seek there.
    bool seek(std::int64_t frame);
    // The song frame the next read starts at.
    std::int64_t nextFrame() const { return nextFrame_; }

private:
    bool decodeNext();
    void takeFrame();

    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::vector<float> pending_;  // converted samples of the last decoded frame not yet read
    std::size_t pendingAt_ = 0;   // frames of pending_ already read
    std::int64_t dropUntil_ = 0;  // after a seek: frames before this are decoded and dropped
    std::int64_t nextFrame_ = 0;  // song frame of the next sample handed out
    std::int64_t decodedAt_ = -1; // song frame of the next sample decoded; -1: not known yet
    bool ended_ = false;
};

} // namespace permina::audio
