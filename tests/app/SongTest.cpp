// Tagging along a bound song through the real window, with an output whose clock the test moves
// by playing frames through it.
#include "../audio/SongFiles.h"
#include "FormFixture.h"
#include "Messages.h"
#include "core/TimeTag.h"
#include "platform/FilePath.h"
#include "platform/KaraokePreview.h"
#include "platform/audio/NullOutput.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

using permina::app::InitialiseApplication;
using permina::app::SongControls;

using permina::audio::NullOutput;
using permina::platform::SongPlayer;
using permina::testing::FormFixture;
using Rows = std::vector<std::string>;

constexpr std::int64_t kRate = permina::testing::kSongRate;
constexpr std::int64_t kSongMs = 10000;
// A tap is written this much earlier than the clock reads: at 1230 ms it gives 1080 ms, so
// [00:01:08].
constexpr int kReactionOffset = 150;
const QPoint kInList{200, 120};

// Runs the real form with a sound output that advances only when a test plays frames through it,
// so song times are exact. Tests set up files, bind with drop() or bindWithLyrics(), then
// alternate hear() with key() or click() and compare rows, clock and status.
class Song : public FormFixture {
protected:
    void SetUp() override {
        // Set before the form is made, since set-up already asks for an output. The player gets
        // ownership; the fixture keeps a plain pointer to the same object to move its clock.
        SongPlayer::setOutputFactory([this] {
            auto made = std::make_unique<NullOutput>();
            output = made.get();
            return made;
        });
        InitialiseApplication(); // the settings' place
        // Stored before the form is set up, so that the form finds it when it reads its settings.
        QSettings().setValue(QStringLiteral("reactionOffsetMs"), kReactionOffset);
        FormFixture::SetUp();
        // Shows that set-up went through the factory above; hear() uses this pointer without a
        // check.
        ASSERT_NE(output, nullptr);
        wav = folder.path(QStringLiteral("song.WAV"));
        // 10000 ms at kRate frames a second, with a single click at frame 0.
        permina::testing::writeClickWav(wav.toStdString(), kSongMs * kRate / 1000, {0});
        lyrics = folder.write("lyrics.txt", "[]one\r\n[]two\r\n[]three\r\n");
    }
    // The form goes first, while the factory and its captured fixture still exist. The offset is
    // removed so that no later test inherits it, and the factory is cleared because its lambda
    // holds a pointer to this fixture.
    void TearDown() override {
        FormFixture::TearDown();
        QSettings().remove(QStringLiteral("reactionOffsetMs"));
        SongPlayer::setOutputFactory({});
    }

    void drop(const QStringList& paths) { form->WMDropFiles(paths, kInList); }
    // Drops whatever `lyrics` names at that moment, so a test with other rows assigns it first.
    // The song is bound afterwards but not yet playing.
    void bindWithLyrics() {
        drop({wav, lyrics});
        ASSERT_TRUE(form->songControls().song().isBound());
    }
    // The listener hears `ms` milliseconds more of the song.
    void hear(std::int64_t ms) { output->play(ms * kRate / 1000); }
    // The focus is set each time because a test may have clicked a button in between, and the keys
    // are meant for the list.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        form->lylic->setFocus();
        QTest::keyClick(form->lylic, static_cast<Qt::Key>(key), modifiers);
    }
    // Calls the timer's handler directly, so the clock label is brought up to the song's position
    // without waiting for a real tick. Reading form->time->text() alone shows what the last update
    // left there.
    QString shown() {
        form->Timer1Timer(nullptr);
        return form->time->text();
    }

    // Not owned; valid as long as the player keeps its output.
    NullOutput* output = nullptr;
    QString wav;
    QString lyrics;
};

TEST_F(Song, aDropOfASongAndLyricsBindsTheOneAndLoadsTheOtherAndTheSongStaysAcrossLoads) {
    drop({wav, lyrics});
    EXPECT_TRUE(form->songControls().song().isBound());
    EXPECT_EQ(form->songControls().song().path(), wav) << "the extension's case does not matter";
    EXPECT_EQ(rows(), (Rows{"[]one", "[]two", "[]three"}));
    EXPECT_EQ(flags(), kFileCurrent);
    click(form->reload);
    EXPECT_TRUE(form->songControls().song().isBound());

    drop({wav});
    EXPECT_EQ(status(), texts::songBound(wav));
    EXPECT_TRUE(failures.texts.isEmpty());

    form->songControls().closeAction()->trigger();
    EXPECT_FALSE(form->songControls().song().isBound());
    EXPECT_EQ(status(), texts::kSongClosed);
}

