// From a command to its first sound at the sink, measured from outside the player. The sink's
// monitor is recorded with the recording's own clock (SinkRecorder: recorded frame k is what the
// sink rendered at k / rate s, and time() is where the sink renders now, the server's latency
// reports taken in). That clock is read many times against the wall clock in the 400 ms before
// each command (see SinkClock); a command's moment is the wall clock just before the call, on the
// sink's clock; its sound's moment is the first loud frame recorded from then on. The songs are
// loud from their first frame (for the start) or from the seek's target on and silent before it
// (for the seek), and at the sink's own rate, so the server resamples nothing. The command is the
// player's call that スタート and a seek make, not a key on the window.
//
// The floor, measured in the same run with the runs of all three shuffled together: the same for
// a stream with a 2 ms buffer that has been running a while, writing silence, when the loud
// samples are written into it.

#include "SongLatency.h"

#include "audio/SinkRecorder.h"
#include "core/Wav.h"
#include "platform/SongPlayer.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

using namespace permina;
using testing::SinkRecorder;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = SinkRecorder::kRate;
constexpr float kLoud = 0.1f;          // a recorded sample above this is the song's tone
constexpr std::int64_t kSeekTo = 2000; // ms; the seek song is silent before, loud from here
constexpr auto kSettle = std::chrono::milliseconds(400); // between a set-up and the command
// The floor stream's buffer: as short as the server keeps up with on a busy machine.
constexpr pa_usec_t kFloorBufferUsec = 2000;

float tone(std::int64_t frame) {
    return 0.5f * static_cast<float>(std::cos(2.0 * M_PI * 1000.0 * static_cast<double>(frame) /
                                              static_cast<double>(kRate)));
}

// A stereo WAV of `lengthMs`, silent before `loudFromMs` and a 1 kHz tone at full strength from
// there on.
bool writeToneWav(const QString& path, std::int64_t lengthMs, std::int64_t loudFromMs) {
    const std::int64_t frames = lengthMs * kRate / 1000;
    const std::int64_t loudFrom = loudFromMs * kRate / 1000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t frame = loudFrom; frame < frames; ++frame) {
        const auto value = static_cast<std::int16_t>(std::lround(tone(frame - loudFrom) * 32000));
        samples[static_cast<std::size_t>(frame) * 2] = value;
        samples[static_cast<std::size_t>(frame) * 2 + 1] = value;
    }
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << core::pcmWav(samples, kRate, 2);
    return out.good();
}

std::int64_t wallMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

// The recording's clock against the wall clock: one reading of the recorder's clock jitters by
// a few milliseconds (it is interpolated between the server's reports), but the sink renders at
// the pace of the wall clock, so the median of many readings is where the sink is.
class SinkClock {
public:
    explicit SinkClock(SinkRecorder& recorder) : recorder_(recorder) {}

