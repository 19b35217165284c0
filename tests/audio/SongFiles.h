#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace permina::testing {

constexpr int kSongRate = 48000; // Opus decodes at 48 kHz whatever went in: compare like with like

// A stereo song of silence with a short click at each of `clicks` (in frames), written as a
// 16-bit WAV at `rate` frames a second.
void writeClickWav(const std::string& path, std::int64_t frames,
                   const std::vector<std::int64_t>& clicks, int rate = kSongRate);

// A sung-like note: a tone with overtones and a slight vibrato that swells in over 10 ms, holds
// and fades out over its last 30 ms.
struct Note {
    std::int64_t start = 0;  // frame
    std::int64_t length = 0; // frames
    double pitch = 440.0;    // Hz
    double level = 1.0;      // 1: loud; 0.1 is 20 dB softer
};

// A stereo song of `notes` over a quiet hiss (what a recording's background is), as a 16-bit
// WAV at `rate` frames a second. Notes may overlap: one may begin while another still sounds.
void writeNotesWav(const std::string& path, std::int64_t frames, const std::vector<Note>& notes,
                   int rate = kSongRate);

// A melody of 16 notes at uneven times (kMelodyStarts, in ms): loud and up to 16 dB softer, high
// and low, every third held into the next (no gap, only the pitch changes), the others after a
// rest of 60 ms. The onset finder's settings were chosen on it.
extern const std::vector<std::int64_t> kMelodyStarts;
inline constexpr std::int64_t kMelodyFrames = std::int64_t{9} * kSongRate;
std::vector<Note> melody();

// Encodes `wav` with the ffmpeg command into `target` (the codec follows its extension).
// Fails the test when ffmpeg fails.
void encodeWith(const std::string& wav, const std::string& target);

// Frames at which a click begins in `left`: where the level first rises well above the
// background, one hit per click (hits less than 0.1 s apart count once).
std::vector<std::int64_t> findClicks(const std::vector<float>& left);

} // namespace permina::testing
