// Costs of playing a song, measured on the whole process against a sound server (run it inside
// script/sound-server; script/bench does):
//
//   permina_song_bench times SONG SHORT SECONDS
//   permina_song_bench memory SONG
//   permina_song_bench peaks SONG
//   permina_song_bench latency [RUNS]
//
// SONG is a long MP3 (script/bench makes a 10-minute one), SHORT a one-second WAV. "times"
// prints, each beside its floor measured in the same run:
// - time from binding to the first sound heard (floor: the same for SHORT, which needs no
//   decoding to speak of: the sound server's own start-up),
// - CPU of the process per minute of playback at 100% and 50% tempo (floor: decoding, and
//   decoding plus stretching, the same stretch of song as fast as possible, with no output),
// "memory" prints the resident KiB that binding and playing SONG added, in a fresh process
// (script/bench runs it for SONG and, as the floor, for SHORT).
// "peaks" prints the time from asking for the waveform's outline of SONG until it is whole in the
// window's thread, beside its floor: decoding the whole song alone on a thread; the median of 7
// runs each, the runs of the two shuffled together. And the bytes the outline keeps.
// "latency" prints the time from a start and from a seek to their first sound at the sink, beside
// a stream already running (see SongLatency.cpp); RUNS of each, 15 unless given.

#include "SongLatency.h"

