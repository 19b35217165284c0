#include "PulseOutput.h"

#include "SongDecoder.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

namespace permina::audio {

namespace {

constexpr pa_usec_t kRetryUsec = 10'000;      // when the decoder fell behind, look again soon
constexpr pa_usec_t kStartRetryUsec = 250;    // the same before the sound has started,
constexpr pa_usec_t kStartWaitUsec = 100'000; // for this long after the stream was opened
constexpr pa_usec_t kBufferUsec = 250'000;    // what the server holds ahead of the speaker
constexpr pa_usec_t kStartUsec = 20'000;      // what it needs in before the sound starts
constexpr std::size_t kFrameBytes = sizeof(float) * SongDecoder::kChannels;

// Holds the main loop's lock for one scope.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

} // namespace

PulseOutput::PulseOutput(std::string server) : server_(std::move(server)) {}

PulseOutput::~PulseOutput() {
    if (loop_ == nullptr) {
        return;
    }
    {
        Locked lock(loop_);
        dropStream();
        disconnectContext();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

AudioError PulseOutput::connect() {
    if (loop_ == nullptr) {
        loop_ = pa_threaded_mainloop_new();
        if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) {
            return AudioError::NoServer;
        }
    }
    Locked lock(loop_);
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        return AudioError::None;
    }
    dropStream();
    disconnectContext();

    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Permina");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Permina", properties);
    pa_proplist_free(properties);
    if (context_ == nullptr) {
        return AudioError::NoServer;
    }
    pa_context_set_state_callback(context_, &PulseOutput::onContextState, this);
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                           PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        disconnectContext();
        return AudioError::NoServer;
    }
    while (true) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
            lost_ = false;
            return AudioError::None;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            disconnectContext();
            return AudioError::NoServer;
        }
        pa_threaded_mainloop_wait(loop_);
    }
}

void PulseOutput::start(AudioSource* source, int sampleRate, Events events) {
    if (loop_ == nullptr) {
        return;
    }
    Locked lock(loop_);
    open(source, sampleRate, std::move(events), false);
}

void PulseOutput::cue(AudioSource* source, int sampleRate) {
    if (loop_ == nullptr) {
        return;
    }
    Locked lock(loop_);
    open(source, sampleRate, {}, true);
}

bool PulseOutput::startCued(Events events) {
    if (loop_ == nullptr) {
        return false;
    }
    Locked lock(loop_);
    if (!cued_ || lost_ || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return false;
    }
    events_ = std::move(events);
    cork(false); // still cued while it reads the clock: nothing has been heard
    cued_ = false;
    return true;
}

void PulseOutput::open(AudioSource* source, int sampleRate, Events events, bool corked) {
    dropStream();
    source_ = source;
    events_ = std::move(events);
    rate_ = sampleRate;
    paused_ = corked;
    cued_ = corked;
    draining_ = false;
    writtenFrames_ = 0;
    reportsAsked_ = 0;
    reportsDone_ = 0;
    freshFrom_ = 0;
    heard_ = 0;
    heardAt_ = std::chrono::steady_clock::now();
    openedAt_ = pa_rtclock_now();
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        // A stream that failed before says nothing of this one: its clock must run.
        lost_ = false;
        // The spare is set up already: the sound need not wait for the server to set one up.
        if (spare_ != nullptr && spareRate_ == sampleRate &&
            pa_stream_get_state(spare_) == PA_STREAM_READY) {
            stream_ = std::exchange(spare_, nullptr);
        } else {
            stream_ = newStream(sampleRate, corked);
        }
    }
    if (stream_ == nullptr) {
        // No server, or one that refuses the format: the owner hears of it as of a lost server
        // rather than waiting on a clock that never moves.
        lost_ = true;
        if (events_.lost) {
            events_.lost();
        }
        return;
    }
    pa_stream_set_state_callback(stream_, &PulseOutput::onStreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
    retry_ = pa_context_rttime_new(context_, PA_USEC_INVALID, &PulseOutput::onRetry, this);
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
        // The spare, corked: what is decoded goes in before the server is told to play it.
        fill();
        if (!corked) {
            if (pa_operation* operation = pa_stream_cork(stream_, 0, nullptr, nullptr)) {
                pa_operation_unref(operation);
            }
        }
    }
    makeSpare(sampleRate);
}

