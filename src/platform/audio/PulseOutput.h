#pragma once

#include "AudioOutput.h"

#include <chrono>
#include <cstdint>
#include <string>

struct pa_context;
struct pa_mainloop_api;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

namespace permina::audio {

// Plays through PulseAudio (and PipeWire's PulseAudio server). The clock is the stream's own
// played time, latency taken off, interpolated between the server's timing reports.
class PulseOutput : public AudioOutput {
public:
    // `server` empty: the user's default server.
    explicit PulseOutput(std::string server = {});
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    AudioError connect() override;
    void start(AudioSource* source, int sampleRate, Events events) override;
    void cue(AudioSource* source, int sampleRate) override;
    bool startCued(Events events) override;
    void setPaused(bool paused) override;
    void stop() override;
    std::int64_t heardMicroseconds() override;

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* time,
                        void* self);
    static void onDrained(pa_stream* stream, int success, void* self);
    static void onTimingUpdated(pa_stream* stream, int success, void* self);

    // A new stream for `source`, corked while it is only cued.
    void open(AudioSource* source, int sampleRate, Events events, bool corked);
    pa_stream* newStream(int sampleRate, bool corked);
    void makeSpare(int sampleRate);
    void dropSpare();
    void cork(bool paused);
    void fill();
    void lose();
    void disconnectContext();
    void dropStream();
    void noteHeard();
    void requestReport();

    std::string server_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_stream* spare_ = nullptr; // corked and empty, at spareRate_
    int spareRate_ = 0;
    pa_time_event* retry_ = nullptr;
    AudioSource* source_ = nullptr;
    Events events_;
    int rate_ = 0;
    bool paused_ = false;
    bool cued_ = false; // the stream waits, corked, for startCued()
    bool draining_ = false;
    bool lost_ = false;
    // Timing reports asked for and received, in order; the clock only runs on from a report
    // numbered freshFrom_ or later (one asked for after the last cork or uncork).
    std::uint64_t reportsAsked_ = 0;
    std::uint64_t reportsDone_ = 0;
    std::uint64_t freshFrom_ = 0;
    std::int64_t writtenFrames_ = 0;
    std::uint64_t openedAt_ = 0; // when the stream was opened, on the server's real-time clock
    // The last clock reading (it never goes back), and when it was taken, to say where the
    // sound stopped if the server vanishes.
    std::int64_t heard_ = 0;
    std::chrono::steady_clock::time_point heardAt_{};
};

} // namespace permina::audio