// A view of the song shows while one is bound and hides when none is bound any more; a failed
// open leaves the song bound before, and so its view, as they were.
TEST_F(Song, theControlsSayWhenASongIsBoundAndWhenNoneIsBoundAnyMore) {
    QSignalSpy bound(&form->songControls(), &SongControls::songBound);
    drop({wav});
    ASSERT_EQ(bound.size(), 1);
    // takeFirst() also empties the spy, so the checks below count only signals sent after this
    // point.
    EXPECT_TRUE(bound.takeFirst().at(0).toBool());

    // The name passes for a song but the content does not, so the failure comes from opening it.
    drop({folder.write("notes.mp3", "these are no sounds")});
    EXPECT_TRUE(form->songControls().song().isBound());
    EXPECT_TRUE(bound.isEmpty()) << "the song bound before stays";

    form->songControls().closeAction()->trigger();
    ASSERT_EQ(bound.size(), 1);
    EXPECT_FALSE(bound.takeFirst().at(0).toBool());
}

TEST_F(Song, theMenuOpensASongThroughItsOwnDialog) {
    answerDialog(wav);
    form->songControls().openAction()->trigger();
    ASSERT_EQ(dialogRequests.size(), 1U);
    EXPECT_TRUE(dialogRequests.front().nameFilters.front().contains(QStringLiteral("*.opus")));
    EXPECT_TRUE(form->songControls().song().isBound());
    EXPECT_EQ(status(), texts::songBound(wav));

    form->songControls().openAction()->trigger(); // cancelled: the song stays
    EXPECT_EQ(status(), texts::kCancelled);
    EXPECT_TRUE(form->songControls().song().isBound());
}

TEST_F(Song, aFileThatIsNotAudioBindsNothingAndTheStopwatchRunsAsBefore) {
    const QString fake = folder.write("not audio.mp3", "just some text\r\n");
    drop({fake, lyrics});
    EXPECT_FALSE(form->songControls().song().isBound());
    ASSERT_EQ(failures.texts.size(), 1);
    EXPECT_TRUE(failures.texts.front().contains(QStringLiteral("not audio.mp3")))
        << failures.texts.front().toStdString();

    // A start at a tick other than zero shows that the stopwatch counts from the click: the tap
    // comes at 6500, which is 1500 ms after it, and less 150 that is 1350, or [00:01:35].
    ticks.set(5000);
    click(form->start);
    ticks.advance(1500);
    key(Qt::Key_Return);
    EXPECT_EQ(rows().front(), "[00:01:35]one") << "the wall clock less the reaction offset";
    // With no song bound, starting the stopwatch must not open a sound stream.
    EXPECT_EQ(output->streamsStarted(), 0);

    // A failed bind after a good one keeps the song bound before.
    click(form->stop);
    drop({wav});
    ASSERT_TRUE(form->songControls().song().isBound());
    drop({fake});
    EXPECT_TRUE(form->songControls().song().isBound());
    EXPECT_EQ(form->songControls().song().path(), wav);
    // One message for each of the two drops of the fake; the good bind between them adds none.
    EXPECT_EQ(failures.texts.size(), 2);
}

TEST_F(Song, aSongWhoseNameIsNotUtf8BindsFromADropAndIsNamedReadably) {
    // "テスト" in Shift-JIS, as names come out of archives made on Windows.
    const QByteArray stem = QFile::encodeName(folder.path(QString())) + "/\x83\x65\x83\x58\x83\x67";
    // Percent-encodes the raw bytes, keeping the slashes, so that the URL carries the name exactly
    // as it is on disk. A QString made from these bytes as UTF-8 would lose them.
    const auto dropped = [](const QByteArray& name) {
        return permina::platform::pathFromUrl(
            QUrl::fromEncoded("file://" + name.toPercentEncoding("/")));
    };
    permina::testing::writeClickWav((stem + ".wav").toStdString(), kRate, {0});
    drop({dropped(stem + ".wav"), lyrics});
    ASSERT_TRUE(failures.texts.isEmpty()) << failures.texts.join(' ').toStdString();
    ASSERT_TRUE(form->songControls().song().isBound());
    click(form->start);
    hear(500);
    // Sound actually plays from the file, so the name reached the decoder intact and was not just
    // accepted by the bind.
    EXPECT_EQ(shown(), QStringLiteral("[00:00:50]"));
    click(form->stop);

    std::ofstream((stem + ".mp3").toStdString()) << "just some text\r\n";
    drop({dropped(stem + ".mp3")});
    EXPECT_TRUE(form->songControls().song().isBound()) << "the song bound before stays";
    ASSERT_EQ(failures.texts.size(), 1);
    // The file is opened by its raw bytes, but the message must show the name decoded to readable
    // text.
    EXPECT_TRUE(failures.texts.front().contains(QStringLiteral("/テスト.mp3 を開けません")))
        << failures.texts.front().toStdString();
    // Qt cannot remove such names with the folder.
    std::remove((stem + ".wav").constData());
    std::remove((stem + ".mp3").constData());
}

