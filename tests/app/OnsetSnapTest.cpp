// Onsets of the bound song through the real window: found on their own once a song is bound, and
// applied to one tag at a time when the user asks.
#include "../audio/SongFiles.h"
#include "FormFixture.h"
#include "Messages.h"
#include "SongPanel.h"
#include "core/TimeTag.h"
#include "platform/KaraokePreview.h"
#include "platform/Waveform.h"
#include "platform/audio/NullOutput.h"

#include <QAction>
#include <QSignalSpy>

#include <cstdlib>

namespace {

using permina::app::SongPanel;

using permina::audio::NullOutput;
using permina::platform::KaraokePreview;
using permina::platform::SongOnsets;
using permina::platform::SongPlayer;
using permina::testing::FormFixture;
using Rows = std::vector<std::string>;

constexpr std::int64_t kRate = permina::testing::kSongRate;
const QPoint kInList{200, 120};
// Notes begin at these song times (ms); the tags below lie 80 ms after the first, 100 ms before
// the second and 1 s from any.
const std::vector<std::int64_t> kNotes = {1000, 2500, 4000};
constexpr std::string_view kLyrics = "[00:01:08]one\r\n[00:02:40]two\r\n[00:05:00]three\r\n";

class OnsetSnap : public FormFixture {
protected:
    void SetUp() override {
        SongPlayer::setOutputFactory([] { return std::make_unique<NullOutput>(); });
        FormFixture::SetUp();
        song = folder.path(QStringLiteral("song.wav"));
        std::vector<permina::testing::Note> notes;
        notes.reserve(kNotes.size());
        for (const std::int64_t at : kNotes) {
            notes.push_back({at * kRate / 1000, kRate / 2, 330.0, 1.0});
        }
        permina::testing::writeNotesWav(song.toStdString(), 6 * kRate, notes);
        lyrics = folder.write("lyrics.txt", kLyrics);
    }
    void TearDown() override {
        FormFixture::TearDown();
        SongPlayer::setOutputFactory({});
    }

    const SongOnsets& onsets() { return form->songControls().onsets(); }
    // Binds the song with the lyrics and waits for its onsets. They may have come already: the
    // lyrics are read while the search runs, and the wait for the read lets the result in.
    void bindAndFind() {
        QSignalSpy found(&onsets(), &SongOnsets::found);
        form->WMDropFiles({song, lyrics}, kInList);
        ASSERT_TRUE(form->songControls().song().isBound());
        ASSERT_TRUE(!found.isEmpty() || found.wait(20000)) << "the onsets arrive";
        ASSERT_EQ(found.size(), 1);
    }
    void snap(std::size_t row) {
        form->lylic->select(row);
        form->lylic->setFocus();
        QTest::keyClick(form->lylic, Qt::Key_O, Qt::AltModifier);
    }
    // The tag a row gets when snapped to the onset found near `note`.
    std::string snappedTag(std::int64_t note) {
        for (const std::int64_t at : onsets().onsets()) {
            if (std::abs(at - note) <= 6) {
                return permina::core::timeTag(static_cast<std::int32_t>(at));
            }
        }
        ADD_FAILURE() << "no onset found near " << note;
        return {};
    }