    // Reads the clock for `span`, keeping the player's events going.
    void learn(Clock::duration span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until) {
            QCoreApplication::processEvents();
            const std::int64_t before = wallMicroseconds();
            const std::int64_t recorded = recorder_.time();
            const std::int64_t after = wallMicroseconds();
            if (after - before < 200) {
                offsets_.push_back(recorded - (before + after) / 2);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The recorder's time (us) at the wall clock's `wall`.
    std::int64_t at(std::int64_t wall) {
        std::sort(offsets_.begin(), offsets_.end());
        return wall + (offsets_.empty() ? 0 : offsets_[offsets_.size() / 2]);
    }

private:
    SinkRecorder& recorder_;
    std::vector<std::int64_t> offsets_;
};

constexpr double kNoneHeard = -1;
constexpr double kHeardBefore = -2;

// Milliseconds from `at` (the recorder's clock, us) to the first loud frame the sink rendered
// from then on; kNoneHeard when none comes within 3 s, kHeardBefore when the sink was not silent
// in the 50 ms before `at` (another sound, or a clock read wrong).
double untilLoud(SinkRecorder& recorder, std::int64_t at) {
    const auto from = static_cast<std::size_t>(at * kRate / 1'000'000);
    const std::size_t quietFrom = from - std::min<std::size_t>(from, kRate / 20);
    const auto giveUp = Clock::now() + std::chrono::seconds(3);
    std::size_t scanned = from;
    while (Clock::now() < giveUp) {
        QCoreApplication::processEvents();
        std::size_t total = 0;
        const std::vector<float> frames = recorder.frames(quietFrom, total);
        for (std::size_t i = scanned; i < total; ++i) {
            if (std::abs(frames[i - quietFrom]) > kLoud) {
                for (std::size_t j = quietFrom; j < from; ++j) {
                    if (std::abs(frames[j - quietFrom]) > kLoud) {
                        return kHeardBefore;
                    }
                }
                return (static_cast<double>(i) * 1e6 / kRate - static_cast<double>(at)) / 1000.0;
            }
        }
        scanned = std::max(scanned, total);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kNoneHeard;
}

// A playback stream with a short buffer that writes silence whenever the server asks, until
// the tone is written into it.
class RunningStream {
public:
    RunningStream() {
        server_.lock();
        if (server_.connected()) {
            stream_ = pa_stream_new(server_.context(), "floor", &kFormat, nullptr);
            pa_stream_set_write_callback(stream_, &RunningStream::onWrite, this);
            pa_buffer_attr buffer{};
            buffer.maxlength = static_cast<std::uint32_t>(-1);
            buffer.tlength =
                static_cast<std::uint32_t>(pa_usec_to_bytes(kFloorBufferUsec, &kFormat));
            buffer.prebuf = static_cast<std::uint32_t>(-1);
            buffer.minreq = static_cast<std::uint32_t>(-1);
            buffer.fragsize = static_cast<std::uint32_t>(-1);
            pa_stream_connect_playback(stream_, nullptr, &buffer,
                                       static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                                      PA_STREAM_AUTO_TIMING_UPDATE),
                                       nullptr, nullptr);
            server_.waitReady(stream_);
        }
        server_.unlock();
    }
    ~RunningStream() {
        server_.lock();
        permina::testing::ServerConnection::release(stream_);
        server_.unlock();
    }
    RunningStream(const RunningStream&) = delete;
    RunningStream& operator=(const RunningStream&) = delete;

    bool running() {
        server_.lock();
        const bool ready = stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY;
        server_.unlock();
        return ready;
    }

    // 50 ms of the tone, after what the stream holds.
    void writeTone() {
        std::vector<float> samples(std::size_t{kRate} / 20 * 2);
        for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
            samples[frame * 2] = samples[frame * 2 + 1] = tone(static_cast<std::int64_t>(frame));
        }
        server_.lock();
        pa_stream_write(stream_, samples.data(), samples.size() * sizeof(float), nullptr, 0,
                        PA_SEEK_RELATIVE);
        server_.unlock();
    }

private:
    static constexpr pa_sample_spec kFormat{PA_SAMPLE_FLOAT32NE, kRate, 2};

    static void onWrite(pa_stream* stream, std::size_t bytes, void*) {
        void* data = nullptr;
        if (pa_stream_begin_write(stream, &data, &bytes) == 0 && data != nullptr) {
            std::fill_n(static_cast<char*>(data), bytes, 0);
            pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE);
        }
    }

    permina::testing::ServerConnection server_{"permina latency floor"};
    pa_stream* stream_ = nullptr;
};

enum class Kind { Start, Seek, SeekMp3, Floor };

// The value `share` of the way up the sorted runs: 0.5 the median.
double quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values.empty()
               ? 0.0
               : values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// The median and the 90th percentile, each against the floor's own: within 2x of it is the goal
// where there is one.
void printRow(const char* what, const std::vector<double>& measured,
              const std::vector<double>& floor, bool goal = true) {
    for (const double share : {0.5, 0.9}) {
        const double ratio = quantile(measured, share) / quantile(floor, share);
        std::printf("%-36s %-6s %8.2f ms %8.2f ms %6.2f x %6s %s\n", what,
                    share == 0.5 ? "median" : "p90", quantile(measured, share),
                    quantile(floor, share), ratio, goal ? "<2 x" : "-",
                    !goal ? "" : (ratio < 2 ? "met" : "MISSED"));
    }
}

} // namespace

