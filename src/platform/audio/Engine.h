#pragma once

#include "AudioOutput.h"
#include "VideoRender.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace permina::audio {

// A song file opened for playing: what the player asks of it. The decoder behind it is the
// engine's own.
class Song {
public:
    // Every frame is interleaved stereo.
    static constexpr int kChannels = 2;

    virtual ~Song() = default;
    // Opens the file and decodes its first piece; `cancelled`, set by another thread, stops the
    // opening at its next read (AudioError::Cancelled).
    virtual AudioError open(const std::string& path, const std::atomic<bool>* cancelled) = 0;
    virtual int sampleRate() const = 0;
    // The length the container states, in frames; 0 when it states none.
    virtual std::int64_t statedFrames() const = 0;
    // The file's text for "title", "artist" or "album" in UTF-8; empty when it has none.
    virtual std::string tag(const char* key) const = 0;
    // Interleaved stereo frames from the next frame on; 0 once the song has ended.
    virtual std::size_t read(float* target, std::size_t frames) = 0;
    // The next read starts at `frame`; false when the file cannot seek there.
    virtual bool seek(std::int64_t frame) = 0;
};

// A song played from one frame on at one tempo, decoded ahead on a thread of its own.
class Stream : public AudioSource {
public:
    // The song frame where the song ends, once decoding has reached it; -1 before.
    virtual std::int64_t endFrame() const = 0;
};

// The song engine: decoding, slower playback, the sound server's output and the onsets. It lives in
// a module of its own that the program loads when the first song is bound, so that a start without
// a song costs what a plain Qt program costs.
class Engine {
public:
    virtual ~Engine() = default;
    virtual std::unique_ptr<Song> makeSong() = 0;
    // `song` is the stream's alone until the stream is destroyed. With `stopFrame` not -1 the
    // stream ends there, as if the song did.
    virtual std::unique_ptr<Stream> makeStream(Song& song, std::int64_t startFrame,
                                               int tempoPercent, std::int64_t stopFrame) = 0;
    // The sound server's output.
    virtual std::unique_ptr<AudioOutput> makeServerOutput() = 0;
    // Where notes and syllables begin in the song at `path`, in milliseconds of song time, in
    // order, found with a decoder of its own. Slow (it decodes the whole song): call it off the
    // GUI thread. Empty when there are none, the file does not decode, or `cancelled` (set by
    // another thread) stopped it.
    virtual std::vector<std::int64_t> findOnsets(const std::string& path,
                                                 const std::atomic<bool>* cancelled) = 0;
    // Draws and encodes karaoke videos (libass, libx264, AAC), with the song decoded as above.
    virtual std::unique_ptr<VideoRenderer> makeVideoRenderer() = 0;
};

} // namespace permina::audio

// The module's one entry point; `version` must be kEngineVersion, else it returns null.
extern "C" permina::audio::Engine* permina_song_engine(int version);

namespace permina::audio {
// Changes whenever the interface above does, so a stale module is refused, not called wrongly.
inline constexpr int kEngineVersion = 5;
} // namespace permina::audio
