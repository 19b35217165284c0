#include "SongDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace permina::audio {

namespace {

// Opening reads no more than this before the first sound: enough for a long song's index or a
// large cover picture, while a file of zeros named .mp3 would otherwise be read whole (and held
// whole by the frame finder) looking for a frame.
constexpr std::int64_t kOpeningBytes = std::int64_t{64} << 20;

// The highest rate PulseAudio takes. A file above it is resampled to kResampledRate.
constexpr int kHighestRate = 384000;
constexpr int kResampledRate = 48000;

} // namespace

struct SongDecoder::Parts {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* convert = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVStream* stream = nullptr;
    int fileRate = 0; // the file's own rate
    int rate = 0;     // the rate handed out
    std::atomic<bool> opening{true};
    std::atomic<bool> overRead{false};            // opening stopped at kOpeningBytes
    const std::atomic<bool>* cancelled = nullptr; // set only while opening
    bool flushed = false;                         // the decoder was told the input ended
    // The converter is made for the frames as they come: layout and format may change mid-file.
    AVChannelLayout convertFrom{};
    int convertFormat = -1;
    std::int64_t origin = AV_NOPTS_VALUE; // timestamp (in frames) of song frame 0

    ~Parts() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&convert);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_channel_layout_uninit(&convertFrom);
    }
};

namespace {

// A file libavformat refuses is "corrupt" when it looks like a format it knows (an M4A cut
// before its index), and "not audio" otherwise (a text, a document).
AudioError classifyUnopenable(const std::string& path) {
    std::array<unsigned char, 4096 + AVPROBE_PADDING_SIZE> head{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return AudioError::Unreadable;
    }
    const std::size_t size = std::fread(head.data(), 1, 4096, file);
    std::fclose(file);
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = head.data();
    probe.buf_size = static_cast<int>(size);
    int score = 0;
    const AVInputFormat* known = av_probe_input_format2(&probe, 1, &score);
    return known != nullptr ? AudioError::Corrupt : AudioError::NotAudio;
}

} // namespace

SongDecoder::SongDecoder() = default;
SongDecoder::~SongDecoder() = default;

AudioError SongDecoder::open(const std::string& path, const std::atomic<bool>* cancelled) {
    parts_.reset();
    pending_.clear();
    pendingAt_ = 0;
    dropUntil_ = 0;
    nextFrame_ = 0;
    decodedAt_ = -1;
    ended_ = false;

    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return AudioError::Unreadable;
    }
    if (std::FILE* file = std::fopen(path.c_str(), "rb"); file != nullptr) {
        std::fclose(file);
    } else {
        return AudioError::Unreadable;
    }

    // The reasons that matter reach the user as an AudioError; FFmpeg's own notes are noise.
    av_log_set_level(AV_LOG_QUIET);
    auto parts = std::make_unique<Parts>();
    parts->format = avformat_alloc_context();
    if (parts->format == nullptr) {
        return AudioError::Corrupt;
    }
    parts->cancelled = cancelled;
    // FFmpeg asks this before each read: while opening, stop once the budget is spent or the user
    // no longer wants the song.
    parts->format->interrupt_callback.callback = [](void* opaque) -> int {
        auto* opened = static_cast<Parts*>(opaque);
        if (opened->cancelled != nullptr && opened->cancelled->load()) {
            return 1;
        }
        const AVIOContext* io = opened->format->pb;
        if (!opened->opening || io == nullptr || io->bytes_read <= kOpeningBytes) {
            return 0;
        }
        opened->overRead = true;
        return 1;
    };
    parts->format->interrupt_callback.opaque = parts.get();
    // An MP3's table of contents gives seek points a whole second off; without it the demuxer
    // seeks by its index of frames, exactly.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "usetoc", "0", 0);
    const int opened = avformat_open_input(&parts->format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    const auto wasCancelled = [&] { return cancelled != nullptr && cancelled->load(); };
    if (wasCancelled()) {
        return AudioError::Cancelled;
    }
    if (opened < 0) {
        return parts->overRead ? AudioError::Corrupt : classifyUnopenable(path);
    }
    if (avformat_find_stream_info(parts->format, nullptr) < 0 || parts->overRead) {
        return wasCancelled() ? AudioError::Cancelled : AudioError::Corrupt;
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(parts->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index == AVERROR_STREAM_NOT_FOUND) {
        // Pictures and videos are media without sound; a text read as subtitles is no media.
        for (unsigned i = 0; i < parts->format->nb_streams; ++i) {
            if (parts->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                return AudioError::NoAudioStream;
            }
        }
        return AudioError::NotAudio;
    }
    if (index < 0 || codec == nullptr) {
        return AudioError::NotAudio;
    }
    for (unsigned i = 0; i < parts->format->nb_streams; ++i) {
        if (static_cast<int>(i) != index) {
            parts->format->streams[i]->discard = AVDISCARD_ALL; // cover art, video
        }
    }
    parts->stream = parts->format->streams[index];
    parts->codec = avcodec_alloc_context3(codec);
    if (parts->codec == nullptr ||
        avcodec_parameters_to_context(parts->codec, parts->stream->codecpar) < 0) {
        return AudioError::Corrupt;
    }
    parts->codec->pkt_timebase = parts->stream->time_base;
    parts->codec->thread_count = 1;
    if (avcodec_open2(parts->codec, codec, nullptr) < 0 || parts->codec->sample_rate <= 0) {
        return AudioError::Corrupt;
    }
    parts->fileRate = parts->codec->sample_rate;
    parts->rate = parts->fileRate > kHighestRate ? kResampledRate : parts->fileRate;
    parts->packet = av_packet_alloc();
    parts->frame = av_frame_alloc();
    if (parts->packet == nullptr || parts->frame == nullptr) {
        return AudioError::Corrupt;
    }
    parts_ = std::move(parts);
    // A file that yields no sound at all is damaged, whatever its header says.
    const bool sounded = decodeNext();
    parts_->cancelled = nullptr;
    if (wasCancelled()) {
        parts_.reset();
        return AudioError::Cancelled;
    }
    if (!sounded || parts_->overRead) {
        parts_.reset();
        return AudioError::Corrupt;
    }
    parts_->opening = false;
    return AudioError::None;
}

int SongDecoder::sampleRate() const {
    return parts_ ? parts_->rate : 0;
}

std::string SongDecoder::tag(const char* key) const {
    if (!parts_) {
        return {};
    }
    for (const AVDictionary* tags : {parts_->format->metadata, parts_->stream->metadata}) {
        if (const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0)) {
            if (entry->value != nullptr && entry->value[0] != '\0') {
                return entry->value;
            }
        }
    }
    return {};
}