    QString song;
    QString lyrics;
};

// With a unit chosen, Alt+O snaps that unit's tag alone, and only to an onset between its
// neighbours' tags: い snaps back to the first note, う finds the second note past its end tag.
TEST_F(OnsetSnap, aChosenUnitsTagSnapsAloneWithinItsNeighbours) {
    lyrics = folder.write("units.txt", "[00:00:50]あ[00:01:08]い[00:02:40]う[00:02:45]\r\n");
    bindAndFind();
    form->lylic->select(0);
    form->lylic->setFocus();
    QTest::keyClick(form->lylic, Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(form->lylic, Qt::Key_Right, Qt::AltModifier);
    snap(0);
    EXPECT_EQ(form->document().row(0),
              "[00:00:50]あ" + snappedTag(1000) + "い[00:02:40]う[00:02:45]");
    QTest::keyClick(form->lylic, Qt::Key_Right, Qt::AltModifier);
    snap(0);
    EXPECT_EQ(status(), texts::kNoOnsetNear);
    EXPECT_EQ(form->document().row(0),
              "[00:00:50]あ" + snappedTag(1000) + "い[00:02:40]う[00:02:45]");
}

TEST_F(OnsetSnap, theOnsetsOfTheBoundSongArriveAndCloseWithIt) {
    // Asked before the search has ended, the command says so and changes nothing. The song is
    // bound last: no wait after its search starts can let the result in before the ask.
    form->WMDropFiles({lyrics}, kInList);
    form->WMDropFiles({song}, kInList);
    ASSERT_FALSE(onsets().isFound());
    snap(0);
    EXPECT_EQ(status(), texts::kOnsetsNotFoundYet);
    EXPECT_EQ(rows().front(), "[00:01:08]one");
    form->songControls().closeAction()->trigger();

    bindAndFind();
    ASSERT_EQ(onsets().onsets().size(), kNotes.size());
    for (std::size_t i = 0; i < kNotes.size(); ++i) {
        EXPECT_LE(std::abs(onsets().onsets()[i] - kNotes[i]), 6) << "note " << i;
    }
    form->songControls().closeAction()->trigger();
    EXPECT_FALSE(onsets().isFound());
    EXPECT_TRUE(onsets().onsets().empty());
}

TEST_F(OnsetSnap, theSelectedTagMovesToTheNearestOnsetAndOneUndoGivesBackTheBytes) {
    bindAndFind();
    snap(0);
    const std::string first = snappedTag(1000);
    EXPECT_EQ(rows(), (Rows{first + "one", "[00:02:40]two", "[00:05:00]three"}));
    snap(1);
    EXPECT_EQ(rows(), (Rows{first + "one", snappedTag(2500) + "two", "[00:05:00]three"}));

    // Snapped again, a tag on its onset stays and says so.
    snap(1);
    EXPECT_EQ(status(), texts::kTagAtOnset);

    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier);
    click(form->save);
    EXPECT_EQ(folder.read("lyrics.txt"), kLyrics) << "each snap is one step back";
}

TEST_F(OnsetSnap, aTagFarFromEveryOnsetIsLeftAndTheStatusSaysSo) {
    bindAndFind();
    snap(2);
    EXPECT_EQ(status(), texts::kNoOnsetNear);
    EXPECT_EQ(rows().back(), "[00:05:00]three");
    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(status(), texts::kNothingToUndo) << "no edit was made";
}

TEST_F(OnsetSnap, withoutASongTheCommandIsOffAndItsKeyDoesNothing) {
    form->WMDropFiles({lyrics}, kInList);
    QAction* action = form->songControls().snapToOnsetAction();
    EXPECT_FALSE(action->isEnabled());
    const QString before = status();
    snap(0);
    EXPECT_EQ(rows().front(), "[00:01:08]one");
    EXPECT_EQ(status(), before);

    bindAndFind();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->shortcut().toString(), "Alt+O");
    form->songControls().closeAction()->trigger();
    EXPECT_FALSE(action->isEnabled());
    snap(0);
    EXPECT_EQ(rows().front(), "[00:01:08]one");
}

// Features meet: the onsets found are drawn as ticks at the foot of the panel's zoomed waveform,
// and go with the song; the karaoke preview sits in the same panel.
TEST_F(OnsetSnap, theOnsetsAreTicksInTheWaveformAndThePreviewSitsInThePanel) {
    bindAndFind();
    auto* panel = form->findChild<SongPanel*>();
    ASSERT_NE(panel, nullptr);
    permina::platform::Waveform* waveform = panel->waveform;
    EXPECT_EQ(waveform->onsets(), onsets().onsets());
    const QImage drawn = waveform->grab().toImage();
    const int foot = waveform->zoomArea().bottom() - 1;
    for (const std::int64_t at : onsets().onsets()) {
        EXPECT_EQ(drawn.pixelColor(waveform->zoomX(at), foot), QColor(40, 90, 200))
            << "a tick at " << at << " ms";
    }
    EXPECT_NE(drawn.pixelColor(waveform->zoomX(1700), foot), QColor(40, 90, 200))
        << "no tick where no note begins";
    KaraokePreview* preview = form->songControls().preview();
    EXPECT_EQ(preview->parentWidget(), panel);
    EXPECT_TRUE(preview->isVisible());

    form->songControls().closeAction()->trigger();
    EXPECT_TRUE(waveform->onsets().empty());
    EXPECT_FALSE(preview->isVisible());
}

} // namespace
