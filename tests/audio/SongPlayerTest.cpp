#include "SongFiles.h"

#include "platform/SongPlayer.h"
#include "platform/SongTexts.h"
#include "platform/Waiting.h"
#include "platform/audio/NullOutput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace permina::platform {
namespace {

using audio::NullOutput;
using testing::findClicks;
using testing::kSongRate;

const std::vector<std::int64_t> kClicks = {0, 24000, 48000, 96000, 144000};
constexpr std::int64_t kFrames = std::int64_t{4} * kSongRate; // 4000 ms

// The player with an output whose clock the test moves by playing frames through it.
class SongPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir();
        wav = folder->filePath("clicks.wav");
        testing::writeClickWav(wav.toStdString(), kFrames, kClicks);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    SongPlayerTest() {
        auto owned = std::make_unique<NullOutput>();
        output = owned.get();
        player = std::make_unique<SongPlayer>(std::move(owned));
    }

    void bind() { ASSERT_TRUE(player->bind(wav)) << player->bind(wav).message.toStdString(); }
    // Frames played since the stream began, as song frames at the player's tempo.
    static std::int64_t ms(std::int64_t frames) { return frames * 1000 / kSongRate; }

    static inline QTemporaryDir* folder = nullptr;
    static inline QString wav;
    NullOutput* output = nullptr;
    std::unique_ptr<SongPlayer> player;
};

TEST_F(SongPlayerTest, positionIsWhatHasBeenHeard) {
    bind();
    EXPECT_EQ(player->length(), 4000);
    EXPECT_EQ(player->position(), 0);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->position(), 0); // nothing heard yet
    ASSERT_EQ(output->play(36000), 36000);
    EXPECT_EQ(player->position(), 750);
    EXPECT_EQ(findClicks(output->played()), (std::vector<std::int64_t>{0, 24000}));

    SongReading reading(*player);
    EXPECT_EQ(reading.now(), 750u);
}

TEST_F(SongPlayerTest, pauseHoldsThePositionAndPlayGoesOnFromIt) {
    bind();
    player->play();
    output->play(30000);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(output->paused());
    EXPECT_EQ(player->position(), 625);
    EXPECT_EQ(output->play(4800), 0); // a paused output plays nothing
    EXPECT_EQ(player->position(), 625);

    player->play();
    EXPECT_EQ(output->streamsStarted(), 1); // the same stream, uncorked
    output->play(30000);
    EXPECT_EQ(player->position(), 1250);
    EXPECT_EQ(findClicks(output->played()), (std::vector<std::int64_t>{0, 24000, 48000}));
}

TEST_F(SongPlayerTest, seekPlaysOnFromTheTargetOrWaitsThereWhenStopped) {
    bind();
    player->play();
    output->play(10000);
    player->seek(1500);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->position(), 1500);
    output->play(48000);
    EXPECT_EQ(player->position(), 2500);
    // The click at 2000 ms comes 500 ms into the new stream.
    EXPECT_EQ(findClicks(output->played()), (std::vector<std::int64_t>{24000}));

    player->pause();
    player->seek(900);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->position(), 900);
    player->play();
    output->play(24000);
    EXPECT_EQ(player->position(), 1400);
    EXPECT_EQ(findClicks(output->played()), (std::vector<std::int64_t>{4800}));

    ASSERT_TRUE(player->play(0));
    EXPECT_EQ(player->position(), 0);
}

