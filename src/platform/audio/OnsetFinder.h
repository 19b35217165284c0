#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace permina::audio {

// How aubio's onset detector is run over a song. The defaults were chosen by measuring every
// detection method at windows of 1024 and 2048 frames, hops of 128 and 256, thresholds 0.05 to
// 0.2, with and without whitening and log compression, on a synthetic melody (16 sung-like notes,
// loud and 16 dB softer, some held into the next, over a hiss) as WAV and as MP3: "complex" with
// log compression was the one setting to find all 16 notes in both with no false onset, each
// within 4 ms (1.8 ms on average). Without compression it found almost none of them.
struct OnsetSettings {
    const char* method = "complex";
    unsigned window = 1024;    // frames of the spectrum
    unsigned hop = 256;        // frames between two looks
    float threshold = 0.1f;    // peak picking: lower finds more, soft ones and false ones
    float silence = -50.0f;    // dB below which nothing counts as an onset
    float gapMs = 50.0f;       // the shortest time between two onsets
    bool whitening = false;    // aubio's adaptive whitening of the spectrum
    float compression = 10.0f; // aubio's log compression of the spectrum; 0: none
};

// The times where notes or syllables begin in the song at `path`, in milliseconds of song time,
// in order; empty when there are none, when the file does not decode, or when `cancelled` (set
// by another thread) stopped the search.
std::vector<std::int64_t> findOnsets(const std::string& path, const std::atomic<bool>* cancelled,
                                     const OnsetSettings& settings = {});

} // namespace permina::audio
