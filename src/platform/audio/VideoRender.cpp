/*
 * Turns a song and a subtitle script into an H.264 and AAC mp4, and also gives stills, a font and
 * glyph check and the picture attached to a song. An encode first holds the whole sound as packets
 * in memory, then worker threads draw text over one shared background into a ring of slots, while
 * the calling thread takes the frames in order, encodes them and writes them between the sound
 * packets. Workers own their libass objects and pass frames over through FramePipe's mutex and
 * slot state. Errors travel as VideoOutcome values, and owning pointers release the FFmpeg objects
 * on early returns.
 */
#include "VideoRender.h"

#include "SongDecoder.h"

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace permina::audio {
namespace {

// Matched word for word in onAssMessage, so a libass that phrases it differently leaves missing
// glyphs unreported. It ends in 0x so that the hex digits of the character follow at once.
constexpr std::string_view kNoGlyph = "failed to find any fallback with glyph 0x";

// The cores this process may run on (a taskset narrows them), not all the machine has.
int usableCores() {
    // Only the calling thread's mask is asked for (pid 0). When the call fails, the count falls
    // back to the hardware's, which may be reported as 0 and is then raised to 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Both sides are widened before the product, so the multiplication is not done in int.
std::size_t areaOf(const VideoJob& job) {
    return static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height);
}

// What libass says while it draws, kept where the drawing's owner can read it.
struct AssMessages {
    // Each missing character once, in the order libass first reported it; it grows over all draws
    // of one AssDrawing.
    std::vector<char32_t> missing;
};

// Called by libass in the thread that is drawing, with `data` pointing at that drawing's own
// AssMessages, so the list needs no lock.
void onAssMessage(int level, const char* format, va_list args, void* data) {
    if (level > 4) {
        return; // its chatter about each font it picks
    }
    char text[512];
    // Messages longer than 511 characters are cut and still end in a null.
    std::vsnprintf(text, sizeof text, format, args);
    const std::string_view line(text);
    const auto at = line.find(kNoGlyph);
    if (at == std::string_view::npos) {
        return;
    }
    // strtoul stops at the first character that is no hex digit: a message going on with "4E2D,
    // ..." after the 0x gives U+4E2D.
    const char32_t glyph = static_cast<char32_t>(
        std::strtoul(std::string(line.substr(at + kNoGlyph.size())).c_str(), nullptr, 16));
    auto& missing = static_cast<AssMessages*>(data)->missing;
    if (std::find(missing.begin(), missing.end(), glyph) == missing.end()) {
        missing.push_back(glyph);
    }
}

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// avformat_free_context does not close the output file, so that is done first, except for formats
// that do no file access through `pb`. A `pb` already closed with avio_closep is null and is not
// closed twice.
struct FormatCloser {
    void operator()(AVFormatContext* format) const {
        if (format != nullptr && format->pb != nullptr &&
            !(format->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&format->pb);
        }
        avformat_free_context(format);
    }
};
struct CodecCloser {
    // FFmpeg's free functions take the address of the pointer and null it; here that is the
    // parameter, a copy, which is enough because unique_ptr drops its own.
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleCloser {
    void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;
using Scale = std::unique_ptr<SwsContext, ScaleCloser>;

// A picture in the encoder's form (YUV 4:2:0, BT.709, video range), and the background in it.
Frame makePicture(int width, int height) {
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them. It may pad the rows, so code that walks the pixels steps by linesize and not by width.
    // The pixels are not set here; callers that show the picture fill it first.
    Frame picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    av_frame_get_buffer(picture.get(), 0);
    return picture;
}

// The size stays the same and only the pixel form changes. Both directions go through here so that
// a still is turned back to RGB with the same matrix and ranges the background was converted with.
Scale converter(int width, int height, AVPixelFormat from, AVPixelFormat to) {
    Scale scale(sws_getContext(width, height, from, width, height, to, SWS_BILINEAR, nullptr,
                               nullptr, nullptr));
    const bool toVideo = to == AV_PIX_FMT_YUV420P;
    // Full-range RGB in, video-range YUV out, or the other way round.
    sws_setColorspaceDetails(scale.get(), sws_getCoefficients(SWS_CS_ITU709), toVideo ? 1 : 0,
                             sws_getCoefficients(SWS_CS_ITU709), toVideo ? 0 : 1, 0, 1 << 16,
                             1 << 16);
    return scale;
}

Frame backgroundPicture(const VideoJob& job) {
    Frame picture = makePicture(job.width, job.height);
    std::vector<std::uint32_t> pixels = job.background;
    // A background of another size is cut or filled up with opaque black, so that sws_scale never
    // reads past the end. This serves stills; an encode refuses a wrong size before it gets here.
    pixels.resize(areaOf(job), 0xff000000u);
    const Scale scale = converter(job.width, job.height, AV_PIX_FMT_RGB32, AV_PIX_FMT_YUV420P);
    const auto* source = reinterpret_cast<const std::uint8_t*>(pixels.data());
    const int stride = job.width * 4;
    sws_scale(scale.get(), &source, &stride, 0, job.height, picture->data, picture->linesize);
    return picture;
}

// A picture as width * height pixels 0xffRRGGBB.
std::vector<std::uint32_t> pixelsOf(const AVFrame& picture) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(picture.width) *
                                      static_cast<std::size_t>(picture.height));
    const Scale scale =
        converter(picture.width, picture.height, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGB32);
    auto* target = reinterpret_cast<std::uint8_t*>(pixels.data());
    const int stride = picture.width * 4;
    sws_scale(scale.get(), picture.data, picture.linesize, 0, picture.height, &target, &stride);
    return pixels;
}

// An opaque colour of libass ("RRGGBB" then alpha) in the picture's form.
struct YuvColour {
    int y = 0;
    int u = 0;
    int v = 0;
};
// The 219 and 224 squeeze full-range values into video range: white gives y 235 with u and v at
// 128, pure red gives y 63, u 102, v 240. The lowest byte is not read here; blend() takes the
// opacity from it.
YuvColour yuvOf(std::uint32_t colour) {
    const double r = static_cast<double>(colour >> 24);
    const double g = static_cast<double>((colour >> 16) & 0xff);
    const double b = static_cast<double>((colour >> 8) & 0xff);
    const auto round = [](double value) { return static_cast<int>(std::lround(value)); };
    return {round(16 + (0.2126 * r + 0.7152 * g + 0.0722 * b) * 219 / 255),
            round(128 + (-0.1146 * r - 0.3854 * g + 0.5 * b) * 224 / 255),
            round(128 + (0.5 * r - 0.4542 * g - 0.0458 * b) * 224 / 255)};
}

// `under` moved towards `over` by `alpha` of 255 * 255.
std::uint8_t mix(std::uint8_t under, int over, int alpha) {
    // Alpha is a product of two bytes, hence the divisor 65025 = 255 * 255; 32512 is half of it,
    // for rounding. Going from 16 to 235 with alpha 32640 (128 * 255) adds 110 and gives 126. The
    // largest product, 255 * 65025, fits an int with room to spare.
    return static_cast<std::uint8_t>(under + ((over - under) * alpha + 32512) / 65025);
}

// One drawing of the script: libass's library, renderer and track, used by one thread only.
class AssDrawing {
public:
    explicit AssDrawing(const VideoJob& job)
        : library_(ass_library_init()), width_(job.width), height_(job.height) {
        // Set before the renderer is made and the script is read, so that their messages reach the
        // callback too. libass keeps the address of messages_, which therefore must not move while
        // the library lives.
        ass_set_message_cb(library_, onAssMessage, &messages_);
        renderer_ = ass_renderer_init(library_);
        ass_set_frame_size(renderer_, job.width, job.height);
        ass_set_storage_size(renderer_, job.width, job.height);
        // Unhinted, as the layout measures the fonts.
        ass_set_hinting(renderer_, ASS_HINTING_NONE);
        ass_set_fonts(renderer_, nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
        // libass takes a non-const buffer, so it is given a copy and the job stays unchanged.
        std::string script = job.script;
        // Null when libass cannot read the script; draw() then does nothing and check() finds no
        // events.
        track_ = ass_read_memory(library_, script.data(), script.size(), nullptr);
    }
    // The track and the renderer belong to the library and go before it.
    ~AssDrawing() {
        if (track_ != nullptr) {
            ass_free_track(track_);
        }
        ass_renderer_done(renderer_);
        ass_library_done(library_);
    }
    // A copy would free the same libass objects twice, and the callback would still point at the
    // first object's messages.
    AssDrawing(const AssDrawing&) = delete;
    AssDrawing& operator=(const AssDrawing&) = delete;

    ASS_Track* track() const { return track_; }
    const std::vector<char32_t>& missing() const { return messages_.missing; }

    // Draws the script at `ms` over the picture, blending libass's alpha bitmaps into it where
    // the encoder takes it (brightness a pixel, colour a square of four), so that a frame costs
    // its text, not its size.
    void draw(std::int64_t ms, AVFrame& picture) {
        if (track_ == nullptr) {
            return;
        }
        // The images come in painting order, such as a shadow before its text, so they must be
        // blended in list order. The list belongs to the renderer and holds only until its next
        // render call, so nothing of it is kept.
        for (const ASS_Image* image = ass_render_frame(renderer_, track_, ms, nullptr);
             image != nullptr; image = image->next) {
            blend(*image, picture);
        }
    }

private:
    void blend(const ASS_Image& image, AVFrame& picture) const {
        // The low byte of a libass colour is transparency: 0 is opaque and gives 255, while 255 is
        // invisible and is skipped.
        const int opacity = 255 - static_cast<int>(image.color & 0xff);
        if (opacity == 0 || image.w <= 0 || image.h <= 0) {
            return;
        }
        const YuvColour colour = yuvOf(image.color);
        // The image may hang over any edge of the picture, as moving text does. The range x0 to x1
        // and y0 to y1, ends excluded, is its visible part; an image wholly outside leaves nothing
        // to write.
        const int x0 = std::max(image.dst_x, 0);
        const int y0 = std::max(image.dst_y, 0);
        const int x1 = std::min(image.dst_x + image.w, width_);
        const int y1 = std::min(image.dst_y + image.h, height_);
        // How much of the pixel at x, y the image covers, of 255 * 255.
        const auto cover = [&](int x, int y) {
            // Needed for the colour loop, whose squares of four may reach one pixel beyond the
            // visible part. Those pixels count as uncovered, and the bitmap is not read for them.
            if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                return 0;
            }
            // The bitmap is addressed from the image's own corner, not the clipped one, so an
            // image starting at x = -3 is read from its fourth column at x = 0.
            return image.bitmap[static_cast<std::ptrdiff_t>(y - image.dst_y) * image.stride +
                                (x - image.dst_x)] *
                   opacity;
        };
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* row =
                picture.data[0] + static_cast<std::ptrdiff_t>(y) * picture.linesize[0];
            for (int x = x0; x < x1; ++x) {
                if (const int alpha = cover(x, y); alpha != 0) {
                    row[x] = mix(row[x], colour.y, alpha);
                }
            }
        }
        // The bounds take in each square the image touches, even by one pixel. An image over x 3
        // to 5 touches colour columns 1 and 2.
        for (int y = y0 / 2; y <= (y1 - 1) / 2; ++y) {
            std::uint8_t* u =
                picture.data[1] + static_cast<std::ptrdiff_t>(y) * picture.linesize[1];
            std::uint8_t* v =
                picture.data[2] + static_cast<std::ptrdiff_t>(y) * picture.linesize[2];
            for (int x = x0 / 2; x <= (x1 - 1) / 2; ++x) {
                // The colour sample takes the mean coverage of its four pixels, rounded by the
                // added 2. With two of them fully covered this is (2 * 65025 + 2) / 4 = 32513,
                // about half, so colour edges fade along with the brightness.
                const int alpha = (cover(2 * x, 2 * y) + cover(2 * x + 1, 2 * y) +
                                   cover(2 * x, 2 * y + 1) + cover(2 * x + 1, 2 * y + 1) + 2) /
                                  4;
                if (alpha != 0) {
                    u[x] = mix(u[x], colour.u, alpha);
                    v[x] = mix(v[x], colour.v, alpha);
                }
            }
        }
    }

    ASS_Library* library_;
    ASS_Renderer* renderer_ = nullptr;
    // Stays null when the script could not be read.
    ASS_Track* track_ = nullptr;
    AssMessages messages_;
    int width_;
    int height_;
};

// The font families the script's styles name.
std::vector<std::string> styleFonts(const std::string& script) {
    // Each name once, in the order of the script, which decides the font missingFont() reports
    // first.
    std::vector<std::string> fonts;
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find('\n', at);
        if (end == std::string::npos) {
            end = script.size();
        }
        const std::string_view line(script.data() + at, end - at);
        if (line.starts_with("Style:")) {
            // The font is the second field: "Style: Lead,Some Font,48" gives "Some Font". With no
            // comma at all, `first + 1` wraps round to 0, the second search fails as well, and the
            // check below drops the line.
            const auto first = line.find(',');
            const auto second = line.find(',', first + 1);
            if (first != std::string_view::npos && second != std::string_view::npos) {
                std::string font(line.substr(first + 1, second - first - 1));
                if (std::find(fonts.begin(), fonts.end(), font) == fonts.end()) {
                    fonts.push_back(std::move(font));
                }
            }
        }
        // Steps over the line break; after a last line without one this goes past the end and
        // stops the loop.
        at = end + 1;
    }
    return fonts;
}