TEST_F(Song, startStopAndResetDriveTheSongAndTheClockReadsItsPosition) {
    bindWithLyrics();
    ticks.advance(99999); // the wall clock plays no part
    click(form->start);
    EXPECT_TRUE(output->streaming());
    EXPECT_FALSE(output->paused());
    hear(1230);
    EXPECT_EQ(shown(), QStringLiteral("[00:01:23]"));
    key(Qt::Key_Return);
    EXPECT_EQ(rows().front(), "[00:01:08]one") << "the song position less the reaction offset";

    click(form->stop);
    EXPECT_TRUE(output->paused());
    EXPECT_EQ(status(), texts::kStopped);
    hear(500);
    EXPECT_EQ(form->time->text(), QStringLiteral("[00:01:23]"));
    click(form->start);
    EXPECT_EQ(status(), texts::kResumed);
    hear(1000);
    EXPECT_EQ(shown(), QStringLiteral("[00:02:23]"));

    click(form->stop);
    click(form->reset);
    EXPECT_EQ(form->songControls().song().position(), 0);
    EXPECT_FALSE(output->streaming());
    EXPECT_EQ(form->time->text(), QStringLiteral("[00:00:00]"));
    click(form->start);
    EXPECT_EQ(status(), texts::kStarted);
    hear(400);
    EXPECT_EQ(shown(), QStringLiteral("[00:00:40]"));
}

TEST_F(Song, backspaceTakesBackTheLastTapAndPlaysOnFromThreeSecondsBeforeIt) {
    bindWithLyrics();
    click(form->start);
    hear(1000);
    key(Qt::Key_Return);
    hear(4000);
    key(Qt::Key_Return);
    // The taps came at 1000 and 5000 ms, each less the offset of 150.
    ASSERT_EQ(rows(), (Rows{"[00:00:85]one", "[00:04:85]two", "[]three"}));

    key(Qt::Key_Backspace);
    EXPECT_EQ(rows(), (Rows{"[00:00:85]one", "[]two", "[]three"}));
    // Counted from the tag taken back, not from the position at the key press: 4850 - 3000 = 1850.
    EXPECT_EQ(form->songControls().song().position(), 1850);
    EXPECT_TRUE(form->songControls().song().isPlaying());
    hear(1000);
    EXPECT_EQ(shown(), QStringLiteral("[00:02:85]"));
    key(Qt::Key_Return);
    // 1850 + 1000 heard = 2850, less 150 gives 2700.
    EXPECT_EQ(rows()[1], "[00:02:70]two") << "the row is tapped again in song time";

    // Takes back row two's tag at 2700 and then row one's at 850. Three seconds before either lies
    // below zero, so the position is held at 0.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(rows(), (Rows{"[]one", "[]two", "[]three"}));
    EXPECT_EQ(form->songControls().song().position(), 0) << "never before the start";
}

// In karaoke timing along a song each unit's tag is the song's position less the reaction
// offset, Backspace takes back the last unit's tag and plays from 3 s before it, and an end right
// before the next unit is that unit's start as well.
TEST_F(Song, inTheCharacterModeEachUnitTakesTheSongTimeAndBackspaceReplaysTheLastUnit) {
    lyrics = folder.write("kana.txt", "[]あいう\r\n[]next\r\n");
    bindWithLyrics();
    // Switches to tagging by unit; from here a tap tags the next character of the row instead of
    // the next row.
    key(Qt::Key_U, Qt::ControlModifier);
    click(form->start);
    hear(1000);
    key(Qt::Key_Return);
    hear(4000);
    key(Qt::Key_Return);
    // The first tap tags あ at 850 ms and the second い at 4850, inside the same row. う has no tag
    // yet and stays behind い.
    ASSERT_EQ(rows(), (Rows{"[00:00:85]あ[00:04:85]いう", "[]next"}));

    key(Qt::Key_Backspace);
    EXPECT_EQ(rows(), (Rows{"[00:00:85]あいう", "[]next"}));
    EXPECT_EQ(form->songControls().song().position(), 1850);
    EXPECT_TRUE(form->songControls().song().isPlaying());
    hear(1000);
    key(Qt::Key_Return);
    EXPECT_EQ(rows()[0], "[00:00:85]あ[00:02:70]いう") << "the unit is tapped again in song time";

    hear(500);
    // E marks the end of the unit being sung: 2850 + 500 = 3350, less 150 gives 3200. As う follows
    // directly, that tag is also its start, so the tap 500 ms later writes 3700 to the next row.
    key(Qt::Key_E);
    hear(500);
    key(Qt::Key_Return);
    EXPECT_EQ(rows(), (Rows{"[00:00:85]あ[00:02:70]い[00:03:20]う", "[00:03:70]next"}))
        << "the end before う started it: the next tap takes the next row";
}

