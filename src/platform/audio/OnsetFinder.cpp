/*
 * Decodes a song from its start, mixes it to mono and feeds it hop by hop to aubio's onset
 * detector, gathering the times found in milliseconds. A song that does not open, a detector that
 * cannot be set up and a cancelled search all give an empty list, the same as a song without
 * onsets.
 */
#include "OnsetFinder.h"

#include "SongDecoder.h"

#include <aubio/aubio.h>

#include <memory>

namespace permina::audio {

namespace {

struct OnsetDeleter {
    void operator()(aubio_onset_t* onset) const { del_aubio_onset(onset); }
};
struct VectorDeleter {
    void operator()(fvec_t* vector) const { del_fvec(vector); }
};

// Relaxed order is enough because the flag guards no other data; a null pointer means the search
// cannot be cancelled.
bool stopped(const std::atomic<bool>* cancelled) {
    return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

} // namespace

std::vector<std::int64_t> findOnsets(const std::string& path, const std::atomic<bool>* cancelled,
                                     const OnsetSettings& settings) {
    SongDecoder decoder;
    if (decoder.open(path, cancelled) != AudioError::None) {
        return {};
    }
    const auto rate = static_cast<unsigned>(decoder.sampleRate());
    const std::unique_ptr<aubio_onset_t, OnsetDeleter> onset(
        new_aubio_onset(settings.method, settings.window, settings.hop, rate));
    const std::unique_ptr<fvec_t, VectorDeleter> input(new_fvec(settings.hop));
    const std::unique_ptr<fvec_t, VectorDeleter> found(new_fvec(1));
    if (!onset || !input || !found) {
        return {};
    }
    aubio_onset_set_threshold(onset.get(), settings.threshold);
    aubio_onset_set_silence(onset.get(), settings.silence);
    aubio_onset_set_minioi_ms(onset.get(), settings.gapMs);
    aubio_onset_set_awhitening(onset.get(), settings.whitening ? 1 : 0);
    aubio_onset_set_compression(onset.get(), settings.compression);

    std::vector<std::int64_t> onsets;
    std::vector<float> stereo(std::size_t{settings.hop} * SongDecoder::kChannels);
    bool ended = false;
    while (!ended) {
        // Looked at once per hop; the onsets found so far are thrown away.
        if (stopped(cancelled)) {
            return {};
        }
        // One hop of the mono mixdown; the last is padded with silence.
        std::size_t filled = 0;
        while (filled < settings.hop) {
            // A read may give less than asked, so reads repeat until the hop is full, each mixed
            // in behind the last.
            const std::size_t got = decoder.read(stereo.data(), settings.hop - filled);
            if (got == 0) {
                ended = true;
                break;
            }
            for (std::size_t i = 0; i < got; ++i) {
                input->data[filled + i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
            }
            filled += got;
        }
        // A song that ends exactly on a hop boundary leaves nothing here, and no hop of pure
        // silence is fed in.
        if (filled == 0) {
            break;
        }
        for (std::size_t i = filled; i < settings.hop; ++i) {
            input->data[i] = 0.0f;
        }
        aubio_onset_do(onset.get(), input.get(), found.get());
        if (found->data[0] != 0.0f) {
            // aubio gives the onset in frames, its own look-ahead already taken off.
            const auto frame = static_cast<std::int64_t>(aubio_onset_get_last(onset.get()));
            // Half the rate is added to round to the nearest millisecond: frame 1000 at 44100 Hz
            // is 22.68 ms and gives 23.
            onsets.push_back((frame * 1000 + rate / 2) / rate);
        }
    }
    return onsets;
}

} // namespace permina::audio
