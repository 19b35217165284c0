/*
 * Joins the decoder, the tempo stream, the sound server output and the onset search to the
 * abstract engine interface. A caller gets the engine from the C entry point, makes a song, opens
 * it, then makes a stream over it, which an output pulls from. Songs and streams only forward
 * their calls; the stream is built on the song's own decoder, not on a second one.
 */
#include "Engine.h"
#include "OnsetFinder.h"
#include "PulseOutput.h"
#include "SongDecoder.h"
#include "SongStream.h"

namespace permina::audio {
namespace {

class DecodedSong : public Song {
public:
    AudioError open(const std::string& path, const std::atomic<bool>* cancelled) override {
        return decoder_.open(path, cancelled);
    }
    int sampleRate() const override { return decoder_.sampleRate(); }
    std::int64_t statedFrames() const override { return decoder_.statedFrames(); }
    std::string tag(const char* key) const override { return decoder_.tag(key); }
    std::size_t read(float* target, std::size_t frames) override {
        return decoder_.read(target, frames);
    }
    bool seek(std::int64_t frame) override { return decoder_.seek(frame); }

    // Not part of Song: makeStream() reaches the decoder through it, past the interface.
    SongDecoder& decoder() { return decoder_; }

private:
    SongDecoder decoder_;
};

class StretchedStream : public Stream {
public:
    StretchedStream(SongDecoder& decoder, std::int64_t startFrame, int tempoPercent,
                    std::int64_t stopFrame)
        : stream_(decoder, startFrame, tempoPercent, stopFrame) {}
    std::size_t pull(float* target, std::size_t frames) override {
        return stream_.pull(target, frames);
    }
    bool exhausted() const override { return stream_.exhausted(); }
    std::int64_t endFrame() const override { return stream_.endFrame(); }

private:
    SongStream stream_;
};

class ModuleEngine : public Engine {
public:
    std::unique_ptr<Song> makeSong() override { return std::make_unique<DecodedSong>(); }
    std::unique_ptr<Stream> makeStream(Song& song, std::int64_t startFrame, int tempoPercent,
                                       std::int64_t stopFrame) override {
        // Every song of this engine is one it made.
        return std::make_unique<StretchedStream>(static_cast<DecodedSong&>(song).decoder(),
                                                 startFrame, tempoPercent, stopFrame);
    }
    std::unique_ptr<AudioOutput> makeServerOutput() override {
        return std::make_unique<PulseOutput>();
    }
    std::vector<std::int64_t> findOnsets(const std::string& path,
                                         const std::atomic<bool>* cancelled) override {
        // Qualified, since the bare name would find this method and call itself without end. The
        // settings stay at their defaults.
        return audio::findOnsets(path, cancelled);
    }
    std::unique_ptr<VideoRenderer> makeVideoRenderer() override {
        return audio::makeVideoRenderer();
    }
};

} // namespace
} // namespace permina::audio

// C linkage keeps the name unmangled, and default visibility exports it even where the build hides
// symbols.
extern "C" __attribute__((visibility("default"))) permina::audio::Engine*
permina_song_engine(int version) {
    if (version != permina::audio::kEngineVersion) {
        return nullptr;
    }
    // Built at the first call whose version matches and shared by all later ones; callers must not
    // delete it.
    static permina::audio::ModuleEngine engine;
    return &engine;
}