TEST_F(SongPlayerTest, resetStopsAndReturnsToTheStart) {
    bind();
    player->play();
    output->play(50000);
    player->reset();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(output->streaming());
    EXPECT_EQ(player->position(), 0);
    player->play();
    output->play(2400);
    EXPECT_EQ(findClicks(output->played()), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(player->position(), 50);
}

TEST_F(SongPlayerTest, theEndOfTheSongStopsItThere) {
    bind();
    QSignalSpy ended(player.get(), &SongPlayer::ended);
    player->play(3000);
    EXPECT_EQ(output->play(std::int64_t{2} * kSongRate), kSongRate); // one second was left
    ASSERT_TRUE(ended.count() == 1 || ended.wait(2000));
    EXPECT_EQ(ended.at(0).at(0).value<std::int64_t>(), 4000);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(output->streaming());
    EXPECT_EQ(player->position(), 4000);
}

TEST_F(SongPlayerTest, slowerTempoKeepsSongTime) {
    for (const int tempo : {50, 75}) {
        SCOPED_TRACE(tempo);
        bind();
        player->setTempo(tempo);
        player->play();
        const std::int64_t heard = std::int64_t{3} * kSongRate; // three seconds of output
        ASSERT_EQ(output->play(heard), heard);
        EXPECT_EQ(player->position(), 3000 * tempo / 100);
        // Each click comes out at its song time stretched, within 10 ms.
        const std::vector<std::int64_t> clicks = findClicks(output->played());
        std::vector<std::int64_t> expected;
        for (const std::int64_t click : kClicks) {
            if (click * 100 / tempo < heard) {
                expected.push_back(click * 100 / tempo);
            }
        }
        ASSERT_EQ(clicks.size(), expected.size());
        for (std::size_t i = 0; i < clicks.size(); ++i) {
            EXPECT_LE(std::abs(clicks[i] - expected[i]), kSongRate / 100) << "click " << i;
        }
        player->unbind();
        player->setTempo(100);
    }
}

TEST_F(SongPlayerTest, tempoGoesInStepsAndAChangeWhilePlayingKeepsThePosition) {
    bind();
    const struct {
        int asked;
        int set;
    } steps[] = {{95, 95}, {73, 75}, {20, 50}, {120, 100}, {52, 50}};
    for (const auto& step : steps) {
        player->setTempo(step.asked);
        EXPECT_EQ(player->tempo(), step.set) << step.asked;
    }
    player->setTempo(100);
    player->play();
    output->play(kSongRate); // 1000 ms
    player->setTempo(50);
    EXPECT_EQ(output->streamsStarted(), 2);
    EXPECT_EQ(player->position(), 1000);
    output->play(kSongRate); // 500 ms of song at half speed
    EXPECT_EQ(player->position(), 1500);
}

// Wherever the song comes to rest, a stream from there waits cued in the output, so that the
// next play only has to start it; it plays from where the song stands, at the tempo.
TEST_F(SongPlayerTest, aSongAtRestWaitsCuedWhereItStandsAndPlayStartsThatStream) {
    const SongSpan span{1000, 1500};
    const struct {
        const char* how;
        std::function<void()> rest;
        std::int64_t from;             // ms
        std::vector<std::int64_t> due; // clicks in the second played after the play
    } ways[] = {
        {"bound", [] {}, 0, {0, 24000}},
        {"reset after playing",
         [&] {
             player->play();
             output->play(50000);
             player->reset();
         },
         0,
         {0, 24000}},
        {"sought while stopped", [&] { player->seek(1500); }, 1500, {24000}},
        {"sought while paused",
         [&] {
             player->play();
             output->play(10000);
             player->pause();
             player->seek(900);
         },
         900,
         {4800}},
        {"paused in a loop",
         [&] {
             player->loop([span] { return std::optional<SongSpan>(span); });
             output->play(12000);
             player->pause();
         },
         1250,
         {36000}},
        {"tempo changed while paused",
         [&] {
             player->play();
             output->play(12000);
             player->pause();
             player->setTempo(50);
         },
         250,
         {}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        bind();
        way.rest();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_NE(output->cued(), nullptr);
        EXPECT_FALSE(output->streaming()) << "a cued stream is silent";
        const int cuedStarts = output->cuedStarts();
        ASSERT_TRUE(player->play());
        EXPECT_EQ(output->cuedStarts(), cuedStarts + 1);
        ASSERT_EQ(output->play(kSongRate), kSongRate);
        EXPECT_EQ(player->position(), way.from + 1000 * player->tempo() / 100);
        if (player->tempo() == 100) {
            EXPECT_EQ(findClicks(output->played()), way.due);
        }
        player->unbind();
        player->setTempo(100);
    }
}

// With the server gone while the song waited, the next play says so, once; the cued stream's
// loss is no second message.
TEST_F(SongPlayerTest, aServerGoneWhileTheSongWaitsIsToldByThePlayAlone) {
    bind();
    QSignalSpy lost(player.get(), &SongPlayer::soundLost);
    output->vanish();
    const SongResult result = player->play();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, texts::songError(audio::AudioError::NoServer, wav));
    EXPECT_FALSE(player->isPlaying());
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 0);
}