#include "platform/SongPeaks.h"
#include "platform/SongPlayer.h"
#include "platform/audio/SongDecoder.h"
#include "platform/audio/SongStream.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace permina;
using Clock = std::chrono::steady_clock;

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void pump(double forSeconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(forSeconds);
    while (Clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Milliseconds from bind to the first sound the server reports heard; the median of 5.
double firstSoundMs(const QString& song) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        platform::SongPlayer player;
        const auto start = Clock::now();
        if (!player.bind(song) || !player.play()) {
            std::fprintf(stderr, "cannot play %s\n", qPrintable(song));
            std::exit(1);
        }
        while (player.position() == 0 && Clock::now() - start < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        runs.push_back(seconds(Clock::now() - start) * 1000.0);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Percent of one core the process used while playing for `wall` seconds.
double playbackCpu(const QString& song, int tempo, double wall) {
    platform::SongPlayer player;
    player.bind(song);
    player.setTempo(tempo);
    player.play(60'000);
    pump(1.0); // past the start
    const double cpu = processCpuSeconds();
    const auto start = Clock::now();
    pump(wall);
    const double used = processCpuSeconds() - cpu;
    return 100.0 * used / seconds(Clock::now() - start);
}

// Percent of one core that decoding (and stretching) `wall` seconds of output costs, done as
// fast as possible with no sound server.
double workFloorCpu(const QString& song, int tempo, double wall) {
    audio::SongDecoder decoder;
    decoder.open(QFile::encodeName(song).toStdString());
    const auto frames = static_cast<std::size_t>(wall * decoder.sampleRate());
    const double cpu = processCpuSeconds();
    {
        audio::SongStream stream(decoder, 60LL * decoder.sampleRate(), tempo);
        std::vector<float> block(std::size_t{4096} * audio::SongDecoder::kChannels);
        std::size_t pulled = 0;
        while (pulled < frames && !stream.exhausted()) {
            const std::size_t got =
                stream.pull(block.data(), std::min<std::size_t>(4096, frames - pulled));
            pulled += got;
            if (got == 0) {
                // Let the worker refill the ring without this thread's spinning counting.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }
    return 100.0 * (processCpuSeconds() - cpu) / wall;
}

// Resident KiB added by binding `song` and playing it for two seconds.
long addedMemoryKiB(const QString& song) {
    platform::SongPlayer player;
    const long before = residentKiB();
    player.bind(song);
    player.play(60'000);
    pump(2.0);
    const long after = residentKiB();
    return after - before;
}

// Seconds from start() to the whole outline, and its bytes.
double outlineSeconds(const QString& song, std::size_t& bytes) {
    platform::SongPeaks peaks;
    QEventLoop loop;
    QObject::connect(&peaks, &platform::SongPeaks::completed, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    peaks.start(song);
    loop.exec();
    const double taken = seconds(Clock::now() - start);
    bytes = peaks.peaks().buckets().size() * sizeof(core::PeakPair);
    return taken;
}

// Seconds to decode the whole song on a thread of its own, as the outline's worker reads it.
double decodeSeconds(const QString& song) {
    const auto start = Clock::now();
    std::thread worker([&] {
        audio::SongDecoder decoder;
        decoder.open(QFile::encodeName(song).toStdString());
        std::vector<float> block(std::size_t{8192} * audio::SongDecoder::kChannels);
        while (decoder.read(block.data(), 8192) > 0) {
        }
    });
    worker.join();
    return seconds(Clock::now() - start);
}

int peaksBench(const QString& song) {
    std::vector<bool> order(14, false);
    std::fill(order.begin(), order.begin() + 7, true);
    std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device()()));
    std::vector<double> outline;
    std::vector<double> floor;
    std::size_t bytes = 0;
    decodeSeconds(song); // warm up: the file in the page cache, the libraries loaded
    for (const bool isOutline : order) {
        if (isOutline) {
            outline.push_back(outlineSeconds(song, bytes));
        } else {
            floor.push_back(decodeSeconds(song));
        }
    }
    std::sort(outline.begin(), outline.end());
    std::sort(floor.begin(), floor.end());
    const double measured = outline[outline.size() / 2];
    const double least = floor[floor.size() / 2];
    std::printf("%-40s %12s %12s %12s\n", "what", "measured", "floor", "goal");
    std::printf("%-40s %10.0f ms %9.0f ms %8s x %5.2f x %s\n", "waveform outline of the song",
                measured * 1000, least * 1000, "<1.3", measured / least,
                measured / least < 1.3 ? "met" : "MISSED");
    std::printf("%-40s %8.2f MiB %12s %8s MiB %s\n", "memory the outline keeps",
                static_cast<double>(bytes) / (1 << 20), "-", "<2",
                bytes < (std::size_t{2} << 20) ? "met" : "MISSED");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "memory" && argc == 3) {
        std::printf("%ld\n", addedMemoryKiB(QString::fromLocal8Bit(argv[2])));
        return 0;
    }
    if (mode == "peaks" && argc == 3) {
        return peaksBench(QString::fromLocal8Bit(argv[2]));
    }
    if (mode == "latency" && argc <= 3) {
        return songLatencyBench(argc == 3 ? std::atoi(argv[2]) : 15);
    }
    if (mode != "times" || argc != 5) {
        std::fprintf(stderr, "usage: permina_song_bench times SONG SHORT SECONDS | memory SONG | "
                             "peaks SONG | latency [RUNS]\n");
        return 2;
    }
    const QString song = QString::fromLocal8Bit(argv[2]);
    const QString shortSong = QString::fromLocal8Bit(argv[3]);
    const double wall = std::atof(argv[4]);

    // Warm up: libraries loaded, the server connection path taken once.
    firstSoundMs(shortSong);

    const double firstFloor = firstSoundMs(shortSong);
    const double first = firstSoundMs(song);
    const double cpuFloor100 = workFloorCpu(song, 100, wall);
    const double cpu100 = playbackCpu(song, 100, wall);
    const double cpuFloor50 = workFloorCpu(song, 50, wall);
    const double cpu50 = playbackCpu(song, 50, wall);

    std::printf("%-40s %12s %12s %12s\n", "what", "measured", "floor", "goal");
    std::printf("%-40s %9.1f ms %9.1f ms %9s ms %s\n", "bind to first sound (10-min MP3)", first,
                firstFloor, "<150", first < 150 ? "met" : "MISSED");
    std::printf("%-40s %10.2f %% %10.2f %% %10s %% %s\n", "CPU of one core, playing at 100%",
                cpu100, cpuFloor100, "<3", cpu100 < 3 ? "met" : "MISSED");
    std::printf("%-40s %10.2f %% %10.2f %% %10s %% %s\n", "CPU of one core, playing at 50%", cpu50,
                cpuFloor50, "<15", cpu50 < 15 ? "met" : "MISSED");
    return 0;
}