// The first of the fonts that no installed font file has as a family name; empty when all are.
std::string missingFont(const std::string& script) {
    // May be called again for each job; once fontconfig is set up, further calls do no harm.
    FcInit();
    for (const std::string& font : styleFonts(script)) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
        // FcFontList gives only fonts that really match the family. FcFontMatch would answer with
        // the nearest substitute and so hide a missing font.
        FcFontSet* found = FcFontList(nullptr, pattern, objects);
        const bool none = found == nullptr || found->nfont == 0;
        if (found != nullptr) {
            FcFontSetDestroy(found);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        // Tested only after the fontconfig objects are freed, so the early return leaks none of
        // them.
        if (none) {
            return font;
        }
    }
    return {};
}

// The whole song encoded as AAC, ahead of the pictures: its length decides how many frames the
// video has, and its packets are few (a few MB for a song).
struct SoundTrack {
    // Kept open after the encoding, because the mp4 stream's parameters and the packets' time base
    // are still taken from it.
    Codec codec;
    // In decoding order, with times in the codec's time base until they are written.
    std::vector<Packet> packets;
    // Sample frames read from the song (one sample for each channel), without any padding the
    // encoder adds.
    std::int64_t frames = 0;
    int rate = 0;
};

// Fills `track` as it goes, so after an error it may be half filled and must not be used.
// `globalHeader` tells whether the container wants the codec's setup data in its own header
// instead of in the packets.
VideoOutcome encodeSound(const VideoJob& job, SoundTrack& track, bool globalHeader,
                         const std::atomic<bool>* cancelled) {
    VideoOutcome outcome;
    SongDecoder decoder;
    if (decoder.open(job.song, cancelled) != AudioError::None) {
        // The decoder gives an error for a cancelled open as well, so the flag is looked at to
        // tell a cancel from a song that cannot be read.
        outcome.error = (cancelled != nullptr && cancelled->load()) ? VideoError::Cancelled
                                                                    : VideoError::SongUnreadable;
        return outcome;
    }
    track.rate = decoder.sampleRate();
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    track.codec.reset(aac != nullptr ? avcodec_alloc_context3(aac) : nullptr);
    if (!track.codec) {
        outcome.error = VideoError::Encoder;
        outcome.detail = "aac";
        return outcome;
    }
    AVCodecContext& codec = *track.codec;
    codec.sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec.sample_rate = track.rate;
    codec.bit_rate = 192000;
    // One tick is one sample frame, so `track.frames` can serve directly as a frame's pts.
    codec.time_base = {1, track.rate};
    av_channel_layout_default(&codec.ch_layout, SongDecoder::kChannels);
    if (globalHeader) {
        codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int code = avcodec_open2(&codec, aac, nullptr); code < 0) {
        outcome.error = VideoError::Encoder;
        outcome.detail = avText(code);
        return outcome;
    }
    // AAC encoders want a fixed number of samples in each frame but the last; 1024 stands in when
    // the codec names none.
    const int size = codec.frame_size > 0 ? codec.frame_size : 1024;
    std::vector<float> interleaved(static_cast<std::size_t>(size) * SongDecoder::kChannels);
    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    // Takes what the encoder has ready; it may be nothing after a given frame, as it holds samples
    // back. The clone keeps a reference to the data, so unreferencing `packet` for its next use
    // does not lose it.
    const auto drain = [&]() {
        while (avcodec_receive_packet(&codec, packet.get()) == 0) {
            track.packets.emplace_back(av_packet_clone(packet.get()));
            av_packet_unref(packet.get());
        }
    };
    for (;;) {
        if (cancelled != nullptr && cancelled->load()) {
            outcome.error = VideoError::Cancelled;
            return outcome;
        }
        // A frame of the encoder's size, but for the last.
        std::size_t got = 0;
        // The decoder may return fewer frames than asked for before the end, so reading goes on
        // until the block is full or a read gives 0. A song of 2500 frames with blocks of 1024
        // gives 1024, 1024 and 452.
        while (got < static_cast<std::size_t>(size)) {
            const std::size_t read = decoder.read(interleaved.data() + got * SongDecoder::kChannels,
                                                  static_cast<std::size_t>(size) - got);
            if (read == 0) {
                break;
            }
            got += read;
        }
        if (got == 0) {
            break;
        }
        // Set anew for each block, since av_frame_unref below resets the frame's fields along with
        // its buffer.
        frame->nb_samples = static_cast<int>(got);
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = track.rate;
        av_channel_layout_copy(&frame->ch_layout, &codec.ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            outcome.error = VideoError::Encoder;
            return outcome;
        }
        // The decoder's samples alternate left and right, while FLTP wants a plane for each
        // channel. The two planes and the step of 2 rely on SongDecoder::kChannels being 2.
        auto* left = reinterpret_cast<float*>(frame->data[0]);
        auto* right = reinterpret_cast<float*>(frame->data[1]);
        for (std::size_t i = 0; i < got; ++i) {
            left[i] = interleaved[i * 2];
            right[i] = interleaved[i * 2 + 1];
        }
        // The pts is the count before this block is added: 0, then 1024, then 2048 for full blocks
        // of 1024.
        frame->pts = track.frames;
        track.frames += static_cast<std::int64_t>(got);
        avcodec_send_frame(&codec, frame.get());
        av_frame_unref(frame.get());
        drain();
    }
    // A null frame tells the encoder that the input has ended; the packets it still holds come out
    // in the drain that follows.
    avcodec_send_frame(&codec, nullptr);
    drain();
    // A song that opens but gives no samples counts as unreadable; it would also make a video of
    // no frames.
    if (track.frames == 0) {
        outcome.error = VideoError::SongUnreadable;
    }
    return outcome;
}