TEST_F(Song, changingTheReactionOffsetWithASongBoundLeavesTheMenuAndItsKeysAsTheyWere) {
    bindWithLyrics();
    const QList<QAction*> before = form->listMenu()->actions();
    // Changes the offset away from 150 and back, so the menu goes through two changes while the
    // times expected below still use 150.
    for (const int offset : {100, 150}) {
        answerQuestion(offset);
        form->corrections().reactionOffsetAction()->trigger();
        ASSERT_EQ(form->corrections().reactionOffset(), offset);
    }
    // Compares the action pointers and their order, so an entry made anew would show up as well as
    // one added twice.
    EXPECT_EQ(form->listMenu()->actions(), before) << "no entry is added twice";

    click(form->start);
    hear(1000);
    key(Qt::Key_Return);
    hear(4000);
    key(Qt::Key_Return);
    // Taps at 1000 and 5000 ms less 150: the second change of the offset is the one in force.
    ASSERT_EQ(rows(), (Rows{"[00:00:85]one", "[00:04:85]two", "[]three"}));
    key(Qt::Key_Backspace);
    EXPECT_EQ(rows(), (Rows{"[00:00:85]one", "[]two", "[]three"}))
        << "Backspace is one key of one action, not an ambiguous shortcut";
    EXPECT_EQ(form->songControls().song().position(), 1850);
}

// Alt+P plays the unit chosen with the unit cursor once, from its tag to the next, and the song
// stops there; without a unit chosen it says so and plays nothing.
TEST_F(Song, thePlayUnitKeyPlaysTheChosenUnitOnce) {
    lyrics = folder.write("lyrics.txt", "[00:01:00]あ[00:01:40]い[00:02:00]\r\n");
    bindWithLyrics();
    form->lylic->select(0);
    key(Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kNoUnitSelected);
    EXPECT_FALSE(form->songControls().song().isPlaying());
    key(Qt::Key_Right, Qt::AltModifier);
    key(Qt::Key_Right, Qt::AltModifier);
    QSignalSpy stopped(&form->songControls().song(), &SongPlayer::loopStopped);
    key(Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kUnitPlaying);
    EXPECT_TRUE(form->songControls().song().isPlaying());
    EXPECT_EQ(form->songControls().song().position(), 1400) << "from い's tag";
    hear(700);
    ASSERT_TRUE(stopped.count() == 1 || stopped.wait(2000));
    EXPECT_FALSE(form->songControls().song().isPlaying());
    EXPECT_EQ(form->songControls().song().position(), 2000) << "to the end tag, once";
    EXPECT_EQ(status(), texts::kUnitPlayed);
}

// Ctrl+L plays the selected row's stretch over and over, the clock running with it; a nudge of
// the row is heard on the next pass; the key again, or ストップ, ends the loop.
TEST_F(Song, theLoopKeyPlaysTheSelectedRowOverAndOverUntilItIsPressedAgain) {
    const QList<QAction*> entries = form->listMenu()->actions();
    EXPECT_GT(entries.indexOf(form->songControls().loopAction()),
              entries.indexOf(form->corrections().checkTagsAction()))
        << "after the entries that were there before it";
    EXPECT_FALSE(form->songControls().loopAction()->isEnabled()) << "no song, no loop";
    lyrics = folder.write("lyrics.txt", "[00:01:00]one\r\n[00:02:00]two\r\n[]three\r\n");
    bindWithLyrics();
    QSignalSpy passed(&form->songControls().song(), &SongPlayer::loopPassed);
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(status(), texts::kNoRowSelected);
    form->lylic->select(0);
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(form->songControls().song().isLooping());
    EXPECT_EQ(status(), texts::loopingRow(1));
    EXPECT_TRUE(form->songControls().song().isPlaying());
    EXPECT_TRUE(form->stop->isEnabled()) << "the clock runs with the song";
    EXPECT_EQ(shown(), QStringLiteral("[00:01:00]"));

    hear(600);
    key(Qt::Key_Up, Qt::AltModifier);
    ASSERT_EQ(rows()[0], "[00:01:01]one");
    hear(1000); // the pass ends at the next row's tag, 400 ms on
    ASSERT_TRUE(passed.count() == 1 || passed.wait(2000));
    EXPECT_EQ(form->songControls().song().position(), 1010) << "the nudged start, on the next pass";
    hear(300);
    key(Qt::Key_Return);
    EXPECT_EQ(rows()[2], "[00:01:16]three") << "a tap reads the looping song, less the offset";

    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(form->songControls().song().isLooping());
    EXPECT_EQ(status(), texts::kLoopEnded);
    EXPECT_TRUE(form->songControls().song().isPlaying());
    hear(1000);
    EXPECT_EQ(shown(), QStringLiteral("[00:02:31]")) << "past the row's end, into the song";

    // ストップ ends a loop too; a row whose next tag is earlier plays nothing.
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(form->songControls().song().isLooping());
    click(form->stop);
    EXPECT_FALSE(form->songControls().song().isLooping());
    EXPECT_FALSE(form->songControls().song().isPlaying());
    form->lylic->select(1);
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(status(), texts::kRowSpanEmpty);
    EXPECT_FALSE(form->songControls().song().isPlaying());
    EXPECT_EQ(rows(), (Rows{"[00:01:01]one", "[00:02:00]two", "[00:01:16]three"}));

    // Other rows end the loop: the row it played is not theirs. The song plays on.
    form->lylic->select(0);
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(form->songControls().song().isLooping());
    answerQuestion(kDiscard);
    click(form->reload);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:00]two", "[]three"}));
    EXPECT_FALSE(form->songControls().song().isLooping());
    EXPECT_TRUE(form->songControls().song().isPlaying());
}

