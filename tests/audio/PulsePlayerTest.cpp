#include "SinkRecorder.h"
#include "SongFiles.h"

#include "platform/SongPlayer.h"
#include "platform/SongTexts.h"
#include "platform/audio/PulseOutput.h"
#include "platform/audio/SongDecoder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

// The player on a real sound server: ./script/test runs these against a private PulseAudio
// daemon with a null sink, and the sink's monitor shows what the listener would have heard.
namespace permina::platform {
namespace {

using testing::findClicks;
using testing::kSongRate;
using testing::SinkRecorder;

constexpr std::int64_t kClickEvery = 250; // ms
constexpr std::int64_t kSongMs = 4000;

struct Reading {
    std::int64_t recorded; // recorder clock, us
    std::int64_t position; // player, ms
    std::int64_t wall;     // steady clock, us
};

std::int64_t wallMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class PulsePlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir();
        wav = folder->filePath("clicks.wav");
        std::vector<std::int64_t> clicks;
        for (std::int64_t ms = 0; ms < kSongMs; ms += kClickEvery) {
            clicks.push_back(ms * kSongRate / 1000);
        }
        testing::writeClickWav(wav.toStdString(), kSongMs * kSongRate / 1000, clicks);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    // Runs only inside script/sound-server (as ./script/test does), never on a user's own sound
    // server and speakers; there a missing server is a failure, not a skip.
    void SetUp() override {
        if (std::getenv("PERMINA_SOUND_SERVER_REQUIRED") == nullptr) {
            GTEST_SKIP() << "needs the private sound server: script/sound-server run ctest";
        }
        audio::PulseOutput probe;
        ASSERT_EQ(probe.connect(), audio::AudioError::None)
            << "no sound server, though script/sound-server should have started one";
        recorder.emplace();
        ASSERT_TRUE(recorder->recording());
    }