// Frames drawn by workers, each into a slot of its own, taken by the encoder in order.
class FramePipe {
public:
    // Two slots more than workers, so that finished frames can wait while each worker draws
    // another. The threads start in the constructor's body, when the slots are filled and the
    // members declared after threads_, such as the mutex, exist.
    FramePipe(const VideoJob& job, std::int64_t total, int workers)
        : job_(job), total_(total), background_(backgroundPicture(job)),
          slots_(static_cast<std::size_t>(workers) + 2) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            slots_[i].frame = makePicture(job.width, job.height);
            // Slot i begins with frame i, the first that slotOf() maps to it.
            slots_[i].turn = static_cast<std::int64_t>(i);
        }
        for (int i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { work(); });
        }
    }
    ~FramePipe() {
        {
            // Set under the mutex so that a worker between testing its condition and going to
            // sleep cannot miss the wake-up. Workers that are drawing finish their frame first,
            // and the joins come before the members they use are destroyed.
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    FramePipe(const FramePipe&) = delete;
    FramePipe& operator=(const FramePipe&) = delete;

    // Frame `index`, once drawn; handed back with done().
    AVFrame* take(std::int64_t index) {
        // Frames must be taken in rising order and each handed back: a slot not given back blocks
        // its next frame, and in time the whole pipe.
        Slot& slot = slotOf(index);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.ready == index; });
        // The frame may be used without the lock, because `busy` stays set and the slot's turn
        // stays at this index until done().
        return slot.frame.get();
    }
    void done(std::int64_t index) {
        {
            const std::lock_guard lock(mutex_);
            Slot& slot = slotOf(index);
            slot.ready = -1;
            slot.busy = false;
            // With 4 workers there are 6 slots, so after frame 1 the same slot waits for frame 7,
            // then 13.
            slot.turn = index + static_cast<std::int64_t>(slots_.size());
        }
        changed_.notify_all();
    }
    std::vector<char32_t> missing() {
        const std::lock_guard lock(mutex_);
        return missing_;
    }