pa_stream* PulseOutput::newStream(int sampleRate, bool corked) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(sampleRate),
                                static_cast<std::uint8_t>(SongDecoder::kChannels)};
    pa_stream* stream = pa_stream_new(context_, "Song", &format, nullptr);
    if (stream == nullptr) {
        return nullptr;
    }
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferUsec, &format));
    // The sound starts once this much is in, not once the whole buffer is: the first pieces
    // decoded are heard at once, and the buffer fills up behind them.
    buffer.prebuf = static_cast<std::uint32_t>(pa_usec_to_bytes(kStartUsec, &format));
    // Asked for more in larger pieces: fewer wake-ups of this process.
    buffer.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferUsec / 4, &format));
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (corked) {
        flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED);
    }
    if (pa_stream_connect_playback(stream, nullptr, &buffer, flags, nullptr, nullptr) < 0) {
        pa_stream_unref(stream);
        return nullptr;
    }
    return stream;
}

// A stream set up and corked beside the one playing, for the next start (a seek) to take.
void PulseOutput::makeSpare(int sampleRate) {
    if (spare_ != nullptr && spareRate_ == sampleRate &&
        PA_STREAM_IS_GOOD(pa_stream_get_state(spare_))) {
        return;
    }
    dropSpare();
    spare_ = newStream(sampleRate, true);
    spareRate_ = sampleRate;
}

void PulseOutput::dropSpare() {
    if (spare_ != nullptr) {
        pa_stream_disconnect(spare_);
        pa_stream_unref(spare_);
        spare_ = nullptr;
    }
}

void PulseOutput::setPaused(bool paused) {
    if (loop_ == nullptr) {
        return;
    }
    Locked lock(loop_);
    // A cued stream starts with start() alone, which gives it its events.
    if (stream_ == nullptr || paused == paused_ || cued_) {
        return;
    }
    cork(paused);
}

