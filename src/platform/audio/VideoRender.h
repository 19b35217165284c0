#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace permina::audio {

// What a karaoke video is made of: the song, a script of subtitles drawn over a still
// background, the frame size and rate.
struct VideoJob {
    std::string song;   // the song file, decoded for the sound track and its length
    std::string script; // an ASS script in UTF-8, drawn at the frame size (its PlayRes)
    int width = 1280;
    int height = 720;
    int fps = 30;
    // width * height pixels, 0xffRRGGBB, row by row: the background every frame is drawn over.
    std::vector<std::uint32_t> background;
    // Frames drawn side by side; 0: one a core.
    int threads = 0;
};

// Why a video could not be made; the platform's facade turns each into a text for the user.
enum class VideoError {
    None,
    Cancelled,
    SongUnreadable, // the song does not open or decode
    MissingFont,    // a font the script's styles name is not installed
    CannotCreate,   // the output file cannot be made
    WriteError,     // the output could not be stored (a full disk)
    Encoder,        // an encoder is missing or refused the settings
};

struct VideoOutcome {
    VideoError error = VideoError::None;
    std::string detail; // the font's name, the system's or the library's word
    // Characters no installed font has a glyph for, in the order first met.
    std::vector<char32_t> missingGlyphs;
    std::int64_t frames = 0;     // video frames written
    std::int64_t songFrames = 0; // the song's length in audio frames
    int sampleRate = 0;
};

// Told of the frames done of all, from the thread that encodes.
using VideoProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Draws and encodes karaoke videos: libass draws the script, libx264 and AAC encode it with the
// song into MP4.
class VideoRenderer {
public:
    virtual ~VideoRenderer() = default;
    // Writes the video of `job` to `output` (a new file of the caller's: it is removed again on
    // any failure). Frames are drawn on worker threads; `cancelled` stops it at the next frame.
    virtual VideoOutcome encode(const VideoJob& job, const std::string& output,
                                const VideoProgress& progress,
                                const std::atomic<bool>* cancelled) = 0;
    // The frame at `ms` of song time as width * height pixels 0xffRRGGBB, drawn as encode draws
    // it; the song is not read.
    virtual VideoOutcome still(const VideoJob& job, std::int64_t ms,
                               std::vector<std::uint32_t>& pixels) = 0;
    // The fonts and glyphs the script needs and the system lacks, found by drawing each of its
    // events once, as encode would.
    virtual VideoOutcome check(const VideoJob& job) = 0;
    // The picture a song file holds (its cover art), as the bytes of an image file; empty when
    // it has none or cannot be read.
    virtual std::string coverArt(const std::string& song) = 0;
};

std::unique_ptr<VideoRenderer> makeVideoRenderer();

} // namespace permina::audio