private:
    // A slot goes round from free to busy, ready, taken and free again. These fields change under
    // the mutex; the picture itself is touched without it, by the one worker or the encoder that
    // has the slot at that time.
    struct Slot {
        Frame frame;
        std::int64_t ready = -1; // the frame it holds, drawn
        bool busy = false;       // a worker draws into it, or the encoder has not taken it yet
        // The frame it takes next: each slot takes its frames in turn, so that a worker ahead
        // never takes the slot from the frame the encoder waits for.
        std::int64_t turn = 0;
    };
    Slot& slotOf(std::int64_t index) {
        return slots_[static_cast<std::size_t>(index % static_cast<std::int64_t>(slots_.size()))];
    }

    void work() {
        // Made in the worker's thread and used for all its frames, so the script is parsed and the
        // fonts are set up once for each worker.
        AssDrawing drawing(job_);
        for (;;) {
            std::int64_t index = 0;
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                if (stop_ || next_ >= total_) {
                    break;
                }
                // Numbers are given out under the lock, so no frame is drawn twice or left out. A
                // worker keeps its number while it waits for the slot, and `next_` may run ahead
                // of the encoder by no more than the waiting workers.
                index = next_++;
                slot = &slotOf(index);
                changed_.wait(lock, [&] { return stop_ || (!slot->busy && slot->turn == index); });
                if (stop_) {
                    break;
                }
                slot->busy = true;
            }
            // The encoder may still hold the frame's last picture.
            av_frame_make_writable(slot->frame.get());
            // Covers the whole old picture, so no text of the slot's earlier frame remains. It
            // must come after av_frame_make_writable, which may have swapped in a new buffer.
            av_frame_copy(slot->frame.get(), background_.get());
            // The frame's start in milliseconds, rounded down: at 30 fps frame 1 is drawn at 33
            // and frame 2 at 66. Multiplying first keeps the rounding from adding up over the
            // song.
            drawing.draw(index * 1000 / job_.fps, *slot->frame);
            // The index is the pts, as the video codec's time base is one frame.
            slot->frame->pts = index;
            {
                const std::lock_guard lock(mutex_);
                slot->ready = index;
            }
            // One condition variable serves the encoder and the workers, so all are woken and each
            // tests its own condition.
            changed_.notify_all();
        }
        // A worker's missing glyphs join the shared list once, when it leaves the loop, and a
        // glyph another worker found is not added again.
        const std::lock_guard lock(mutex_);
        for (const char32_t glyph : drawing.missing()) {
            if (std::find(missing_.begin(), missing_.end(), glyph) == missing_.end()) {
                missing_.push_back(glyph);
            }
        }
    }

    // A reference only: the job must outlive the pipe.
    const VideoJob& job_;
    const std::int64_t total_;
    const Frame background_; // read by every worker, written by none
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t next_ = 0;
    bool stop_ = false;
    std::vector<char32_t> missing_;
};