std::int64_t SongDecoder::statedFrames() const {
    if (!parts_) {
        return 0;
    }
    if (parts_->stream->duration > 0) {
        return av_rescale_q(parts_->stream->duration, parts_->stream->time_base,
                            AVRational{1, parts_->rate});
    }
    if (parts_->format->duration > 0) {
        return av_rescale(parts_->format->duration, parts_->rate, AV_TIME_BASE);
    }
    return 0;
}

std::size_t SongDecoder::read(float* target, std::size_t frames) {
    if (!parts_) {
        return 0;
    }
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t available = pending_.size() / kChannels - pendingAt_;
        if (available == 0) {
            if (ended_ || !decodeNext()) {
                break;
            }
            continue;
        }
        const std::size_t count = std::min(available, frames - done);
        std::copy_n(pending_.data() + pendingAt_ * kChannels, count * kChannels,
                    target + done * kChannels);
        pendingAt_ += count;
        done += count;
    }
    nextFrame_ += static_cast<std::int64_t>(done);
    return done;
}

bool SongDecoder::seek(std::int64_t frame) {
    if (!parts_) {
        return false;
    }
    frame = std::max<std::int64_t>(frame, 0);
    // Start early: an MP3 frame may keep its data in the frames before it (the bit reservoir,
    // which reaches far back over quiet passages), and AAC and Vorbis overlap each frame with
    // the one before. Half a second costs a few milliseconds of decoding.
    const std::int64_t preroll =
        std::max<std::int64_t>(parts_->rate / 2, av_rescale(parts_->stream->codecpar->seek_preroll,
                                                            parts_->rate, parts_->fileRate));
    const std::int64_t origin = parts_->origin == AV_NOPTS_VALUE ? 0 : parts_->origin;
    const std::int64_t target = std::max<std::int64_t>(origin + frame - preroll, 0);
    const std::int64_t timestamp =
        av_rescale_q(target, AVRational{1, parts_->rate}, parts_->stream->time_base);
    if (av_seek_frame(parts_->format, parts_->stream->index, frame - preroll <= 0 ? 0 : timestamp,
                      AVSEEK_FLAG_BACKWARD) < 0) {
        return false;
    }
    avcodec_flush_buffers(parts_->codec);
    swr_free(&parts_->convert); // a resampler holds samples from before the seek
    parts_->flushed = false;
    pending_.clear();
    pendingAt_ = 0;
    ended_ = false;
    dropUntil_ = frame;
    nextFrame_ = frame;
    decodedAt_ = -1;
    return true;
}

