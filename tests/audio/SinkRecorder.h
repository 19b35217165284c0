#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace permina::testing {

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
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool ready_ = false;
    std::mutex mutex_;
    std::vector<float> frames_;
};

} // namespace permina::testing