// A loop plays its span to the end and again from its start, at the tempo, taking the span
// afresh at each pass; leaving it plays on into the song.
TEST_F(SongPlayerTest, aLoopPlaysItsSpanOverAndOverAndTakesItAfreshEachPass) {
    for (const int tempo : {100, 50}) {
        SCOPED_TRACE(tempo);
        bind();
        player->setTempo(tempo);
        const auto out = [tempo](std::int64_t songFrames) { return songFrames * 100 / tempo; };
        // The clicks played since the pass began, each within 10 ms of where it is due.
        const auto clicksAt = [&](const std::vector<std::int64_t>& due) {
            const std::vector<std::int64_t> clicks = findClicks(output->played());
            bool near = clicks.size() == due.size();
            for (std::size_t i = 0; near && i < clicks.size(); ++i) {
                near = std::abs(clicks[i] - due[i]) <= kSongRate / 100;
            }
            return near;
        };
        SongSpan span{500, 2000}; // the clicks at 500 and 1000 ms; the one at 2000 is past its end
        QSignalSpy passed(player.get(), &SongPlayer::loopPassed);
        ASSERT_TRUE(player->loop([&] { return std::optional<SongSpan>(span); }));
        EXPECT_TRUE(player->isLooping());
        EXPECT_EQ(player->position(), 500);
        ASSERT_EQ(output->play(out(kSongRate / 2)), out(kSongRate / 2));
        EXPECT_EQ(player->position(), 1000);
        span.start = 1000; // a nudge while the pass plays: heard on the next one
        // The rest of the pass, and no further: the song stops at the span's end.
        ASSERT_EQ(output->play(out(std::int64_t{2} * kSongRate)), out(kSongRate));
        EXPECT_TRUE(clicksAt({0, out(kSongRate / 2)}));
        ASSERT_TRUE(passed.count() == 1 || passed.wait(2000));
        EXPECT_EQ(passed.at(0).at(0).value<std::int64_t>(), 1000);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_EQ(player->position(), 1000);
        ASSERT_EQ(output->play(out(std::int64_t{2} * kSongRate)), out(kSongRate));
        EXPECT_TRUE(clicksAt({0}));
        ASSERT_TRUE(passed.count() == 2 || passed.wait(2000));
        EXPECT_EQ(player->position(), 1000);

        // Leaving the loop mid-pass plays on past the span's end, to the click at 2000 ms.
        output->play(out(kSongRate / 2));
        player->endLoop();
        EXPECT_FALSE(player->isLooping());
        EXPECT_EQ(player->position(), 1500);
        ASSERT_EQ(output->play(out(kSongRate)), out(kSongRate));
        EXPECT_EQ(player->position(), 2500);
        EXPECT_TRUE(clicksAt({out(kSongRate / 2)}));
        player->unbind();
        player->setTempo(100);
    }
}

TEST_F(SongPlayerTest, aLoopEndsAtASeekAPauseOrWhenItsSpanIsGone) {
    bind();
    std::optional<SongSpan> span = SongSpan{500, 1000};
    const auto source = [&] { return span; };
    ASSERT_TRUE(player->loop(source));
    player->seek(3000);
    EXPECT_FALSE(player->isLooping());
    output->play(kSongRate / 2);
    EXPECT_EQ(player->position(), 3500);

    // A pause holds the position; the next play goes on past the span's end.
    ASSERT_TRUE(player->loop(source));
    output->play(kSongRate / 4);
    player->pause();
    EXPECT_FALSE(player->isLooping());
    EXPECT_EQ(player->position(), 750);
    player->play();
    EXPECT_EQ(output->play(kSongRate), kSongRate);
    EXPECT_EQ(player->position(), 1750);

    // The span gone at the next pass (the row's tag taken out): the song stops at the pass's end.
    QSignalSpy stopped(player.get(), &SongPlayer::loopStopped);
    ASSERT_TRUE(player->loop(source));
    span.reset();
    EXPECT_EQ(output->play(kSongRate), kSongRate / 2);
    ASSERT_TRUE(stopped.count() == 1 || stopped.wait(2000));
    EXPECT_EQ(stopped.at(0).at(0).value<std::int64_t>(), 1000);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isLooping());
    EXPECT_EQ(player->position(), 1000);

    // A span past the song's end plays nothing and stops at once, not again and again.
    span = SongSpan{5000, 6000};
    const int streams = output->streamsStarted();
    ASSERT_TRUE(player->loop(source));
    EXPECT_EQ(output->play(kSongRate), 0);
    ASSERT_TRUE(stopped.count() == 2 || stopped.wait(2000));
    EXPECT_FALSE(player->isLooping());
    EXPECT_EQ(output->streamsStarted(), streams + 1);
    span.reset();

    // Nothing to play, or a span that ends before it starts, starts no loop.
    EXPECT_FALSE(player->loop(source));
    span = SongSpan{1000, 1000};
    EXPECT_FALSE(player->loop(source));
    EXPECT_FALSE(player->isLooping());
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(SongPlayerTest, aVanishedServerStopsTheSongWhereTheSoundStopped) {
    bind();
    QSignalSpy lost(player.get(), &SongPlayer::soundLost);
    player->play();
    output->play(kSongRate);
    output->vanish();
    ASSERT_TRUE(lost.count() == 1 || lost.wait(2000));
    EXPECT_EQ(lost.at(0).at(0).value<std::int64_t>(), 1000);
    EXPECT_FALSE(lost.at(0).at(1).toString().isEmpty());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->position(), 1000);
    // Playing again needs the server back.
    const SongResult again = player->play();
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.message.contains(QStringLiteral("サウンドサーバー")));
    EXPECT_FALSE(player->isPlaying());
}