int songLatencyBench(int runs) {
    QTemporaryDir folder;
    const QString startSong = folder.filePath("loud-from-0.wav");
    const QString seekSong = folder.filePath("loud-from-2s.wav");
    if (!writeToneWav(startSong, 2000, 0) || !writeToneWav(seekSong, 4000, kSeekTo)) {
        std::fprintf(stderr, "cannot write the songs in %s\n", qPrintable(folder.path()));
        return 1;
    }
    // The same as an MP3, for a seek that decodes its way in (the decoder starts half a second
    // early); not a goal of its own, the floor does no decoding.
    const QString seekMp3 = folder.filePath("loud-from-2s.mp3");
    if (QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", seekSong, "-c:a",
                                     "libmp3lame", "-b:a", "192k", seekMp3}) != 0) {
        std::fprintf(stderr, "ffmpeg cannot make %s\n", qPrintable(seekMp3));
        return 1;
    }
    platform::SongPlayer starter;
    platform::SongPlayer seeker;
    platform::SongPlayer mp3Seeker;
    if (!starter.bind(startSong) || !seeker.bind(seekSong) || !mp3Seeker.bind(seekMp3)) {
        std::fprintf(stderr, "cannot bind the songs (is the sound server running?)\n");
        return 1;
    }

    std::vector<Kind> order;
    for (int run = 0; run < runs; ++run) {
        order.insert(order.end(), {Kind::Start, Kind::Seek, Kind::SeekMp3, Kind::Floor});
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device()()));
    std::vector<double> start;
    std::vector<double> seek;
    std::vector<double> seekMp3Runs;
    std::vector<double> floor;
    // One recording for all runs: its clock has settled after the first second.
    SinkRecorder recorder;
    if (!recorder.recording()) {
        std::fprintf(stderr, "cannot record the sink's monitor\n");
        return 1;
    }
    SinkClock(recorder).learn(std::chrono::seconds(1));
    int discarded = 0;
    for (const Kind kind : order) {
        SinkClock sink(recorder);
        double taken = kNoneHeard;
        std::vector<double>* runsOf = &floor;
        if (kind == Kind::Start) {
            // Bound, or back at the start, a while ago: the press of スタート.
            sink.learn(kSettle);
            const std::int64_t at = sink.at(wallMicroseconds());
            starter.play();
            taken = untilLoud(recorder, at);
            starter.reset();
            runsOf = &start;
        } else if (kind == Kind::Seek || kind == Kind::SeekMp3) {
            platform::SongPlayer& player = kind == Kind::Seek ? seeker : mp3Seeker;
            player.play(0); // the silent part
            sink.learn(kSettle);
            const std::int64_t at = sink.at(wallMicroseconds());
            player.seek(kSeekTo);
            taken = untilLoud(recorder, at);
            player.reset();
            runsOf = kind == Kind::Seek ? &seek : &seekMp3Runs;
        } else {
            RunningStream running;
            if (!running.running()) {
                std::fprintf(stderr, "the floor's stream does not play\n");
                return 1;
            }
            sink.learn(kSettle);
            const std::int64_t at = sink.at(wallMicroseconds());
            running.writeTone();
            taken = untilLoud(recorder, at);
        }
        if (taken == kHeardBefore) {
            ++discarded; // says nothing of this command; the run is not counted
        } else if (taken == kNoneHeard) {
            std::fprintf(stderr, "%s: no tone heard after the command\n",
                         kind == Kind::Start     ? "start"
                         : kind == Kind::Seek    ? "seek"
                         : kind == Kind::SeekMp3 ? "seek in the MP3"
                                                 : "floor");
            return 1;
        } else {
            runsOf->push_back(taken);
        }
    }
    if (start.empty() || seek.empty() || seekMp3Runs.empty() || floor.empty()) {
        std::fprintf(stderr, "every run of a kind was left out\n");
        return 1;
    }
    std::printf("%-36s %-6s %11s %11s %8s %6s  (%d runs each, shuffled)\n", "what", "of runs",
                "measured", "floor", "ratio", "goal", runs);
    printRow("start to its first sound at the sink", start, floor);
    printRow("seek to its first sound at the sink", seek, floor);
    printRow("the same in an MP3", seekMp3Runs, floor, false);
    if (discarded > 0) {
        std::printf("(%d runs left out: the sink was not silent just before the command)\n",
                    discarded);
    }
    return 0;
}
