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

// Encodes `wav` with the ffmpeg command into `target` (the codec follows its extension).
// Fails the test when ffmpeg fails.
void encodeWith(const std::string& wav, const std::string& target);

// Frames at which a click begins in `left`: where the level first rises well above the
// background, one hit per click (hits less than 0.1 s apart count once).
std::vector<std::int64_t> findClicks(const std::vector<float>& left);

} // namespace permina::testing
