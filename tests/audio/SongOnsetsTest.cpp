// The onsets of the bound song, searched on a worker thread: only the latest search counts.
#include "SongFiles.h"

#include "platform/SongOnsets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

namespace permina::platform {
namespace {

using testing::kSongRate;
using testing::Note;

class SongOnsetsTest : public ::testing::Test {
protected:
    // A song of one note at each of `starts` (ms).
    QString song(const char* name, const std::vector<std::int64_t>& starts,
                 std::int64_t lengthMs = 3000) {
        QString path = folder.filePath(name);
        std::vector<Note> notes;
        notes.reserve(starts.size());
        for (const std::int64_t at : starts) {
            notes.push_back({at * kSongRate / 1000, kSongRate / 4, 440.0, 1.0});
        }
        testing::writeNotesWav(path.toStdString(), lengthMs * kSongRate / 1000, notes);
        return path;
    }
    static void expectNear(const std::vector<std::int64_t>& found,
                           const std::vector<std::int64_t>& starts) {
        ASSERT_EQ(found.size(), starts.size()) << ::testing::PrintToString(found);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_LE(std::abs(found[i] - starts[i]), 6) << "note " << i;
        }
    }

    QTemporaryDir folder;
};

TEST_F(SongOnsetsTest, aSearchDeliversItsOnsetsOnTheObjectsThread) {
    SongOnsets onsets;
    QSignalSpy found(&onsets, &SongOnsets::found);
    onsets.search(song("one.wav", {400, 1500}));
    EXPECT_FALSE(onsets.isFound()) << "the search runs on its own thread";
    ASSERT_TRUE(found.wait(20000));
    EXPECT_TRUE(onsets.isFound());
    expectNear(onsets.onsets(), {400, 1500});

    QSignalSpy cleared(&onsets, &SongOnsets::cleared);
    onsets.clear();
    EXPECT_FALSE(onsets.isFound());
    EXPECT_TRUE(onsets.onsets().empty());
    onsets.clear();
    EXPECT_EQ(cleared.size(), 1) << "said once, when there was something to drop";
}

TEST_F(SongOnsetsTest, onlyTheLatestSearchCounts) {
    const QString first = song("first.wav", {300, 900, 2000}, 60'000);
    const QString second = song("second.wav", {700});
    SongOnsets onsets;
    QSignalSpy found(&onsets, &SongOnsets::found);
    // Another song bound while the first is searched, and the first again then closed.
    onsets.search(first);
    onsets.search(second);
    ASSERT_TRUE(found.wait(20000));
    expectNear(onsets.onsets(), {700});
    onsets.search(first);
    onsets.clear();
    onsets.search(second);
    ASSERT_TRUE(found.wait(20000));
    expectNear(onsets.onsets(), {700});
    // Whatever the dropped searches found never came: one signal for each search that counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(found.size(), 2);

    // An object going while its search is under way waits for its thread, which posts nothing
    // to it (AddressSanitizer would see a use after free).
    auto going = std::make_unique<SongOnsets>();
    QSignalSpy goingFound(going.get(), &SongOnsets::found);
    going->search(first);
    going.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(goingFound.size(), 0);
}

TEST_F(SongOnsetsTest, aFileThatIsNoSongHasNoOnsets) {
    const QString text = folder.filePath("lyrics.mp3");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[]no song\n");
    file.close();
    SongOnsets onsets;
    QSignalSpy found(&onsets, &SongOnsets::found);
    onsets.search(text);
    ASSERT_TRUE(found.wait(20000));
    EXPECT_TRUE(onsets.isFound());
    EXPECT_TRUE(onsets.onsets().empty());
}

} // namespace
} // namespace permina::platform