// Decodes until one frame of samples is pending. False at the end of the song.
bool SongDecoder::decodeNext() {
    Parts& p = *parts_;
    while (true) {
        const int received = avcodec_receive_frame(p.codec, p.frame);
        if (received == 0) {
            takeFrame();
            av_frame_unref(p.frame);
            if (pending_.size() / kChannels > pendingAt_) {
                return true;
            }
            continue;
        }
        if (received != AVERROR(EAGAIN)) {
            ended_ = true; // the end, or a decoder that cannot go on
            return false;
        }
        if (p.flushed) {
            ended_ = true;
            return false;
        }
        const int read = av_read_frame(p.format, p.packet);
        if (read < 0) {
            avcodec_send_packet(p.codec, nullptr); // the end of the file: let the decoder drain
            p.flushed = true;
            continue;
        }
        if (p.packet->stream_index == p.stream->index) {
            // A damaged packet is skipped; the song goes on with the next one.
            avcodec_send_packet(p.codec, p.packet);
        }
        av_packet_unref(p.packet);
    }
}

// Converts the decoded frame into pending_, dropping what lies before a seek target.
void SongDecoder::takeFrame() {
    Parts& p = *parts_;
    AVFrame* frame = p.frame;
    if (frame->nb_samples <= 0) {
        return;
    }
    if (p.convert == nullptr || p.convertFormat != frame->format ||
        av_channel_layout_compare(&p.convertFrom, &frame->ch_layout) != 0) {
        swr_free(&p.convert);
        // Kept as the frames state it, so that the next frame compares equal: a converter made
        // anew for each frame would drop a resampler's history every time.
        av_channel_layout_uninit(&p.convertFrom);
        av_channel_layout_copy(&p.convertFrom, &frame->ch_layout);
        AVChannelLayout from{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&from, frame->ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(&from, &frame->ch_layout);
        }
        AVChannelLayout stereo{};
        av_channel_layout_from_mask(&stereo, AV_CH_LAYOUT_STEREO);
        // Mostly the same rate in and out, and the converter only changes format and layout.
        // When it resamples, it keeps a few samples of the filter's length back: at the end of
        // the song they are lost, a fraction of a millisecond.
        const int made =
            swr_alloc_set_opts2(&p.convert, &stereo, AV_SAMPLE_FMT_FLT, p.rate, &from,
                                static_cast<AVSampleFormat>(frame->format), p.fileRate, 0, nullptr);
        av_channel_layout_uninit(&from);
        if (made < 0 || swr_init(p.convert) < 0) {
            swr_free(&p.convert);
            return;
        }
        p.convertFormat = frame->format;
    }

    std::int64_t start = AV_NOPTS_VALUE; // the frame's first sample in the file's frame count
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        start =
            av_rescale_q(frame->best_effort_timestamp, p.stream->time_base, AVRational{1, p.rate});
    }
    if (p.origin == AV_NOPTS_VALUE) {
        p.origin = start == AV_NOPTS_VALUE ? 0 : start;
    }

    const int room = swr_get_out_samples(p.convert, frame->nb_samples);
    pending_.resize(static_cast<std::size_t>(std::max(room, 0)) * kChannels);
    pendingAt_ = 0;
    auto* out = reinterpret_cast<std::uint8_t*>(pending_.data());
    const int converted =
        swr_convert(p.convert, &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                    frame->nb_samples);
    pending_.resize(static_cast<std::size_t>(std::max(converted, 0)) * kChannels);

    // Timestamps of single frames can be rough (Vorbis frames of mixed sizes): only the first
    // frame after opening or seeking is placed by its timestamp, the rest by counting samples.
    if (decodedAt_ < 0) {
        decodedAt_ = start == AV_NOPTS_VALUE ? dropUntil_ : start - p.origin;
    }
    const std::int64_t songFrame = decodedAt_;
    decodedAt_ += static_cast<std::int64_t>(pending_.size() / kChannels);
    if (dropUntil_ > 0) {
        const std::int64_t drop = dropUntil_ - songFrame;
        if (drop > 0) {
            pendingAt_ = std::min(static_cast<std::size_t>(drop), pending_.size() / kChannels);
            if (pendingAt_ * kChannels == pending_.size()) {
                return; // wholly before the target: keep dropping
            }
        }
        dropUntil_ = 0;
    }
}

} // namespace permina::audio