void PulseOutput::cork(bool paused) {
    noteHeard();
    paused_ = paused;
    if (pa_operation* operation = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
    if (!paused) {
        fill();
    }
    // Reports sent before the server saw this say nothing of how the stream plays now: the
    // clock waits for the first one asked for after it.
    freshFrom_ = reportsAsked_ + 1;
    requestReport();
}

void PulseOutput::stop() {
    if (loop_ == nullptr) {
        return;
    }
    Locked lock(loop_);
    dropStream();
}

std::int64_t PulseOutput::heardMicroseconds() {
    if (loop_ == nullptr) {
        return 0;
    }
    Locked lock(loop_);
    noteHeard();
    return heard_;
}

// The clock is worked out from the server's last timing report rather than taken from
// libpulse's interpolation: that one starts running when the stream is created, and when the
// device takes a while to start (a sink waking up, or one that rendered far ahead) it runs ahead
// of the sound and then only slowly comes back. Here the clock stands still until the server
// says the stream plays, and fresh reports are asked for whenever it is read.
void PulseOutput::noteHeard() {
    // A cued stream has played nothing; the report's latencies would say a little.
    if (stream_ == nullptr || lost_ || cued_ || pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    requestReport();
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    if (info == nullptr) {
        return;
    }
    const pa_sample_spec* format = pa_stream_get_sample_spec(stream_);
    // What the device has been given, less what it still holds, as the server saw it at the
    // report's timestamp...
    auto time = static_cast<std::int64_t>(pa_bytes_to_usec(
        static_cast<std::uint64_t>(std::max<std::int64_t>(info->read_index, 0)), format));
    time -= static_cast<std::int64_t>(info->sink_usec);
    // ...moved on by the time since, while it plays. That timestamp is the server's own moment of
    // the report (or, with clocks apart, the request's half-way mark), so the report's travel is
    // in its age already: adding its transport time as well put the clock ahead by the request's
    // trip, tens of ms on a busy machine, held until the sound caught up.
    if (info->playing != 0 && !paused_ && reportsDone_ >= freshFrom_) {
        time += static_cast<std::int64_t>(pa_timeval_age(&info->timestamp));
    }
    // Never past the sound written, and never back.
    time = std::min(time, writtenFrames_ * 1'000'000 / std::max(rate_, 1));
    heard_ = std::max(heard_, time);
    heardAt_ = std::chrono::steady_clock::now();
}

void PulseOutput::requestReport() {
    if (reportsAsked_ > reportsDone_) {
        return; // one at a time
    }
    if (pa_operation* update =
            pa_stream_update_timing_info(stream_, &PulseOutput::onTimingUpdated, this)) {
        ++reportsAsked_;
        pa_operation_unref(update);
    }
}

void PulseOutput::onTimingUpdated(pa_stream*, int, void* self) {
    ++static_cast<PulseOutput*>(self)->reportsDone_;
}

void PulseOutput::fill() {
    if (stream_ == nullptr || source_ == nullptr || draining_ ||
        pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    std::size_t room = pa_stream_writable_size(stream_);
    while (room >= kFrameBytes) {
        void* data = nullptr;
        std::size_t bytes = room;
        if (pa_stream_begin_write(stream_, &data, &bytes) < 0 || data == nullptr) {
            break;
        }
        const std::size_t frames = source_->pull(static_cast<float*>(data), bytes / kFrameBytes);
        if (frames == 0) {
            pa_stream_cancel_write(stream_);
            break;
        }
        pa_stream_write(stream_, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        writtenFrames_ += static_cast<std::int64_t>(frames);
        room -= frames * kFrameBytes;
    }
    if (source_->exhausted()) {
        draining_ = true;
        // A song shorter than the pre-buffer would otherwise never start.
        if (pa_operation* trigger = pa_stream_trigger(stream_, nullptr, nullptr)) {
            pa_operation_unref(trigger);
        }
        if (pa_operation* drain = pa_stream_drain(stream_, &PulseOutput::onDrained, this)) {
            pa_operation_unref(drain);
        }
    } else if (room >= kFrameBytes && retry_ != nullptr) {
        // Until the sound has what it starts with, every millisecond of waiting is heard; but a
        // song that gives nothing for long (a disk that hangs) is not asked 4000 times a second.
        const pa_usec_t now = pa_rtclock_now();
        const bool starting =
            writtenFrames_ * 1'000'000 < static_cast<std::int64_t>(kStartUsec) * rate_ &&
            now < openedAt_ + kStartWaitUsec;
        pa_context_rttime_restart(context_, retry_,
                                  now + (starting ? kStartRetryUsec : kRetryUsec));
    }
}

void PulseOutput::lose() {
    if (lost_) {
        return;
    }
    // Where the sound stopped: the last reading, moved on by the time since, but never past
    // what had been written.
    if (!paused_ && stream_ != nullptr) {
        const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - heardAt_)
                               .count();
        heard_ = std::min(heard_ + since, writtenFrames_ * 1'000'000 / std::max(rate_, 1));
    }
    lost_ = true;
    const bool playing = stream_ != nullptr;
    if (playing && events_.lost) {
        events_.lost();
    }
}

void PulseOutput::dropStream() {
    if (retry_ != nullptr) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        api->time_free(retry_);
        retry_ = nullptr;
    }
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    source_ = nullptr;
    events_ = {};
    cued_ = false;
}

void PulseOutput::disconnectContext() {
    dropSpare();
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

void PulseOutput::onContextState(pa_context* context, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (!PA_CONTEXT_IS_GOOD(state)) {
        output->lose();
    }
    pa_threaded_mainloop_signal(output->loop_, 0);
}

void PulseOutput::onStreamState(pa_stream* stream, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        output->fill();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        output->lose();
    }
}

void PulseOutput::onWrite(pa_stream*, std::size_t, void* self) {
    static_cast<PulseOutput*>(self)->fill();
}

void PulseOutput::onRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    static_cast<PulseOutput*>(self)->fill();
}

void PulseOutput::onDrained(pa_stream* stream, int success, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    if (success != 0 && stream == output->stream_ && output->events_.drained) {
        output->events_.drained();
    }
}

} // namespace permina::audio