// A file that is no song leaves the song bound before as it was, where it was; once a song has
// opened, a sound server out of reach leaves none bound.
TEST_F(SongPlayerTest, aFailedOpenKeepsTheSongBoundBeforeAndAServerOutOfReachLeavesNone) {
    bind();
    player->seek(1500);
    const QString text = folder->filePath("lyrics.txt");
    std::ofstream(text.toStdString()) << "[]a line of lyrics\n";
    const SongResult notAudio = player->bind(text);
    EXPECT_FALSE(notAudio.ok);
    EXPECT_EQ(notAudio.message,
              QStringLiteral("曲 %1 を開けません (音声のファイルではありません)").arg(text));
    EXPECT_TRUE(player->isBound());
    EXPECT_EQ(player->path(), wav);
    EXPECT_EQ(player->position(), 1500);

    output->setServerMissing(true);
    const SongResult noServer = player->bind(wav);
    EXPECT_FALSE(noServer.ok);
    EXPECT_TRUE(noServer.message.contains(QStringLiteral("サウンドサーバー")));
    EXPECT_FALSE(player->isBound());
    EXPECT_EQ(player->position(), 0);
    EXPECT_FALSE(player->play().ok && player->isPlaying());
}

TEST_F(SongPlayerTest, aHugeFileWithLittleOrNoSoundIsRefusedFromItsStartAlone) {
    // 2 GiB of zeros on disk cost nothing: the files are sparse.
    constexpr off_t kHuge = off_t{2} << 30;
    const QString zeros = folder->filePath("zeros.mp3");
    std::ofstream(zeros.toStdString()).close();
    // A few frames of sound and nothing after them, with no header that states a length.
    const QString fewFrames = folder->filePath("few frames.mp3");
    const std::string encode =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=1000:duration=0.03 "
        "-c:a libmp3lame -write_xing 0 -id3v2_version 0 '" +
        fewFrames.toStdString() + "'";
    ASSERT_EQ(std::system(encode.c_str()), 0) << encode;

    for (const QString& path : {zeros, fewFrames}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(::truncate(path.toStdString().c_str(), kHuge), 0);
        const SongResult result = player->bind(path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, texts::songError(audio::AudioError::Corrupt, path));
        EXPECT_FALSE(player->isBound());
    }
    // Reading the whole file would have held it in memory.
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "KiB at the peak";
}

TEST_F(SongPlayerTest, aSongSlowToOpenKeepsTheWindowLiveAndItsBoxCancelsTheOpening) {
    // 64 MiB of zeros are read looking for a first frame: long enough to cancel.
    const QString zeros = folder->filePath("slow zeros.mp3");
    std::ofstream(zeros.toStdString()).close();
    ASSERT_EQ(::truncate(zeros.toStdString().c_str(), off_t{2} << 30), 0);
    bind();
    setWaitingBoxDelay(0);
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
    ticking.start(5);
    // Looks for the box now and then, as a user would, and cancels it once seen.
    QString said;
    QTimer watching;
    QObject::connect(&watching, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QProgressDialog*>(widget); box && box->isVisible()) {
                said = box->labelText();
                if (auto* cancel = box->findChild<QPushButton*>()) {
                    watching.stop();
                    cancel->click();
                }
            }
        }
    });
    watching.start(10);
    const SongResult result = player->bind(zeros);
    setWaitingBoxDelay(400);

    EXPECT_EQ(said, texts::openingSong(zeros));
    EXPECT_GT(ticks, 0) << "timers ran while the song was opening";
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.message, texts::songError(audio::AudioError::Cancelled, zeros));
    EXPECT_EQ(player->path(), wav) << "the song bound before stays";
    // Nothing of the cancelled opening stays in the way of the next song.
    bind();
    EXPECT_TRUE(player->isBound());
}

} // namespace
} // namespace permina::platform