// How far the preview's first line is wiped and drawn, in pixels from the left, as painted.
struct Wipe {
    int wiped = 0; // past the last column with the sung colour
    int drawn = 0; // past the last column with text of either colour
};
// Measures the painted result rather than the preview's state. The widget is given its preferred
// size first, so that one text takes the same room in each measurement and the widths can be
// compared.
Wipe wipeOf(permina::platform::KaraokePreview& preview) {
    preview.resize(preview.sizeHint());
    const QImage image = preview.grab().toImage();
    Wipe wipe;
    for (int y = 0; y < image.height() * 6 / 10; ++y) { // the first line
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The sung colour is told by its blue standing well above its red, which leaves grey,
            // black and white pixels out.
            if (pixel.blue() - pixel.red() > 60) {
                // x + 1 makes the value a width, so 0 means that no such column was found.
                wipe.wiped = std::max(wipe.wiped, x + 1);
            }
            // Text not yet sung is dark in all three channels. The second condition counts sung
            // pixels too, whose blue may be bright, so `drawn` is never less than `wiped`.
            if (std::max({pixel.red(), pixel.green(), pixel.blue()}) < 0xB0 ||
                pixel.blue() - pixel.red() > 60) {
                wipe.drawn = std::max(wipe.drawn, x + 1);
            }
        }
    }
    return wipe;
}

// The preview shows the row being sung and the next, and wipes the one being sung unit by unit
// where it has tags inside, else whole at its tag; it follows edits of the rows.
TEST_F(Song, theKaraokePreviewWipesTheRowBeingSungUnitByUnit) {
    // The closing tag at 2.5 s ends う; the last row has no tag and must never appear in the
    // preview.
    lyrics = folder.write("lyrics.txt", "[00:01:00]あ[00:01:50]い[00:02:00]う[00:02:50]\r\n"
                                        "[00:03:00]next line\r\n[]untimed\r\n");
    bindWithLyrics();
    permina::platform::KaraokePreview& preview = *form->songControls().preview();
    using Line = permina::platform::KaraokePreview::Line;
    click(form->start);
    hear(500);
    // Called for its timer update, which brings the preview to the song's position; the returned
    // text is not needed.
    shown();
    EXPECT_EQ(preview.sungLine(), Line{});
    EXPECT_EQ(preview.nextLine(), (Line{0, QStringLiteral("あいう"), 0}));
    EXPECT_EQ(wipeOf(preview).wiped, 0);

    // `heard` is added to the 500 ms already played, giving 1100, 1600 and 2600 ms. These lie past
    // the tags of one, two and three units. `sung` counts characters of the text without its tags.
    const struct {
        std::int64_t heard;
        qsizetype sung;
    } steps[] = {{600, 1}, {500, 2}, {1000, 3}};
    int wipedBefore = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.sung);
        hear(step.heard);
        shown();
        EXPECT_EQ(preview.sungLine(), (Line{0, QStringLiteral("あいう"), step.sung}));
        EXPECT_EQ(preview.nextLine(), (Line{1, QStringLiteral("next line"), 0}));
        const Wipe wipe = wipeOf(preview);
        EXPECT_GT(wipe.wiped, wipedBefore) << "the wipe moves on a unit";
        if (step.sung < 3) {
            // The margin of 10 pixels keeps soft glyph edges from passing for an unsung unit.
            EXPECT_LT(wipe.wiped, wipe.drawn - 10) << "the rest still waits";
        } else {
            EXPECT_GE(wipe.wiped, wipe.drawn - 1) << "the whole row is sung";
        }
        wipedBefore = wipe.wiped;
    }

    // A row timed as a line is sung whole from its tag; no tagged row comes after it.
    hear(500);
    shown();
    // At 3100 ms, past the tag at 3000. The 9 is the full length of "next line", since a row
    // without inner tags has no units to stop at.
    EXPECT_EQ(preview.sungLine(), (Line{1, QStringLiteral("next line"), 9}));
    EXPECT_EQ(preview.nextLine(), Line{});
    const Wipe whole = wipeOf(preview);
    EXPECT_GE(whole.wiped, whole.drawn - 1);

    // The row's tag taken back: the row before is the one being sung again.
    form->lylic->select(1);
    key(Qt::Key_Delete);
    // No timer update comes between the key and this check: the preview must follow the edit
    // itself. At 3100 ms row 0 is now the last tagged row, with all three units sung.
    EXPECT_EQ(preview.sungLine(), (Line{0, QStringLiteral("あいう"), 3}));
    EXPECT_EQ(preview.nextLine(), Line{});
}