class Muxer {
public:
    // Creates the file but writes nothing; the header has to wait until both streams are known.
    VideoOutcome open(const std::string& output) {
        VideoOutcome outcome;
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "mp4", output.c_str()) < 0) {
            outcome.error = VideoError::Encoder;
            outcome.detail = "mp4";
            return outcome;
        }
        format.reset(raw);
        if (const int code = avio_open(&format->pb, output.c_str(), AVIO_FLAG_WRITE); code < 0) {
            outcome.error = VideoError::CannotCreate;
            outcome.detail = avText(code);
        }
        return outcome;
    }
    // Whether writing has failed so far; the reason goes into `outcome`.
    bool failed(int code, VideoOutcome& outcome) const {
        if (code >= 0 && (format->pb == nullptr || format->pb->error >= 0)) {
            return false;
        }
        const int why = code < 0 ? code : format->pb->error;
        outcome.error = VideoError::WriteError;
        outcome.detail = avText(why);
        return true;
    }

    Format format;
};

class Renderer final : public VideoRenderer {
public:
    VideoOutcome encode(const VideoJob& job, const std::string& output,
                        const VideoProgress& progress,
                        const std::atomic<bool>* cancelled) override {
        // The file is closed by the time encodeTo returns, whichever way it ends, so a failed or
        // cancelled encode does not leave a partial video.
        VideoOutcome outcome = encodeTo(job, output, progress, cancelled);
        if (outcome.error != VideoError::None) {
            ::unlink(output.c_str());
        }
        return outcome;
    }

