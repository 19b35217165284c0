/*
 * Connects to the sound server on a threaded main loop and gathers the default sink's monitor into
 * a growing buffer of mono float frames. Two locks divide the work: the loop's lock covers calls
 * on the context and stream, while a mutex covers the frames, which the loop's thread appends and
 * test threads copy. State callbacks signal the loop to wake a thread waiting for the connection
 * or a stream to become ready.
 */
#include "SinkRecorder.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace permina::testing {

ServerConnection::ServerConnection(const char* name) {
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop_);
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name);
    pa_context_set_state_callback(context_, &ServerConnection::onContextState, this);
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr);
    // Waiting gives up the loop's lock until a callback signals, and the state is tested again
    // after each wake. A failed or terminated context also ends the loop, leaving connected_
    // false.
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
           pa_context_get_state(context_) != PA_CONTEXT_READY) {
        pa_threaded_mainloop_wait(loop_);
    }
    connected_ = pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop_);
}

ServerConnection::~ServerConnection() {
    pa_threaded_mainloop_lock(loop_);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    // The lock must be given up before the stop, which waits for the loop's thread to finish; that
    // thread needs the lock to get there.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void ServerConnection::lock() {
    pa_threaded_mainloop_lock(loop_);
}

void ServerConnection::unlock() {
    pa_threaded_mainloop_unlock(loop_);
}

bool ServerConnection::waitReady(pa_stream* stream) {
    // The loop calls back only while this thread waits, so no change of state is missed here.
    pa_stream_set_state_callback(stream, &ServerConnection::onStreamState, this);
    while (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) &&
           pa_stream_get_state(stream) != PA_STREAM_READY) {
        pa_threaded_mainloop_wait(loop_);
    }
    return pa_stream_get_state(stream) == PA_STREAM_READY;
}

void ServerConnection::release(pa_stream* stream) {
    if (stream != nullptr) {
        // The stream may outlive this call inside the library until the server has seen it go,
        // and its callbacks would reach an owner that is gone by then.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
}

void ServerConnection::onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ServerConnection*>(self)->loop_, 0);
}

void ServerConnection::onStreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ServerConnection*>(self)->loop_, 0);
}

SinkRecorder::SinkRecorder() {
    server_.lock();
    if (server_.connected()) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
        stream_ = pa_stream_new(server_.context(), "monitor", &format, nullptr);
        pa_stream_set_read_callback(stream_, &SinkRecorder::onRead, this);
        pa_buffer_attr buffer{};
        buffer.maxlength = static_cast<std::uint32_t>(-1);
        // Asks for fragments of 5 ms, so recorded sound arrives in small steps: 240 frames of 4
        // bytes, 960 bytes, at 48 kHz.
        buffer.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &format));
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        pa_stream_connect_record(stream_, "@DEFAULT_MONITOR@", &buffer, flags);
        ready_ = server_.waitReady(stream_);
    }
    server_.unlock();
}

SinkRecorder::~SinkRecorder() {
    server_.lock();
    // Without a connection the stream is still null, which release() accepts. This runs before
    // server_ is destroyed, so the context is still there.
    ServerConnection::release(stream_);
    server_.unlock();
}

std::int64_t SinkRecorder::time() {
    server_.lock();
    pa_usec_t usec = 0;
    const bool ok = stream_ != nullptr && pa_stream_get_time(stream_, &usec) == 0;
    server_.unlock();
    // Gives -1 when there is no stream or the library has no timing for it yet.
    return ok ? static_cast<std::int64_t>(usec) : -1;
}

std::vector<float> SinkRecorder::frames() {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::vector<float> SinkRecorder::frames(std::size_t first, std::size_t& total) {
    std::lock_guard lock(mutex_);
    total = frames_.size();
    // A `first` past the end is clamped, giving an empty result; with 1000 frames held, 1200
    // becomes 1000. Taking the total under the same lock keeps it in step with the copy.
    const auto from = static_cast<std::ptrdiff_t>(std::min(first, frames_.size()));
    return {frames_.begin() + from, frames_.end()};
}

void SinkRecorder::onRead(pa_stream* stream, std::size_t, void* self) {
    auto* recorder = static_cast<SinkRecorder*>(self);
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Runs on the loop's thread and drains all that is readable. A peek giving null data but a
    // size is a hole in the recording; its length is still added, so later frames keep their place
    // in time.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 &&
           bytes > 0) {
        std::lock_guard lock(recorder->mutex_);
        const std::size_t count = bytes / sizeof(float);
        const std::size_t at = recorder->frames_.size();
        recorder->frames_.resize(at + count, 0.0f); // a hole stays silent
        if (data != nullptr) {
            std::memcpy(recorder->frames_.data() + at, data, count * sizeof(float));
        }
        // Each peeked fragment, hole or not, must be dropped before the next peek can move on.
        pa_stream_drop(stream);
    }
}

} // namespace permina::testing
