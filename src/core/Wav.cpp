/*
 * Builds a whole WAV file in memory: a 44-byte header, then the samples. put16 and put32 write the
 * lowest byte first, whatever the machine's own byte order.
 */
#include "Wav.h"

namespace permina::core {

namespace {

void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xffU));
    out.push_back(static_cast<char>((value >> 8) & 0xffU));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xffffU);
    put16(out, value >> 16);
}

} // namespace

std::string pcmWav(std::span<const std::int16_t> samples, int sampleRate, int channels) {
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    const auto frameBytes = static_cast<std::uint32_t>(channels) * 2;
    std::string wav;
    wav.reserve(44 + dataBytes);
    wav += "RIFF";
    // This size leaves out "RIFF" and the size field itself: 44 - 8 = 36.
    put32(wav, 36 + dataBytes);
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1); // PCM
    put16(wav, static_cast<std::uint32_t>(channels));
    put32(wav, rate);
    // Bytes per second: 44100 frames of two channels give 44100 * 4 = 176400.
    put32(wav, rate * frameBytes);
    put16(wav, frameBytes);
    put16(wav, 16);
    wav += "data";
    put32(wav, dataBytes);
    for (const std::int16_t sample : samples) {
        // The cast keeps the bits of a negative sample: -2 becomes 0xFFFE, written FE FF.
        put16(wav, static_cast<std::uint16_t>(sample));
    }
    return wav;
}

} // namespace permina::core