    VideoOutcome still(const VideoJob& job, std::int64_t ms,
                       std::vector<std::uint32_t>& pixels) override {
        VideoOutcome outcome;
        // A missing font does not stop a still: the error is set and the picture is drawn all the
        // same, with whatever font libass falls back to.
        if (const std::string font = missingFont(job.script); !font.empty()) {
            outcome.error = VideoError::MissingFont;
            outcome.detail = font;
        }
        const Frame picture = backgroundPicture(job);
        AssDrawing drawing(job);
        drawing.draw(ms, *picture);
        pixels = pixelsOf(*picture);
        outcome.missingGlyphs = drawing.missing();
        return outcome;
    }

    VideoOutcome check(const VideoJob& job) override {
        VideoOutcome outcome;
        if (const std::string font = missingFont(job.script); !font.empty()) {
            outcome.error = VideoError::MissingFont;
            outcome.detail = font;
        }
        VideoJob small = job;
        small.background.clear();
        AssDrawing drawing(small);
        if (drawing.track() != nullptr) {
            // Never shown and not filled first; drawing on it only makes libass look up the
            // glyphs.
            const Frame picture = makePicture(job.width, job.height);
            for (int i = 0; i < drawing.track()->n_events; ++i) {
                const ASS_Event& event = drawing.track()->events[i];
                // The middle of the event, when it is on screen: a start of 1000 and a duration of
                // 3000 are drawn at 2500. Drawing one moment for each event costs far less than
                // going through all the frames.
                drawing.draw(event.Start + event.Duration / 2, *picture);
            }
        }
        outcome.missingGlyphs = drawing.missing();
        return outcome;
    }

