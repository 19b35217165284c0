/*
 * Makes the songs the audio tests run on and finds the clicks in what was decoded. Samples are
 * synthesized in mono, written as 16-bit stereo WAV, and can then be turned into other formats by
 * the ffmpeg command. The output is the same on each run, so tests can compare onsets with fixed
 * frame numbers. The click's strength and the threshold in findClicks belong together: change one
 * and the other must still fit.
 */
#include "SongFiles.h"

#include "core/Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace permina::testing {

namespace {

// The mono `samples` as a stereo file, the same on both channels.
void writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    std::vector<std::int16_t> stereo;
    stereo.reserve(samples.size() * 2);
    for (const std::int16_t sample : samples) {
        stereo.push_back(sample);
        stereo.push_back(sample);
    }
    std::ofstream out(path, std::ios::binary);
    out << core::pcmWav(stereo, rate, 2);
    // A fatal failure here leaves just this helper; the calling test runs on unless it checks for
    // it.
    ASSERT_TRUE(out.good()) << path;
}

} // namespace

void writeClickWav(const std::string& path, std::int64_t frames,
                   const std::vector<std::int64_t>& clicks, int rate) {
    // Starts as silence; clicks are written over it. Each position must be zero or more, and one
    // at or past the end writes nothing.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    // A click: a 2 ms burst of a 3 kHz tone that starts at full strength, so its onset is sharp
    // and lossy codecs keep it.
    const std::int64_t burst = rate / 500;
    // At 48 kHz a burst is 96 frames. The cosine makes its first sample the peak, 20000, which is
    // about 0.61 of full scale.
    for (const std::int64_t at : clicks) {
        for (std::int64_t i = 0; i < burst && at + i < frames; ++i) {
            const double phase = 2.0 * M_PI * 3000.0 * static_cast<double>(i) / rate;
            samples[static_cast<std::size_t>(at + i)] =
                static_cast<std::int16_t>(std::lround(20000.0 * std::cos(phase)));
        }
    }
    writeWav(path, samples, rate);
}

void writeNotesWav(const std::string& path, std::int64_t frames, const std::vector<Note>& notes,
                   int rate) {
    std::vector<double> mix(static_cast<std::size_t>(frames));
    // The hiss: 40 dB below a note, the same every run.
    std::uint32_t seed = 12345;
    for (double& sample : mix) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The top 24 bits
        // become a value from -0.5 up to 0.5, so the hiss stays within 0.0025.
        seed = seed * 1664525u + 1013904223u;
        sample = 0.005 * (static_cast<double>(seed >> 8) / (1u << 24) - 0.5);
    }
    const double attack = 0.010 * rate;
    const double release = 0.030 * rate;
    for (const Note& note : notes) {
        // The envelope is the lowest of the rise, the hold at 1 and the fall. At 48 kHz the rise
        // takes 480 frames, so frame 240 has half strength, and the fall covers the last 1440.
        for (std::int64_t i = 0; i < note.length && note.start + i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            const auto left = static_cast<double>(note.length - i);
            const double envelope =
                std::min({1.0, static_cast<double>(i) / attack, left / release});
            // The vibrato shifts the phase, not the pitch: 0.3 * 5.5 swings the fundamental by
            // about 1.65 Hz either way.
            const double phase = 2.0 * M_PI * note.pitch * t + 0.3 * std::sin(2.0 * M_PI * 5.5 * t);
            double tone = 0.0;
            for (int overtone = 1; overtone <= 5; ++overtone) {
                tone += std::sin(overtone * phase) / overtone;
            }
            // Added, not assigned, so overlapping notes and the hiss sum up.
            mix[static_cast<std::size_t>(note.start + i)] += 0.25 * note.level * envelope * tone;
        }
    }
    std::vector<std::int16_t> samples(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        // Clamped before scaling, since summed notes can pass 1.0 and would not fit 16 bits.
        samples[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32000.0));
    }
    writeWav(path, samples, rate);
}

const std::vector<std::int64_t> kMelodyStarts = {500,  1013, 1377, 1790, 2300, 2611, 3107, 3400,
                                                 3950, 4512, 4800, 5333, 6021, 6480, 7000, 7777};

std::vector<Note> melody() {
    // Pitches and levels are indexed by the position in kMelodyStarts, so all three need the same
    // number of entries.
    const double pitches[] = {220, 262, 294, 330, 392, 440, 330, 262,
                              523, 494, 440, 392, 196, 247, 659, 330};
    const double levels[] = {1, 0.6, 1, 0.3, 1, 0.15, 0.8, 1, 0.5, 1, 0.25, 1, 0.7, 1, 0.4, 1};
    const auto frames = [](std::int64_t ms) { return ms * kSongRate / 1000; };
    std::vector<Note> notes;
    notes.reserve(kMelodyStarts.size());
    for (std::size_t i = 0; i < kMelodyStarts.size(); ++i) {
        const std::int64_t start = kMelodyStarts[i];
        const std::int64_t next = i + 1 < kMelodyStarts.size() ? kMelodyStarts[i + 1] : start + 600;
        // Note 0 runs from 500 ms for 513 + 20 ms, 20 ms into note 1; note 1 lasts 364 - 60 = 304
        // ms.
        const std::int64_t length = i % 3 == 0 ? next - start + 20 : next - start - 60;
        notes.push_back({frames(start), frames(length), pitches[i], levels[i]});
    }
    return notes;
}

void encodeWith(const std::string& wav, const std::string& target) {
    std::string codec;
    if (target.ends_with(".mp3")) {
        codec = "-c:a libmp3lame -q:a 4"; // VBR, with the encoder's LAME header
    } else if (target.ends_with(".m4a")) {
        codec = "-c:a aac -b:a 160k";
    } else if (target.ends_with(".ogg")) {
        codec = "-c:a libvorbis -q:a 5";
    } else if (target.ends_with(".opus")) {
        codec = "-c:a libopus -b:a 128k";
    } else if (target.ends_with(".flac")) {
        codec = "-c:a flac";
    } else {
        codec = "-c:a pcm_s16le";
    }
    // The quotes keep paths with spaces whole, and -y replaces an existing target without asking.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + wav +
                                "' " + codec + " '" + target + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<std::int64_t> findClicks(const std::vector<float>& left) {
    std::vector<std::int64_t> found;
    // 4800 frames, counted from the last recorded onset. A burst swings through zero and crosses
    // the threshold repeatedly; those later crossings are dropped as the same click.
    const std::int64_t quiet = kSongRate / 10;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) > 0.3f) {
            const auto at = static_cast<std::int64_t>(i);
            if (found.empty() || at - found.back() > quiet) {
                found.push_back(at);
            }
        }
    }
    return found;
}

} // namespace permina::testing
