#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace permina::testing {

// A connection to the default sound server on a threaded main loop of its own, for the streams
// of the tests and benchmarks. Its owner makes its streams under lock() and releases them before
// the connection ends.
class ServerConnection {
public:
    explicit ServerConnection(const char* name);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    bool connected() const { return connected_; }
    pa_context* context() const { return context_; }
    void lock();
    void unlock();
    // Under lock(), once the stream is connected: waits until it is ready or has failed, and
    // says whether it is ready.
    bool waitReady(pa_stream* stream);
    // Under lock(): stops the stream's callbacks, disconnects it and lets it go; nullptr does
    // nothing.
    static void release(pa_stream* stream);

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool connected_ = false;
};

// Records what the default sink renders (its monitor), with the recording's own clock, so a
// test can tell which recorded frame the sink renders at the moment it reads the player.
class SinkRecorder {
public:
    static constexpr int kRate = 48000;

    SinkRecorder();
    ~SinkRecorder();
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    bool recording() const { return ready_; }
    // Microseconds of recording rendered so far; frame k was rendered at k / kRate s.
    std::int64_t time();
    std::vector<float> frames();
    // The frames from `first` on, and how many there are in all.
    std::vector<float> frames(std::size_t first, std::size_t& total);

private:
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);

    // The frames are declared before the connection, so its loop has stopped before they go.
    std::mutex mutex_;
    std::vector<float> frames_;
    ServerConnection server_{"permina sink recorder"};
    pa_stream* stream_ = nullptr;
    bool ready_ = false;
};

} // namespace permina::testing