    std::string coverArt(const std::string& song) override {
        AVFormatContext* raw = nullptr;
        // avformat_open_input frees the context itself when it fails, so there is nothing to close
        // here.
        if (avformat_open_input(&raw, song.c_str(), nullptr, nullptr) < 0) {
            return {};
        }
        std::string picture;
        if (avformat_find_stream_info(raw, nullptr) >= 0) {
            for (unsigned i = 0; i < raw->nb_streams; ++i) {
                const AVStream& stream = *raw->streams[i];
                if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 &&
                    stream.attached_pic.size > 0) {
                    // The bytes are copied as they lie in the song, still in their image format,
                    // before closing the input frees them. The first attached picture wins, and a
                    // song without one gives an empty string.
                    picture.assign(reinterpret_cast<const char*>(stream.attached_pic.data),
                                   static_cast<std::size_t>(stream.attached_pic.size));
                    break;
                }
            }
        }
        avformat_close_input(&raw);
        return picture;
    }

private:
    static VideoOutcome encodeTo(const VideoJob& job, const std::string& output,
                                 const VideoProgress& progress,
                                 const std::atomic<bool>* cancelled) {
        VideoOutcome outcome;
        // The cheap refusals come first, before the output file is created and the song is
        // decoded.
        if (const std::string font = missingFont(job.script); !font.empty()) {
            outcome.error = VideoError::MissingFont;
            outcome.detail = font;
            return outcome;
        }
        if (job.background.size() != areaOf(job)) {
            outcome.error = VideoError::Encoder;
            outcome.detail = "background size";
            return outcome;
        }
        Muxer muxer;
        if (outcome = muxer.open(output); outcome.error != VideoError::None) {
            return outcome;
        }
        AVFormatContext& format = *muxer.format;
        const bool globalHeader = (format.oformat->flags & AVFMT_GLOBALHEADER) != 0;
        SoundTrack sound;
        if (outcome = encodeSound(job, sound, globalHeader, cancelled);
            outcome.error != VideoError::None) {
            return outcome;
        }
        outcome.songFrames = sound.frames;
        outcome.sampleRate = sound.rate;
        // Rounded up so that the pictures last at least as long as the sound: 44101 sample frames
        // at 44100 Hz and 30 fps give 31 frames, not 30.
        const std::int64_t total = (sound.frames * job.fps + sound.rate - 1) / sound.rate;

        const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
        Codec video(x264 != nullptr ? avcodec_alloc_context3(x264) : nullptr);
        if (!video) {
            outcome.error = VideoError::Encoder;
            outcome.detail = "libx264";
            return outcome;
        }
        video->width = job.width;
        video->height = job.height;
        video->time_base = {1, job.fps};
        video->framerate = {job.fps, 1};
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // At most two seconds between key frames (60 frames at 30 fps), which bounds how far a
        // player has to decode after a seek.
        video->gop_size = job.fps * 2;
        // These only label the stream; the pixels already have this form from converter() and
        // yuvOf(), and the two must agree or players show wrong colours.
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_range = AVCOL_RANGE_MPEG;
        const int cores = usableCores();
        const int threads = job.threads > 0 ? job.threads : cores;
        // Past eight threads x264 gains little at these sizes and holds a frame more for each.
        video->thread_count = std::min(threads, 8);
        // As for the sound, this must be set before the codec is opened, because the setup data is
        // produced then.
        if (globalHeader) {
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        av_opt_set(video->priv_data, "preset", "veryfast", 0);
        av_opt_set(video->priv_data, "crf", "20", 0);
        if (const int code = avcodec_open2(video.get(), x264, nullptr); code < 0) {
            outcome.error = VideoError::Encoder;
            outcome.detail = avText(code);
            return outcome;
        }
        AVStream* pictures = avformat_new_stream(&format, nullptr);
        AVStream* voice = avformat_new_stream(&format, nullptr);
        avcodec_parameters_from_context(pictures->codecpar, video.get());
        pictures->time_base = video->time_base;
        avcodec_parameters_from_context(voice->codecpar, sound.codec.get());
        voice->time_base = sound.codec->time_base;
        AVDictionary* options = nullptr;
        // Puts the index before the media data when the trailer is written, so playback can begin
        // before the whole file is loaded.
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The muxer may replace the time bases set on the streams above, so packets are rescaled
        // to the streams' values only after this call.
        const int header = avformat_write_header(&format, &options);
        av_dict_free(&options);
        if (muxer.failed(header, outcome)) {
            return outcome;
        }

        std::size_t soundAt = 0;
        // The sound packets up to `until` (in the video's time base), written between pictures.
        const auto writeSound = [&](std::int64_t until) {
            while (soundAt < sound.packets.size()) {
                AVPacket* packet = sound.packets[soundAt].get();
                // Compares times across the two time bases: at 30 fps and 44100 Hz an `until` of
                // 30 is one second, so a packet at 44032 goes out and one at 45056 waits.
                if (until >= 0 && av_compare_ts(packet->pts, sound.codec->time_base, until,
                                                video->time_base) > 0) {
                    break;
                }
                av_packet_rescale_ts(packet, sound.codec->time_base, voice->time_base);
                packet->stream_index = voice->index;
                const int code = av_interleaved_write_frame(&format, packet);
                // The muxer has taken over the packet's data; dropping the emptied packet here
                // frees the sound's memory as the video grows.
                sound.packets[soundAt].reset();
                ++soundAt;
                if (muxer.failed(code, outcome)) {
                    return false;
                }
            }
            return true;
        };
        Packet packet(av_packet_alloc());
        // Writes the pictures x264 has finished, which may be none, as it holds frames back to
        // look ahead. The muxer takes each packet's data and leaves `packet` blank for the next
        // receive. False means `outcome` holds the write error.
        const auto drain = [&]() {
            while (avcodec_receive_packet(video.get(), packet.get()) == 0) {
                if (!writeSound(packet->dts)) {
                    return false;
                }
                packet->duration = 1; // a frame's time: the last frame lasts as long as the others
                av_packet_rescale_ts(packet.get(), video->time_base, pictures->time_base);
                packet->stream_index = pictures->index;
                if (muxer.failed(av_interleaved_write_frame(&format, packet.get()), outcome)) {
                    return false;
                }
            }
            return true;
        };
        {
            // Drawing a frame costs its text only, a small share of encoding it: a few workers
            // keep ahead of the encoder, and each holds a frame's worth of memory.
            FramePipe pipe(job, total, std::clamp(threads, 1, 4));
            for (std::int64_t index = 0; index < total; ++index) {
                if (cancelled != nullptr && cancelled->load()) {
                    outcome.error = VideoError::Cancelled;
                    return outcome;
                }
                AVFrame* frame = pipe.take(index);
                const int sent = avcodec_send_frame(video.get(), frame);
                // The encoder keeps its own reference to the picture if it needs it longer, so the
                // slot goes back at once, even when sending failed.
                pipe.done(index);
                if (sent < 0) {
                    outcome.error = VideoError::Encoder;
                    outcome.detail = avText(sent);
                    return outcome;
                }
                if (!drain()) {
                    return outcome;
                }
                // Runs in the thread that called encode(), and counts frames handed to the
                // encoder, not yet all written: total is reported before the last packets and the
                // trailer.
                if (progress) {
                    progress(index + 1, total);
                }
            }
            outcome.missingGlyphs = pipe.missing();
        }
        // Makes x264 give out the frames it still holds. Then -1 lifts the time limit, so the
        // sound packets left after the last picture are written too.
        avcodec_send_frame(video.get(), nullptr);
        if (!drain() || !writeSound(-1)) {
            return outcome;
        }
        // The trailer completes the index and needs the file still open, so the close follows it.
        if (muxer.failed(av_write_trailer(&format), outcome)) {
            return outcome;
        }
        // Closed here and not left to FormatCloser, because the last buffered bytes are flushed
        // now and a full disk may show only at this point. It nulls `pb`, so the closer does not
        // close the file again.
        if (muxer.failed(avio_closep(&format.pb), outcome)) {
            return outcome;
        }
        outcome.frames = total;
        return outcome;
    }
};

} // namespace

// The renderer has no fields of its own: each call builds the libass, decoder and encoder objects
// it needs and releases them before it returns.
std::unique_ptr<VideoRenderer> makeVideoRenderer() {
    return std::make_unique<Renderer>();
}

} // namespace permina::audio
