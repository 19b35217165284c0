/*
 * Loads the song engine from its module and checks it end to end: a generated click WAV is opened
 * as a song, pulled through a stream, and its clicks are looked for at their source frames. The
 * second test feeds the loader folders that hold no usable module and checks the reason it
 * reports.
 */
#include "SongFiles.h"

#include "platform/SongEngine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace permina::platform {
namespace {

using testing::kSongRate;

TEST(SongEngine, isLoadedFromItsModuleAndPlaysASong) {
    QTemporaryDir folder;
    const QString wav = folder.filePath("clicks.wav");
    testing::writeClickWav(wav.toStdString(), kSongRate, {0, 24000});

    QString why;
    audio::Engine* engine = loadSongEngine(songEngineFolders(), &why);
    // A fatal check, because the engine is dereferenced just below.
    ASSERT_NE(engine, nullptr) << why.toStdString();
    EXPECT_TRUE(why.isEmpty());
    std::unique_ptr<audio::Song> song = engine->makeSong();
    ASSERT_EQ(song->open(wav.toStdString(), nullptr), audio::AudioError::None);
    EXPECT_EQ(song->sampleRate(), kSongRate);
    EXPECT_EQ(song->statedFrames(), kSongRate);

    // A stream made by the same engine hands out the song's frames, the click at 24000 among them.
    std::unique_ptr<audio::Stream> stream = engine->makeStream(*song, 0, 100, -1);
    constexpr std::size_t kPiece = 4096;
    std::vector<float> left;
    std::vector<float> frames(2 * kPiece);
    // A pull may return fewer frames than asked, so the loop ends on exhausted() and copies just
    // the frames it got.
    while (!stream->exhausted()) {
        const std::size_t got = stream->pull(frames.data(), kPiece);
        for (std::size_t i = 0; i < got; ++i) {
            // Frames are interleaved stereo, so index 2 * i is the left sample of frame i.
            left.push_back(frames[2 * i]);
        }
    }
    EXPECT_EQ(testing::findClicks(left), (std::vector<std::int64_t>{0, 24000}));
    EXPECT_EQ(stream->endFrame(), kSongRate);
}

TEST(SongEngine, aMissingOrBrokenModuleIsRefusedWithItsReason) {
    QTemporaryDir empty;
    QTemporaryDir broken;
    // The fake carries the module's real file name, so the search finds it and fails on loading
    // it, not on looking for it.
    QFile notALibrary(broken.filePath(songEngineFileName()));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not an ELF file\n");
    notALibrary.close();

    struct Case {
        const char* name;
        QStringList folders;
        const char* reason; // a part of what the refusal says
    };
    const std::vector<Case> cases = {
        {"no module in the folder", {empty.path()}, "not found"},
        {"a file that is no library", {broken.path()}, "libpermina-engine.so"},
        {"no folder at all", {}, "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        EXPECT_EQ(loadSongEngine(c.folders, &why), nullptr);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
    }
    // A broken module before a good one does not hide the good one.
    QString why;
    // The broken folder comes first, so success shows the loader went on after a failed candidate.
    EXPECT_NE(loadSongEngine(QStringList{broken.path()} + songEngineFolders(), &why), nullptr);
}

} // namespace
} // namespace permina::platform
