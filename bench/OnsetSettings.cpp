// How well each setting of aubio's onset detector finds the notes of the synthetic melody the
// tests use, as WAV and as MP3: the table the onset finder's settings were chosen from. Not a
// timing: it counts notes found, onsets found where no note begins, and how far off they are.
//
// Usage: permina_onset_settings [FOLDER]   (the songs are written there, by default /tmp)
#include "audio/SongFiles.h"
#include "platform/audio/OnsetFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using permina::audio::OnsetSettings;

struct Score {
    int hits = 0;     // notes with an onset within 30 ms
    int false_ = 0;   // onsets with no note within 30 ms
    double worst = 0; // ms, of the hits
    double mean = 0;  // ms, of the hits
};

Score score(const std::string& path, const OnsetSettings& settings) {
    const std::vector<std::int64_t> found = permina::audio::findOnsets(path, nullptr, settings);
    const auto& starts = permina::testing::kMelodyStarts;
    const auto near = [](std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= 30; };
    Score result;
    for (const std::int64_t start : starts) {
        double best = 1e9;
        for (const std::int64_t onset : found) {
            best = std::min(best, static_cast<double>(std::llabs(onset - start)));
        }
        if (best <= 30) {
            ++result.hits;
            result.mean += best;
            result.worst = std::max(result.worst, best);
        }
    }
    for (const std::int64_t onset : found) {
        if (std::none_of(starts.begin(), starts.end(),
                         [&](std::int64_t start) { return near(onset, start); })) {
            ++result.false_;
        }
    }
    if (result.hits > 0) {
        result.mean /= result.hits;
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const std::string wav = folder + "/permina-melody.wav";
    const std::string mp3 = folder + "/permina-melody.mp3";
    permina::testing::writeNotesWav(wav, permina::testing::kMelodyFrames,
                                    permina::testing::melody());
    permina::testing::encodeWith(wav, mp3);

    std::printf("%zu notes; hit: an onset within 30 ms of a note start; worst and mean: ms off\n",
                permina::testing::kMelodyStarts.size());
    std::printf("%-9s %6s %4s %5s %5s %5s %6s | %4s %5s %5s %5s | %4s %5s %5s %5s\n", "method",
                "window", "hop", "thr", "white", "comp", "silenc", "hit", "false", "worst", "mean",
                "mp3:", "false", "worst", "mean");
    for (const char* method :
         {"complex", "specflux", "hfc", "energy", "phase", "specdiff", "kl", "mkl"}) {
        for (const unsigned window : {1024u, 2048u}) {
            for (const unsigned hop : {128u, 256u}) {
                for (const float threshold : {0.05f, 0.1f, 0.2f, 0.3f}) {
                    for (const bool whitening : {false, true}) {
                        for (const float compression : {0.0f, 10.0f}) {
                            for (const float silence : {-50.0f, -70.0f}) {
                                OnsetSettings s;
                                s.method = method;
                                s.window = window;
                                s.hop = hop;
                                s.threshold = threshold;
                                s.whitening = whitening;
                                s.compression = compression;
                                s.silence = silence;
                                const Score a = score(wav, s);
                                const Score b = score(mp3, s);
                                std::printf("%-9s %6u %4u %5.2f %5d %5.0f %6.0f | %4d %5d %5.0f "
                                            "%5.1f | %4d %5d %5.0f %5.1f\n",
                                            method, window, hop, static_cast<double>(threshold),
                                            whitening ? 1 : 0, static_cast<double>(compression),
                                            static_cast<double>(silence), a.hits, a.false_, a.worst,
                                            a.mean, b.hits, b.false_, b.worst, b.mean);
                            }
                        }
                    }
                }
            }
        }
    }
    return 0;
}