    // Reads the player against the recorder's clock until `done` says stop (or 10 s pass).
    template <typename Done> void watch(Done done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            const std::int64_t before = recorder->time();
            const std::int64_t position = player.position();
            const std::int64_t after = recorder->time();
            // A reading where this thread was held up between the two clocks says nothing.
            if (after - before < 1000) {
                readings.push_back({(before + after) / 2, position, wallMicroseconds()});
            }
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    void watchUntil(std::int64_t position) {
        watch([&] { return player.position() >= position; });
    }

    // What the player did while it was read: only played on, or also paused and sought.
    enum class Course { playsOn, pausesAndSeeks };

    // Whether the readings from `first` to `last` went at one steady pace: the recorder at the
    // pace of the wall clock and, where the player paused or sought, the player at the tempo's
    // pace of the recorder from each reading to the next. A null sink is driven by the sound
    // server's timer, so when a busy machine holds the server up the sink stops and then renders
    // in a burst: what it "heard" then says nothing about the player; nor does a click next to a
    // pause or seek. A player that only plays on is judged by the error at the click alone: its
    // clock is set again by each timing report of the server, so between readings 3 ms apart it
    // may stand or step on by a few ms, which says nothing of whether it is in song time there.
    bool steady(std::size_t first, std::size_t last, int tempo, Course course) const {
        for (std::size_t i = first + 1; i <= last; ++i) {
            const Reading& a = readings[i - 1];
            const Reading& b = readings[i];
            const double span = static_cast<double>(b.recorded - a.recorded) / 1000.0;
            const double moved = static_cast<double>(b.position - a.position);
            const double wall = static_cast<double>(b.wall - a.wall) / 1000.0;
            if (span <= 0 || span > 30 || std::abs(span - wall) > 3) {
                return false;
            }
            if (course == Course::pausesAndSeeks && std::abs(moved - span * tempo / 100.0) > 3) {
                return false;
            }
        }
        return true;
    }

    // For each click the sink rendered at a steady pace (see steady()): the player's position at
    // that moment, interpolated between two readings, against the click's song time. Returns the
    // errors in ms.
    std::vector<double> errorsAtClicks(int tempo, Course course) {
        std::vector<double> errors;
        for (const std::int64_t frame : findClicks(recorder->frames())) {
            const double at = static_cast<double>(frame) * 1e6 / SinkRecorder::kRate;
            for (std::size_t i = 1; i < readings.size(); ++i) {
                const Reading& a = readings[i - 1];
                const Reading& b = readings[i];
                if (static_cast<double>(a.recorded) > at || static_cast<double>(b.recorded) < at) {
                    continue;
                }
                // 50 ms of readings either side.
                std::size_t first = i - 1;
                std::size_t last = i;
                while (first > 0 && readings[i - 1].recorded - readings[first].recorded < 50'000) {
                    --first;
                }
                while (last + 1 < readings.size() &&
                       readings[last].recorded - readings[i].recorded < 50'000) {
                    ++last;
                }
                if (!steady(first, last, tempo, course)) {
                    break;
                }
                const double span = static_cast<double>(b.recorded - a.recorded) / 1000.0;
                const double moved = static_cast<double>(b.position - a.position);
                const double position =
                    static_cast<double>(a.position) +
                    moved * (at - static_cast<double>(a.recorded)) / (span * 1000.0);
                const double click = std::round(position / kClickEvery) * kClickEvery;
                errors.push_back(position - click);
                break;
            }
        }
        return errors;
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline QString wav;
    std::optional<SinkRecorder> recorder;
    SongPlayer player;
    std::vector<Reading> readings;
};

std::string listed(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        char item[32];
        std::snprintf(item, sizeof item, "%.1f ", value);
        text += item;
    }
    return text;
}

TEST_F(PulsePlayerTest, positionIsWhatTheSinkRenders) {
    ASSERT_TRUE(player.bind(wav));
    ASSERT_TRUE(player.play());
    watchUntil(1300);
    // Pause, resume, and seek both ways: the clock follows the sound through each.
    player.pause();
    const std::int64_t paused = player.position();
    watch([&, until = readings.size() + 30] { return readings.size() >= until; });
    EXPECT_EQ(player.position(), paused);
    ASSERT_TRUE(player.play());
    watchUntil(paused + 500);
    player.seek(3000);
    watchUntil(3400);
    player.seek(500);
    watchUntil(1000);
    player.reset();
    EXPECT_EQ(player.position(), 0);

    const std::vector<double> errors = errorsAtClicks(100, Course::pausesAndSeeks);
    std::printf("position - rendered click, ms: %s\n", listed(errors).c_str());
    EXPECT_GE(errors.size(), 4u) << "clicks rendered at a steady clock: " << listed(errors);
    for (const double error : errors) {
        EXPECT_LE(std::abs(error), 5.0) << "errors in ms: " << listed(errors);
    }
}

TEST_F(PulsePlayerTest, slowerTempoStaysInSongTime) {
    for (const int tempo : {50, 75}) {
        SCOPED_TRACE(tempo);
        ASSERT_TRUE(player.bind(wav));
        player.setTempo(tempo);
        readings.clear();
        ASSERT_TRUE(player.play(1000));
        watchUntil(2200);
        player.reset();
        // Only the clicks of this round count.
        std::vector<double> errors = errorsAtClicks(tempo, Course::playsOn);
        std::printf("tempo %d%%, position - rendered click, ms: %s\n", tempo,
                    listed(errors).c_str());
        EXPECT_GE(errors.size(), 3u) << listed(errors);
        for (const double error : errors) {
            EXPECT_LE(std::abs(error), 10.0) << "errors in ms: " << listed(errors);
        }
    }
}

TEST_F(PulsePlayerTest, theSongEndsAtItsLength) {
    ASSERT_TRUE(player.bind(wav));
    QSignalSpy ended(&player, &SongPlayer::ended);
    ASSERT_TRUE(player.play(kSongMs - 300));
    ASSERT_TRUE(ended.wait(3000));
    EXPECT_EQ(ended.at(0).at(0).value<std::int64_t>(), kSongMs);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.position(), kSongMs);
}

// A loop of [1000, 1500) ms on a song with clicks at 1050 and 1390 ms inside it and at 1550 ms
// past it: the sink renders both inside clicks in every pass, 340 ms apart, and the pass goes
// on to the span's end (110 ms after the second click, 50 ms before the next pass's first)
// but never to the click beyond it.
TEST_F(PulsePlayerTest, aLoopPlaysTheSpanWholeAgainAndAgain) {
    const QString song = folder->filePath("loop.wav");
    const auto frame = [](std::int64_t ms) { return ms * kSongRate / 1000; };
    testing::writeClickWav(song.toStdString(), frame(2000),
                           {frame(1050), frame(1390), frame(1550)});
    ASSERT_TRUE(player.bind(song));
    QSignalSpy passed(&player, &SongPlayer::loopPassed);
    ASSERT_TRUE(player.loop([] { return std::optional<SongSpan>(SongSpan{1000, 1500}); }));
    watch([&] { return passed.count() >= 2 && player.position() >= 1420; });
    player.pause();
    ASSERT_GE(passed.count(), 2);
    // The recording comes in behind what the sink renders.
    const std::int64_t caughtUp = recorder->time() + 300'000;
    watch([&] { return recorder->time() >= caughtUp; });
    for (const Reading& reading : readings) {
        EXPECT_GE(reading.position, 1000);
        EXPECT_LE(reading.position, 1500);
    }

    const std::vector<std::int64_t> clicks = findClicks(recorder->frames());
    std::string heard;
    for (const std::int64_t click : clicks) {
        heard += std::to_string(click * 1000 / SinkRecorder::kRate) + " ";
    }
    std::printf("loop: clicks rendered at ms: %s\n", heard.c_str());
    ASSERT_GE(clicks.size(), 6u) << "clicks at ms: " << heard;
    const auto apart = [&](std::size_t i) {
        return static_cast<double>(clicks[i + 1] - clicks[i]) * 1000.0 / SinkRecorder::kRate;
    };
    for (std::size_t pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_NEAR(apart(2 * pass), 340.0, 3.0) << "clicks at ms: " << heard;
        if (pass < 2) {
            // The rest of the pass and the start of the next, with the new stream's start-up (a
            // busy machine may hold that up; what matters is that nothing of the pass is lost).
            EXPECT_GE(apart(2 * pass + 1), 157.0) << "clicks at ms: " << heard;
            EXPECT_LE(apart(2 * pass + 1), 1000.0) << "clicks at ms: " << heard;
        }
    }
}

TEST_F(PulsePlayerTest, aSongAboveTheServersHighestRatePlaysAndSoDoesTheNextSong) {
    constexpr int kHighRate = 768000; // the server takes at most 384 kHz
    const QString high = folder->filePath("high.wav");
    testing::writeClickWav(high.toStdString(), kHighRate, {0}, kHighRate);
    for (const QString& song : {high, wav}) {
        SCOPED_TRACE(song.toStdString());
        const SongResult bound = player.bind(song);
        ASSERT_TRUE(bound) << bound.message.toStdString();
        ASSERT_TRUE(player.play());
        watchUntil(300);
        EXPECT_GE(player.position(), 300) << "the clock stood still";
    }
}

// A second private server, for a test alone to kill.
class DoomedServer {
public:
    DoomedServer() {
        const QString socket = runtime_.filePath("native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime_.path());
        environment.insert("PULSE_RUNTIME_PATH", runtime_.filePath("pulse"));
        environment.insert("PULSE_STATE_PATH", runtime_.filePath("state"));
        server_.setProcessEnvironment(environment);
        server_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                       "--load=module-null-sink"});
        address_ = "unix:" + socket.toStdString();
        if (!server_.waitForStarted(5000)) {
            return;
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (audio::PulseOutput(address_).connect() != audio::AudioError::None &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool started() const { return server_.state() == QProcess::Running; }
    const std::string& address() const { return address_; }
    void kill() {
        server_.kill();
        server_.waitForFinished(5000);
    }

private:
    QTemporaryDir runtime_;
    QProcess server_;
    std::string address_;
};

TEST_F(PulsePlayerTest, aServerThatGoesAwayStopsTheSongWhereTheSoundStopped) {
    DoomedServer server;
    ASSERT_TRUE(server.started());
    const std::string& address = server.address();

    SongPlayer doomed(std::make_unique<audio::PulseOutput>(address));
    ASSERT_TRUE(doomed.bind(wav));
    QSignalSpy lost(&doomed, &SongPlayer::soundLost);
    ASSERT_TRUE(doomed.play());
    watch([&] { return doomed.position() >= 500; });
    const std::int64_t before = doomed.position();
    server.kill();
    ASSERT_TRUE(lost.count() > 0 || lost.wait(3000));
    const auto stopped = lost.at(0).at(0).value<std::int64_t>();
    EXPECT_GE(stopped, before);
    EXPECT_LE(stopped, before + 200);
    EXPECT_EQ(lost.at(0).at(1).toString(), texts::soundLost());
    EXPECT_FALSE(doomed.isPlaying());
    EXPECT_EQ(doomed.position(), stopped);
    // With the server gone, playing again says so.
    const SongResult again = doomed.play();
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, texts::songError(audio::AudioError::NoServer, wav));
}

// A bound song waits cued on the server; when the server goes away meanwhile, the next play
// says so, and nothing else does.
TEST_F(PulsePlayerTest, aServerThatGoesAwayWhileTheSongWaitsIsToldOnceByThePlay) {
    DoomedServer server;
    ASSERT_TRUE(server.started());
    SongPlayer doomed(std::make_unique<audio::PulseOutput>(server.address()));
    ASSERT_TRUE(doomed.bind(wav));
    QSignalSpy lost(&doomed, &SongPlayer::soundLost);
    server.kill();
    // The output hears of the loss on its own thread; give that time to come.
    watch([&, until = readings.size() + 30] { return readings.size() >= until; });
    const SongResult again = doomed.play();
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, texts::songError(audio::AudioError::NoServer, wav));
    EXPECT_FALSE(doomed.isPlaying());
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 0);
}