// Each unit fills left to right over its span; a row longer than the preview scrolls so that the
// unit being sung stays in sight; the font grows with the preview's width.
TEST_F(Song, theKaraokePreviewSweepsEachUnitAndKeepsItInSight) {
    // 29 units of 100 ms each from 1 s, then the end tag.
    std::string row = "[00:01:00]";
    for (int unit = 0; unit < 29; ++unit) {
        if (unit > 0) {
            row += permina::core::timeTag(1000 + unit * 100);
        }
        row += "あ";
    }
    row += permina::core::timeTag(3900);
    lyrics = folder.write("lyrics.txt", row + "\r\n");
    bindWithLyrics();
    permina::platform::KaraokePreview& preview = *form->songControls().preview();
    using Sweep = permina::platform::KaraokePreview::Sweep;
    const int pixels = preview.sungPixelSize();
    click(form->start);
    hear(1050);
    shown();
    ASSERT_TRUE(preview.sweep());
    EXPECT_EQ(*preview.sweep(), (Sweep{0, 1, 0.5})) << "half way through the first unit";
    EXPECT_EQ(preview.scrolledBy(), 0);
    const Wipe half = wipeOf(preview);
    EXPECT_GT(half.wiped, 0);
    EXPECT_LT(half.wiped, pixels) << "less than one character";

    hear(2800); // the last unit, half way
    shown();
    ASSERT_TRUE(preview.sweep());
    EXPECT_EQ(preview.sweep()->begin, 28);
    EXPECT_GT(preview.scrolledBy(), 0) << "29 characters do not fit: the line scrolled";
    const int room = preview.width() - 16;
    QFont sung = preview.font();
    sung.setPixelSize(preview.sungPixelSize());
    sung.setBold(true);
    const int wipedAt =
        QFontMetrics(sung).horizontalAdvance(QString(28, QChar(0x3042))) - preview.scrolledBy();
    EXPECT_GT(wipedAt, 0);
    EXPECT_LT(wipedAt, room) << "the unit being sung is in sight";

    preview.resize(preview.width() / 2, preview.height());
    EXPECT_LT(preview.sungPixelSize(), pixels) << "the font follows the width";
    preview.setFixedHeight(200); // the panel gives it a height of its own
    preview.resize(preview.width() * 4, 200);
    EXPECT_GT(preview.sungPixelSize(), pixels) << "wider and with the room, larger";
}

