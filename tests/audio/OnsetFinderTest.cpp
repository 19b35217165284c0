#include "SongFiles.h"

#include "platform/SongEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace permina::platform {
namespace {

using testing::kSongRate;
using testing::Note;

constexpr std::int64_t frames(std::int64_t milliseconds) {
    return milliseconds * kSongRate / 1000;
}

class Onsets : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        engine = loadSongEngine(songEngineFolders(), &why);
        ASSERT_NE(engine, nullptr) << why.toStdString();
    }
    std::string file(const char* name) const { return folder.filePath(name).toStdString(); }

    QTemporaryDir folder;
    audio::Engine* engine = nullptr;
};

// A few milliseconds: the detector looks every 256 frames (5.3 ms) and places an onset within
// that look; a lossy codec smears an attack by a little more.
constexpr std::int64_t kSlack = 6;

TEST_F(Onsets, areFoundAtEachNoteStartAndNowhereElse) {
    const std::string wav = file("melody.wav");
    testing::writeNotesWav(wav, testing::kMelodyFrames, testing::melody());
    const std::string mp3 = file("melody.mp3");
    testing::encodeWith(wav, mp3);
    for (const std::string& song : {wav, mp3}) {
        SCOPED_TRACE(song);
        const std::vector<std::int64_t> found = engine->findOnsets(song, nullptr);
        const std::vector<std::int64_t>& starts = testing::kMelodyStarts;
        ASSERT_EQ(found.size(), starts.size()) << ::testing::PrintToString(found);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_LE(std::abs(found[i] - starts[i]), kSlack) << "note " << i;
        }
    }
}

TEST_F(Onsets, silenceAHissAndFilesWithoutSoundHaveNone) {
    const std::string silence = file("silence.wav");
    testing::writeClickWav(silence, frames(3000), {});
    const std::string hiss = file("hiss.wav");
    testing::writeNotesWav(hiss, frames(3000), {});
    const std::string text = file("lyrics.mp3");
    std::ofstream(text) << "[]not a song\n";
    for (const std::string& song : {silence, hiss, text, file("missing.wav")}) {
        SCOPED_TRACE(song);
        EXPECT_EQ(engine->findOnsets(song, nullptr), std::vector<std::int64_t>{});
    }
}

TEST_F(Onsets, aLongSongGivesEveryNoteAndACancelledSearchOfItNone) {
    const std::string wav = file("long.wav");
    // Two minutes of notes: long enough that the search is still under way when it is cancelled.
    std::vector<Note> notes;
    for (std::int64_t at = 100; at < 120'000; at += 400) {
        notes.push_back({frames(at), frames(300), 330.0, 1.0});
    }
    testing::writeNotesWav(wav, frames(120'000), notes);

    const std::atomic<bool> before{true};
    EXPECT_EQ(engine->findOnsets(wav, &before), std::vector<std::int64_t>{});

    // Set from another thread while the search opens the song or has begun on it.
    std::atomic<bool> during{false};
    std::thread canceller([&] { during = true; });
    EXPECT_EQ(engine->findOnsets(wav, &during), std::vector<std::int64_t>{});
    canceller.join();

    // Not cancelled, the same song gives every note's start.
    const std::vector<std::int64_t> found = engine->findOnsets(wav, nullptr);
    for (std::int64_t at = 100; at < 120'000; at += 400) {
        EXPECT_TRUE(
            std::any_of(found.begin(), found.end(),
                        [at](std::int64_t onset) { return std::abs(onset - at) <= kSlack; }))
            << "the note at " << at;
    }
    // A fading note may count as a change of sound: no more than one onset in a hundred lies
    // where no note begins.
    const auto offNotes = std::count_if(found.begin(), found.end(), [](std::int64_t onset) {
        const std::int64_t intoNote = (onset - 100) % 400;
        return intoNote > kSlack && intoNote < 400 - kSlack;
    });
    EXPECT_LE(offNotes, 3) << "of " << found.size();
}

} // namespace
} // namespace permina::platform
