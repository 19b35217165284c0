#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace permina::core {

// The bytes of a WAV file holding 16-bit PCM `samples`, interleaved over `channels`, at
// `sampleRate` frames a second.
std::string pcmWav(std::span<const std::int16_t> samples, int sampleRate, int channels);

} // namespace permina::core