TEST_F(Song, withoutASongBackspaceAndTheSeekKeysReachTheFocusedControl) {
    form->time->setFocus();
    form->time->setText(QStringLiteral("[00:12:34]"));
    form->time->end(false);
    // With a song bound this key would replay the last tap. With none it must edit the text, here
    // by taking the closing bracket and leaving nine characters.
    QTest::keyClick(form->time, Qt::Key_Backspace);
    EXPECT_EQ(form->time->text(), QStringLiteral("[00:12:34"));
    // A move by word, where a song would have jumped back five seconds; the cursor leaves the end
    // at 9.
    QTest::keyClick(form->time, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_LT(form->time->cursorPosition(), 9);
    EXPECT_FALSE(form->songControls().replayAction()->isEnabled());
}

TEST_F(Song, controlArrowsSeekFiveSecondsWithinTheSong) {
    bindWithLyrics();
    click(form->start);
    hear(1000);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(form->songControls().song().position(), 6000);
    // Read without a timer update, so the seek itself has to refresh the label.
    EXPECT_EQ(form->time->text(), QStringLiteral("[00:06:00]"));
    // 6000 + 5000 would be 11000 in a song of 10000 ms.
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(form->songControls().song().position(), kSongMs) << "not beyond the end";
    // Down from 10000 to 5000, then to 0; the third press has nowhere to go and stays there.
    key(Qt::Key_Left, Qt::ControlModifier);
    key(Qt::Key_Left, Qt::ControlModifier);
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(form->songControls().song().position(), 0) << "not before the start";
    EXPECT_TRUE(form->songControls().song().isPlaying());

    click(form->stop);
    key(Qt::Key_Right, Qt::ControlModifier); // a seek while paused: the next tap reads it
    EXPECT_EQ(form->time->text(), QStringLiteral("[00:05:00]"));
    click(form->start);
    hear(500);
    key(Qt::Key_Return);
    // The seek while stopped went from 0 to 5000; 500 ms heard and the offset of 150 make 5350.
    EXPECT_EQ(rows().front(), "[00:05:35]one");
}

TEST_F(Song, doubleClickingATaggedRowSeeksToItsTagAndThePassedRowIsMarked) {
    const QString tagged =
        folder.write("tagged.txt", "[00:01:00]one\r\n[00:03:00]two\r\nthree\r\n");
    drop({wav, tagged});
    click(form->start);
    hear(500);
    // At 500 ms no tag is reached yet, so no row is marked; 600 ms more is 1100, past the first
    // tag at 1000.
    form->Timer1Timer(nullptr);
    EXPECT_EQ(form->lylic->passedRow(), std::nullopt);
    hear(600);
    form->Timer1Timer(nullptr);
    EXPECT_EQ(form->lylic->passedRow(), 0U);

    const auto at = [&](std::size_t row) { return form->lylic->rowRect(row).center(); };
    QTest::mouseDClick(form->lylic->viewport(), Qt::LeftButton, Qt::NoModifier, at(1));
    EXPECT_EQ(form->songControls().song().position(), 3000);
    // The mark moves with the seek, without a timer update in between.
    EXPECT_EQ(form->lylic->passedRow(), 1U);
    QTest::mouseDClick(form->lylic->viewport(), Qt::LeftButton, Qt::NoModifier, at(2));
    EXPECT_EQ(form->songControls().song().position(), 3000)
        << "a row without a tag leaves the song where it is";
}

TEST_F(Song, anLrcSheetsOffsetMovesTheSeekToARowAsItsExportDoes) {
    // A positive offset shows the lyrics earlier: the row tagged at 3.00 s is sung at 2.50 s.
    const QString lrc = folder.write("offset.lrc", "[offset:+500]\n[00:01.00]one\n[00:03.00]two\n");
    drop({wav, lrc});
    ASSERT_EQ(rows(), (Rows{"[offset:+500]", "[00:01.00]one", "[00:03.00]two"}));
    const auto at = [&](std::size_t row) { return form->lylic->rowRect(row).center(); };
    QTest::mouseDClick(form->lylic->viewport(), Qt::LeftButton, Qt::NoModifier, at(2));
    EXPECT_EQ(form->songControls().song().position(), 2500);
    QTest::mouseDClick(form->lylic->viewport(), Qt::LeftButton, Qt::NoModifier, at(1));
    EXPECT_EQ(form->songControls().song().position(), 500);

    // Without the field the tag's own time.
    const QString plain = folder.write("plain.lrc", "[00:01.00]one\n[00:03.00]two\n");
    answerQuestion(kDiscard); // the sheet read from offset.lrc was never saved
    drop({plain});
    QTest::mouseDClick(form->lylic->viewport(), Qt::LeftButton, Qt::NoModifier, at(1));
    EXPECT_EQ(form->songControls().song().position(), 3000);
}

// A row timed a character at a time is washed as sung up to its first tag still to come; a double
// click seeks to its first tag.
TEST_F(Song, thePassedRowOfAKaraokeRowIsWipedUnitByUnit) {
    const QString timed =
        folder.write("timed.txt", "[00:01:00]あ[00:02:00]い[00:03:00]　[00:04:00]う[00:05:00]\r\n");
    drop({wav, timed});
    click(form->start);
    // `sungEnd` is an index into the row's text with its tags. A tag takes 10 characters and a
    // unit 1, so the second tag starts at 11, the third at 22 and so on. After the last tag it is
    // the whole length, 5 * 10 + 4 = 54. The wide space counts as a unit like the others.
    const struct {
        std::int64_t at; // ms into the song
        qsizetype sungEnd;
    } steps[] = {{1500, 11}, {2500, 22}, {3500, 33}, {4500, 44}, {5500, 54}};
    std::int64_t heard = 0;
    for (const auto& step : steps) {
        // The steps are places in the song, while hear() takes an increment: 1500 first, then 1000
        // each time.
        hear(step.at - heard);
        heard = step.at;
        form->Timer1Timer(nullptr);
        EXPECT_EQ(form->lylic->passedRow(), 0U);
        EXPECT_EQ(form->lylic->passedSungEnd(), step.sungEnd) << step.at << " ms";
    }
    QTest::mouseDClick(form->lylic->viewport(), Qt::LeftButton, Qt::NoModifier,
                       form->lylic->rowRect(0).center());
    // The row's first tag, although the row holds five and the click lands in its middle.
    EXPECT_EQ(form->songControls().song().position(), 1000);
}

TEST_F(Song, controlUpAndDownSetTheTempoInFivePercentSteps) {
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(form->songControls().song().tempo(), 100) << "no song, no tempo";
    bindWithLyrics();
    key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(form->songControls().song().tempo(), 95);
    EXPECT_EQ(status(), texts::songTempo(95));
    for (int i = 0; i < 12; ++i) {
        key(Qt::Key_Down, Qt::ControlModifier);
    }
    EXPECT_EQ(form->songControls().song().tempo(), 50);
    form->songControls().fasterAction()->trigger();
    EXPECT_EQ(status(), texts::songTempo(55));
    for (int i = 0; i < 12; ++i) {
        key(Qt::Key_Up, Qt::ControlModifier);
    }
    EXPECT_EQ(form->songControls().song().tempo(), 100);
}

TEST_F(Song, theEndOfTheSongStopsTheClockAsStopDoes) {
    bindWithLyrics();
    click(form->start);
    hear(kSongMs + 1000);
    QTRY_VERIFY_WITH_TIMEOUT(!form->stop->isEnabled(), 3000);
    EXPECT_EQ(status(), texts::kSongEnded);
    EXPECT_TRUE(form->start->isEnabled());
    EXPECT_FALSE(form->lap->isEnabled());
    EXPECT_EQ(form->time->text(), QStringLiteral("[00:10:00]"));
    EXPECT_TRUE(failures.texts.isEmpty());

    click(form->start);
    EXPECT_TRUE(form->songControls().song().isPlaying()) << "スタート plays the song again";
    hear(500);
    EXPECT_EQ(shown(), QStringLiteral("[00:00:50]")) << "from its start";
}

// A file that is no song leaves the song bound before as it was: where it was, with its keys.
// The song dialog says what it is for and starts in the lyric file's folder, later in the folder
// of the last song bound.
TEST_F(Song, aFailedOpenKeepsTheBoundSongAndTheDialogStartsWhereTheSongsAre) {
    QSettings().remove(QStringLiteral("songFolder"));
    answerDialog(lyrics);
    click(form->load);
    answerDialog(wav);
    form->songControls().openAction()->trigger();
    ASSERT_TRUE(form->songControls().song().isBound());
    ASSERT_EQ(dialogRequests.size(), 2U);
    EXPECT_EQ(dialogRequests[1].title, texts::kOpenSongCaption);
    EXPECT_EQ(QFileInfo(dialogRequests[1].fileName).absolutePath(),
              QFileInfo(lyrics).absolutePath());

    click(form->start);
    hear(2000);
    click(form->stop);
    answerDialog(folder.write("notes.mp3", "these are no sounds"));
    form->songControls().openAction()->trigger();
    EXPECT_EQ(failures.texts.size(), 1);
    EXPECT_TRUE(form->songControls().song().isBound());
    EXPECT_EQ(form->songControls().song().path(), wav);
    EXPECT_EQ(form->songControls().song().position(), 2000);
    EXPECT_EQ(form->time->text(), QStringLiteral("[00:02:00]"));
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(form->songControls().song().position(), 7000) << "the keys still work";

    const QString elsewhere = folder.path(QStringLiteral("songs/second.wav"));
    QDir().mkpath(QFileInfo(elsewhere).absolutePath());
    ASSERT_TRUE(QFile::copy(wav, elsewhere));
    answerDialog(elsewhere);
    form->songControls().openAction()->trigger();
    ASSERT_EQ(form->songControls().song().path(), elsewhere);
    answerDialog(wav);
    form->songControls().openAction()->trigger();
    ASSERT_EQ(dialogRequests.size(), 5U);
    EXPECT_EQ(QFileInfo(dialogRequests[4].fileName).absolutePath(),
              QFileInfo(elsewhere).absolutePath())
        << "the folder of the last song bound";
    QSettings().remove(QStringLiteral("songFolder"));
}

TEST_F(Song, aLostSoundServerStopsTheClockWhereTheSoundStoppedWithAMessage) {
    bindWithLyrics();
    click(form->start);
    hear(2000);
    // The loss arrives through the event loop like the song's end, hence the repeated check below,
    // but it is reported as a failure.
    output->vanish();
    QTRY_VERIFY_WITH_TIMEOUT(!form->stop->isEnabled(), 3000);
    ASSERT_EQ(failures.texts.size(), 1);
    EXPECT_EQ(form->time->text(), QStringLiteral("[00:02:00]"));
    click(form->start); // the server is still gone: a message and nothing else
    EXPECT_EQ(failures.texts.size(), 2);
    // The failed start must leave the buttons as for a stopped clock, so that another try is
    // possible.
    EXPECT_EQ(flags().stop, false);
    EXPECT_EQ(flags().start, true);

    output->setServerMissing(false);
    click(form->start);
    hear(500);
    // 2000 + 500: the position outlived both the loss and the failed start.
    EXPECT_EQ(shown(), QStringLiteral("[00:02:50]")) << "plays on once the server is back";
}

} // namespace