// Endless silence.
class Silence : public audio::AudioSource {
public:
    std::size_t pull(float* target, std::size_t frames) override {
        std::fill_n(target, frames * audio::SongDecoder::kChannels, 0.0f);
        return frames;
    }
    bool exhausted() const override { return false; }
};

TEST(PulseOutputTest, aStreamTheServerRefusesIsReportedAndTheNextStreamPlays) {
    if (std::getenv("PERMINA_SOUND_SERVER_REQUIRED") == nullptr) {
        GTEST_SKIP() << "needs the private sound server: script/sound-server run ctest";
    }
    audio::PulseOutput output;
    ASSERT_EQ(output.connect(), audio::AudioError::None);
    Silence silence;
    std::atomic<bool> lost{false};
    audio::AudioOutput::Events events;
    events.lost = [&lost] { lost = true; };
    const auto waitFor = [](auto done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    output.start(&silence, 768000, std::move(events)); // above what any server takes
    waitFor([&] { return lost.load(); });
    EXPECT_TRUE(lost) << "the stream never played and nobody was told";

    output.start(&silence, kSongRate, {});
    waitFor([&] { return output.heardMicroseconds() >= 200'000; });
    EXPECT_GE(output.heardMicroseconds(), 200'000) << "the clock of the next stream stood still";
    output.stop();
}

// Loud from its first frame on, without end; counts the frames taken.
class Tone : public audio::AudioSource {
public:
    std::size_t pull(float* target, std::size_t frames) override {
        std::fill_n(target, frames * audio::SongDecoder::kChannels, 0.5f);
        pulled_ += frames;
        return frames;
    }
    bool exhausted() const override { return false; }
    std::size_t pulled() const { return pulled_; }

private:
    std::atomic<std::size_t> pulled_{0};
};

// A cued stream takes its first frames in at once, and stays silent, its clock at 0, until it
// is started; then it plays and its clock runs.
TEST_F(PulsePlayerTest, aCuedStreamIsSilentUntilItStarts) {
    audio::PulseOutput output;
    ASSERT_EQ(output.connect(), audio::AudioError::None);
    EXPECT_FALSE(output.startCued({})) << "nothing was cued";
    Tone tone;
    output.cue(&tone, SinkRecorder::kRate);
    watch([&] { return tone.pulled() > 0; });
    ASSERT_GT(tone.pulled(), 0u) << "the cued stream took nothing in";
    const std::int64_t cuedAt = recorder->time();
    watch([&] { return recorder->time() >= cuedAt + 300'000; });
    EXPECT_EQ(output.heardMicroseconds(), 0);

    const std::int64_t startedAt = recorder->time();
    ASSERT_TRUE(output.startCued({}));
    EXPECT_FALSE(output.startCued({})) << "started twice";
    watch([&] { return output.heardMicroseconds() >= 300'000; });
    EXPECT_GE(output.heardMicroseconds(), 300'000) << "the clock stood still";
    // The recording comes in behind what the sink renders.
    watch([&, caughtUp = recorder->time() + 100'000] { return recorder->time() >= caughtUp; });
    const std::vector<float> frames = recorder->frames();
    const auto frameAt = [](std::int64_t microseconds) {
        return static_cast<std::size_t>(microseconds * SinkRecorder::kRate / 1'000'000);
    };
    const auto loud = std::find_if(frames.begin() + static_cast<std::ptrdiff_t>(frameAt(cuedAt)),
                                   frames.end(), [](float sample) { return sample > 0.25f; });
    ASSERT_NE(loud, frames.end()) << "the started stream was not heard";
    // Its clock's readings jitter by a few milliseconds: the cued 300 ms, less that, were silent.
    EXPECT_GE(static_cast<std::size_t>(loud - frames.begin()), frameAt(startedAt - 20'000));
    output.stop();
}

TEST(PulseOutputTest, noServerIsAClearMessageAndNothingBound) {
    QTemporaryDir folder;
    const std::string socket = "unix:" + folder.filePath("no-server").toStdString();
    QTemporaryDir songFolder;
    const QString song = songFolder.filePath("clicks.wav");
    testing::writeClickWav(song.toStdString(), kSongRate, {0});
    SongPlayer player(std::make_unique<audio::PulseOutput>(socket));
    const SongResult result = player.bind(song);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, texts::songError(audio::AudioError::NoServer, song));
    EXPECT_FALSE(player.isBound());
}

} // namespace
} // namespace permina::platform
