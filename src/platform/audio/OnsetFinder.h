#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace permina::audio {

// How aubio's onset detector is run over a song. The defaults were chosen with
// bench/OnsetSettings.cpp, which runs every detection method at windows of 1024 and 2048 frames,
// hops of 128 and 256, thresholds 0.05 to 0.3, with and without whitening and log compression,
// over the tests' synthetic melody (16 sung-like notes, up to 16 dB softer, some held into the
// next, over a hiss) as WAV and as MP3. Log compression made the difference: "specdiff" and
// "complex" with it found all 16 notes in both with no false onset, specdiff within 3 ms (0.7 ms
// on average), complex within 4 ms (1.8 ms); without it they found false ones or missed notes.
// On 300 repeated notes, specdiff put 3 onsets where a note fades out, complex 32.
struct OnsetSettings {
    const char* method = "specdiff";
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
