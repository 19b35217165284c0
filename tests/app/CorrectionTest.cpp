// Taking back and correcting taps through the real window: undo and redo, moving tags, emptying
// a tag again, and the reaction offset.
#include "FormFixture.h"
#include "Messages.h"
#include "RubyMessages.h"
#include "platform/Settings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QSettings>

#include <QWindow>
#include <sys/stat.h>

#include <utility>

namespace {

using permina::testing::FormFixture;
using Rows = std::vector<std::string>;

// Works a real TForm1 with key events, button clicks and menu actions, and checks rows, status
// line, title and list marks after each correction. SetUp loads three rows marked "[]" and starts
// the clock at a known tick, so a tap's reading is the sum of the advances since the start.
// Answers to the file dialog and to questions are queued first and used up by the click or trigger
// that asks. Two stored settings outlive a window, so they are cleared both before and after a
// test.
class Correction : public FormFixture {
protected:
    static constexpr const char* kFile = "[]one\r\n[]two\r\n[]three\r\n";

    void SetUp() override {
        FormFixture::SetUp();
        // A stored offset would take every tapped tag earlier, and a stored tag form would change
        // how it is written, so the expected rows hold only with both keys gone.
        QSettings().remove(QStringLiteral("reactionOffsetMs"));
        QSettings().remove(QStringLiteral("tapTagForm"));
        path = folder.write("song.txt", kFile);
        answerDialog(path);
        click(form->load);
        // The start is at tick 10000, not 0, so the tests also show that a reading counts from the
        // start: the first tap(1000) comes at tick 11000 and writes [00:01:00].
        ticks.set(10000);
        click(form->start);
    }
    void TearDown() override {
        // Some tests store an offset or the LRC form through the window; left behind, these would
        // change the tags in later tests.
        QSettings().remove(QStringLiteral("reactionOffsetMs"));
        QSettings().remove(QStringLiteral("tapTagForm"));
        FormFixture::TearDown();
    }

    // One tap of Enter, `later` milliseconds after the last.
    void tap(std::uint32_t later) {
        // The clock moves before the key is sent, so the advance is part of the reading the tap
        // writes.
        ticks.advance(later);
        key(Qt::Key_Return);
    }
    // A key pressed with the focus on the list.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        form->lylic->setFocus();
        QTest::keyClick(form->lylic, static_cast<Qt::Key>(key), modifiers);
    }
    // Asks the QWindow for its title, which is what the desktop is given; QWidget's own
    // windowTitle would still hold any "[*]" placeholder unresolved.
    bool titleMarksUnsaved() const { return form->windowHandle()->title().endsWith('*'); }

    QString path;
};

TEST_F(Correction, undoTakesBackTapsOneByOneAcrossAnAppendedRowAndRedoPutsThemBack) {
    tap(1000);
    tap(1000);
    tap(1000);
    tap(1000); // no marked row left: a tag row is appended
    const Rows tagged{"[00:01:00]one", "[00:02:00]two", "[00:03:00]three", "[00:04:00]"};
    ASSERT_EQ(rows(), tagged);

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:00]two", "[00:03:00]three"}));
    EXPECT_EQ(status(), texts::kUndone);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->lylic->selected(), 2U) << "the row taken back is selected";
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{"[]one", "[]two", "[]three"})) << "back to the load, byte for byte";
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(status(), texts::kNothingToUndo);

    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(status(), texts::kRedone);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rows(), tagged);
    EXPECT_EQ(form->lylic->selected(), 3U);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(status(), texts::kNothingToRedo) << "nothing left to redo";

    // The next tap goes where the first marked row is again.
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    tap(500);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:00]two", "[00:04:50]three"}));
}

// The marked row is the first one that still has "[]", worked out anew after taps, undo and
// delete. It is separate from the selection, which stays on the row just filled.
TEST_F(Correction, theRowTheNextTapFillsIsMarkedApartFromTheSelection) {
    EXPECT_EQ(form->lylic->markedRow(), 0U);
    tap(1000);
    EXPECT_EQ(form->lylic->markedRow(), 1U);
    EXPECT_EQ(form->lylic->selected(), 0U) << "the selection stays on the filled row";
    tap(1000);
    tap(1000);
    EXPECT_EQ(form->lylic->markedRow(), std::nullopt) << "no marked row left";
    // Undo empties the third row again, so it becomes the marked row at index 2.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->lylic->markedRow(), 2U);
    form->lylic->select(0);
    // Rows 0 and 2 are now both empty, and the upper one wins.
    key(Qt::Key_Delete);
    EXPECT_EQ(form->lylic->markedRow(), 0U);
}

TEST_F(Correction, theMarkedRowIsKeptInSightWhileTheClockRuns) {
    std::string many;
    // 200 rows are far more than the list can show at once, so the list has to scroll to keep up
    // with the taps.
    for (int i = 0; i < 200; ++i) {
        many += "[]row\r\n";
    }
    answerDialog(folder.write("long.txt", many));
    click(form->clear);
    click(form->load);
    // The clock was not stopped by clearing and loading, so the taps work at once. 150 taps fill
    // rows 0 to 149 and leave row 150 as the next one.
    for (int i = 0; i < 150; ++i) {
        tap(100);
    }
    // The whole rectangle of the row must lie in the viewport; a row cut off at the edge would
    // fail.
    const QRect next = form->lylic->rowRect(150);
    EXPECT_TRUE(form->lylic->viewport()->rect().contains(next)) << "row 150 is in sight";
}

// Unsaved means that the rows differ from the last loaded or saved text, not that a key was
// pressed. So undo can clear the star, and can also set it when it goes back past a save.
TEST_F(Correction, unsavedStateFollowsTheHistoryAndShowsInTheTitle) {
    EXPECT_FALSE(titleMarksUnsaved());
    tap(1000);
    EXPECT_TRUE(titleMarksUnsaved());
    EXPECT_EQ(form->windowHandle()->title(), "ペルミナ*");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(titleMarksUnsaved()) << "undone back to the loaded text";
    EXPECT_EQ(form->windowHandle()->title(), "ペルミナ");
    // Redo puts the tag back so that the save writes a tagged row; the undo after it then leads
    // away from the saved text.
    key(Qt::Key_Y, Qt::ControlModifier);
    click(form->save);
    EXPECT_FALSE(titleMarksUnsaved());
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(titleMarksUnsaved()) << "differs from what was saved";
}

TEST_F(Correction, loadReloadAndClearStartANewHistory) {
    const struct {
        const char* name;
        std::function<void()> command;
    } cases[] = {
        {"reload", [this] { click(form->reload); }},
        {"clear then load",
         [this] {
             click(form->clear);
             answerDialog(path);
             click(form->load);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tap(1000);
        answerQuestion(kDiscard);
        c.command();
        EXPECT_EQ(rows(), (Rows{"[]one", "[]two", "[]three"}));
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(status(), texts::kNothingToUndo);
        EXPECT_FALSE(titleMarksUnsaved());
    }
}

TEST_F(Correction, nudgeAndShiftMoveTagsInTenMillisecondStepsAndUndoAsOneStepEach) {
    tap(1000);
    tap(1000);
    tap(1000);
    form->lylic->select(1);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:01]two", "[00:03:00]three"}));
    EXPECT_EQ(status(), texts::tagNudged(10));
    key(Qt::Key_Down, Qt::AltModifier);
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:01:99]two", "[00:03:00]three"}));

    key(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:00]two", "[00:03:01]three"}));
    EXPECT_EQ(status(), texts::tagsShifted(10));

    answerQuestion(-2500);
    form->corrections().shiftByAction()->trigger();
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:00:00]two", "[00:00:51]three"}));
    EXPECT_EQ(status(), texts::tagsShifted(-2500) + texts::kClampedAtZero);

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:00]two", "[00:03:01]three"}))
        << "a shift of many rows is one step";
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:00]two", "[00:03:00]three"}));
}

TEST_F(Correction, movingATagNeedsASelectedTaggedRow) {
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kNoRowSelected);
    form->lylic->select(0);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kNoTagInRow);
    key(Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(status(), texts::kNoTagsFromRow);
    key(Qt::Key_Delete);
    EXPECT_EQ(status(), texts::kNoTagInRow);
    EXPECT_EQ(rows(), (Rows{"[]one", "[]two", "[]three"}));
    EXPECT_FALSE(titleMarksUnsaved()) << "nothing changed, nothing to save";
}

TEST_F(Correction, aTagAtTheLargestReadingSaysItCannotMoveLaterAndChangesNothing) {
    const QString largest = folder.write("largest.txt", "[35791:23:64]one\r\n[]two\r\n");
    click(form->stop);
    answerDialog(largest);
    click(form->clear);
    click(form->load);
    form->lylic->select(0);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kTagAtLargest);
    key(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(status(), texts::kTagAtLargest);
    EXPECT_EQ(rows(), (Rows{"[35791:23:64]one", "[]two"}));
    EXPECT_FALSE(titleMarksUnsaved()) << "nothing changed, nothing to save";
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(rows().front(), "[35791:23:63]one") << "earlier still works";
}

TEST_F(Correction, deleteEmptiesATagSoTheNextTapFillsItAgain) {
    tap(1000);
    tap(1000);
    form->lylic->select(0);
    key(Qt::Key_Delete);
    EXPECT_EQ(rows(), (Rows{"[]one", "[00:02:00]two", "[]three"}));
    EXPECT_EQ(status(), texts::kTagReset);
    tap(1000);
    EXPECT_EQ(rows(), (Rows{"[00:03:00]one", "[00:02:00]two", "[]three"}));
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:00]two", "[]three"}));
}

TEST_F(Correction, theReactionOffsetTakesEachTapEarlierAndIsKeptBetweenRuns) {
    answerQuestion(150);
    form->corrections().reactionOffsetAction()->trigger();
    EXPECT_EQ(form->corrections().reactionOffset(), 150);
    EXPECT_EQ(status(), texts::reactionOffsetSet(150));
    tap(1000);
    tap(100); // the reading is 1100 ms: 950 ms after the offset
    EXPECT_EQ(rows(), (Rows{"[00:00:85]one", "[00:00:95]two", "[]three"}));
    click(form->stop);
    click(form->reset);
    click(form->start);
    tap(100);
    EXPECT_EQ(rows().back(), "[00:00:00]three") << "never before the start";

    answerQuestion(std::nullopt); // a cancel keeps the offset
    form->corrections().reactionOffsetAction()->trigger();
    EXPECT_EQ(form->corrections().reactionOffset(), 150);

    // A new window, as in the next run, reads it back.
    form.reset();
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    EXPECT_EQ(form->corrections().reactionOffset(), 150);
}

// A pipe in place of the settings file would hold the start for ever, waiting for a writer.
// An LRC file's tags are tags: they move, reset and undo as the program's own do, each written
// back in the form it had. A tap writes the program's form unless LRC's is chosen, which is kept.
TEST_F(Correction, lrcTagsAreEditedInTheirOwnFormAndATapWritesTheChosenForm) {
    const QString lrc = folder.write("song.lrc", "[00:01.50]one\n[00:02.345]two\n[]three\n");
    click(form->stop);
    answerDialog(lrc);
    click(form->clear);
    click(form->load);
    form->lylic->select(0);
    key(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01.51]one", "[00:02.355]two", "[]three"}));
    key(Qt::Key_Delete);
    EXPECT_EQ(rows(), (Rows{"[]one", "[00:02.355]two", "[]three"}));
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01.50]one", "[00:02.345]two", "[]three"}));

    EXPECT_TRUE(form->corrections().programTagFormAction()->isChecked())
        << "the program's own form by default";
    click(form->start);
    tap(1230);
    EXPECT_EQ(rows().back(), "[00:01:23]three");
    key(Qt::Key_Z, Qt::ControlModifier);
    form->corrections().lrcTagFormAction()->trigger();
    EXPECT_EQ(status(), texts::tagFormSet(texts::kLrcTagForm));
    tap(10);
    EXPECT_EQ(rows().back(), "[00:01.24]three");

    form.reset();
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    EXPECT_EQ(form->corrections().tapTagForm(), permina::core::TagForm::LrcHundredths)
        << "kept between runs";
    EXPECT_TRUE(form->corrections().lrcTagFormAction()->isChecked());
}

// Karaoke timing: with the mode on, Enter tags the next sung character of the row and E tags the
// end of a run; a row done, the next row's "[]" is next. Off, E is no key and Enter tags rows.
TEST_F(Correction, theCharacterModeTagsEachSungCharacterAndEEndsARun) {
    const QString kana = folder.write("kana.txt", "[]あい　う\r\n[]え\r\n");
    click(form->stop);
    answerDialog(kana);
    click(form->clear);
    click(form->load);
    click(form->start);
    EXPECT_FALSE(form->corrections().unitModeAction()->isChecked()) << "off by default";
    key(Qt::Key_E);
    EXPECT_EQ(rows(), (Rows{"[]あい　う", "[]え"}));

    key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(form->corrections().unitModeAction()->isChecked());
    EXPECT_EQ(status(), texts::kUnitModeOn);
    tap(1000);
    tap(500);
    ticks.advance(300);
    key(Qt::Key_E);
    EXPECT_EQ(status(), texts::kUnitEnded);
    key(Qt::Key_E);
    EXPECT_EQ(status(), texts::kNothingToEnd) << "never two tags side by side";
    tap(400);
    ticks.advance(300);
    key(Qt::Key_E);
    tap(1000);
    EXPECT_EQ(rows(),
              (Rows{"[00:01:00]あ[00:01:50]い[00:01:80]　[00:02:20]う[00:02:50]", "[00:03:50]え"}));

    key(Qt::Key_Z, Qt::ControlModifier); // one key, one step
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]あ[00:01:50]い[00:01:80]　[00:02:20]う", "[]え"}));
    key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(status(), texts::kUnitModeOff);
    tap(100);
    EXPECT_EQ(rows().back(), "[00:03:60]え") << "off: a tap tags the next row as ever";
}

// The list shows where the next tap lands in karaoke timing: the unit underlined, the tapped
// units of its row washed as sung. With a reaction offset each unit tag is taken earlier, as a
// row's is; the marks go when the mode goes.
TEST_F(Correction, theCharacterModeMarksTheNextUnitAndTakesTheReactionOffset) {
    const QString kana = folder.write("kana.txt", "[]あいう\r\n[]えお\r\n");
    click(form->stop);
    answerDialog(kana);
    click(form->clear);
    click(form->load);
    answerQuestion(100);
    form->corrections().reactionOffsetAction()->trigger();
    click(form->start);
    using Marks = permina::platform::ListBox::UnitMarks;
    EXPECT_EQ(form->lylic->unitMarks(), std::nullopt) << "no marks while the mode is off";

    key(Qt::Key_U, Qt::ControlModifier);
    // The marks are the row, the end of the sung part, and the start and end of the next unit,
    // counted in characters. "[]" takes places 0 and 1, so あ runs from 2 to 3, and 0 says nothing
    // is sung yet.
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 0, 2, 3})) << "あ after the row's []";
    tap(1000);
    // The tag written is 10 characters long, so あ ends at 11, which is where い begins.
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 11, 11, 12})) << "あ sung, い next";
    tap(500);
    tap(500);
    // The clock has not moved since the tap on う, so the end tag gets the same time: 2000 - 100 =
    // 1900 ms, [00:01:90].
    key(Qt::Key_E);
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{1, 0, 2, 3})) << "the row is done: え next";
    EXPECT_EQ(rows(), (Rows{"[00:00:90]あ[00:01:40]い[00:01:90]う[00:01:90]", "[]えお"}));

    key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(form->lylic->unitMarks(), std::nullopt);
}

// Under a reading the taps go a mora at a time: the parent stays underlined until its last mora
// is tapped, then the unit after it is next; the morae's tags go into the ruby line.
TEST_F(Correction, theCharacterModeUnderlinesTheParentWhileItsMoraeAreTapped) {
    const QString song = folder.write("yozora.txt", "[]夜空を\r\n\r\n@Ruby1=夜空,よぞら\r\n");
    click(form->stop);
    answerDialog(song);
    click(form->clear);
    click(form->load);
    click(form->start);
    using Marks = permina::platform::ListBox::UnitMarks;
    key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 0, 2, 4})) << "夜空 after the row's []";
    tap(1000);
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 0, 10, 12})) << "よ sung, ぞ of 夜空 next";
    tap(300);
    tap(300);
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 12, 12, 13})) << "夜空 sung, を next";
    tap(300);
    key(Qt::Key_E);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]夜空[00:01:90]を[00:01:90]", "",
                            "@Ruby1=夜空,よ[00:00:30]ぞ[00:00:60]ら"}));
}

// A sheet timed line by line, in Shift-JIS, timed again by character: the row clicked is timed
// first, its line tag replaced by the first tap and the status line naming it; then the first
// row with a unit left. No row is added.
TEST_F(Correction, theCharacterModeRetimesTheClickedLineTimedRowThenTheFirstLeft) {
    const std::string ii = "\x82\xA2\x82\xA2", uu = "\x82\xA4\x82\xA4"; // いい うう
    const std::string file = "[00:01:00]" + ii + "\r\n[00:03:00]" + uu + "\r\n";
    const QString sjis = folder.write("lines.txt", file);
    click(form->stop);
    answerDialog(sjis);
    click(form->clear);
    click(form->load);
    click(form->start);
    key(Qt::Key_U, Qt::ControlModifier);
    QTest::mouseClick(form->lylic->viewport(), Qt::LeftButton, {},
                      form->lylic->rowRect(1).center());
    using Marks = permina::platform::ListBox::UnitMarks;
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{1, 0, 10, 11})) << "the first tap replaces the tag";

    tap(3100);
    EXPECT_EQ(status(), texts::rowTimedByUnit(1));
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{1, 11, 11, 12}));
    tap(400);
    tap(500);
    EXPECT_EQ(status(), texts::rowTimedByUnit(0));
    EXPECT_EQ(rows(), (Rows{"[00:04:00]" + ii, "[00:03:10]\x82\xA4[00:03:50]\x82\xA4"}));
    while (form->document().canUndo()) {
        key(Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(rows(), (Rows{"[00:01:00]" + ii, "[00:03:00]" + uu}));
}

// The unit cursor: Alt+Right / Alt+Left choose a unit of the selected row (underlined in the
// list); Alt+Up / Alt+Down then move only its tag, never past its neighbours, each one step. A
// row timed as a line has no units to choose outside karaoke timing, and without a unit chosen
// Alt+Up moves the whole row as before.
TEST_F(Correction, theUnitCursorMovesOneTagBetweenItsNeighbours) {
    const std::string file = "[00:01:00]あ[00:01:50]い[00:01:52]う[00:02:50]\r\n[00:03:00]line\r\n";
    const QString utf8 = folder.write("units.txt", file);
    click(form->stop);
    answerDialog(utf8);
    click(form->clear);
    click(form->load);
    using Marks = permina::platform::ListBox::UnitMarks;

    form->lylic->select(0);
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(status(), texts::unitSelected(0, 3));
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 0, 10, 11}));
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 0, 21, 22})) << "い";
    key(Qt::Key_Up, Qt::AltModifier);
    key(Qt::Key_Up, Qt::AltModifier);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kUnitTagAtNeighbour);
    EXPECT_EQ(rows()[0], "[00:01:00]あ[00:01:52]い[00:01:52]う[00:02:50]");
    key(Qt::Key_Left, Qt::AltModifier);
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(status(), texts::unitSelected(0, 3)) << "the first unit stays chosen";
    key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(status(), texts::tagNudged(-10));
    EXPECT_EQ(rows()[0], "[00:00:99]あ[00:01:52]い[00:01:52]う[00:02:50]");

    form->lylic->select(1);
    EXPECT_EQ(form->lylic->unitMarks(), std::nullopt) << "another row drops the unit";
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kNoUnitsInRow);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rows()[1], "[00:03:01]line");
    form->lylic->select(0);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rows()[0], "[00:01:00]あ[00:01:53]い[00:01:53]う[00:02:51]")
        << "no unit chosen: the whole row";

    int steps = 0;
    while (form->document().canUndo()) {
        key(Qt::Key_Z, Qt::ControlModifier);
        ++steps;
    }
    EXPECT_EQ(steps, 5) << "each move one step";
    EXPECT_EQ(form->document().sheet().toBytes(), file);
}

// Alt+K splits the chosen unit, Alt+J joins it with the next, Alt+M spreads the row's tags by
// morae: one undo step each; without a unit chosen split and join say so and change nothing.
TEST_F(Correction, splitJoinAndSpreadAreOneStepEach) {
    const std::string file = "[00:01:00]love[00:02:00]あ[00:03:00]\r\n";
    const QString utf8 = folder.write("units.txt", file);
    click(form->stop);
    answerDialog(utf8);
    click(form->clear);
    click(form->load);
    form->lylic->select(0);
    key(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kNoUnitSelected);
    key(Qt::Key_Right, Qt::AltModifier);
    key(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kUnitSplit);
    EXPECT_EQ(rows()[0], "[00:01:00]l[00:01:50]ove[00:02:00]あ[00:03:00]");
    key(Qt::Key_Right, Qt::AltModifier);
    key(Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kUnitsJoined);
    EXPECT_EQ(rows()[0], "[00:01:00]l[00:01:50]oveあ[00:03:00]");
    key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kUnitsSpread);
    EXPECT_EQ(rows()[0], "[00:01:00]l[00:01:40]oveあ[00:03:00]")
        << "l one mora, the joined oveあ one unit of four";
    for (int step = 0; step < 3; ++step) {
        key(Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(form->document().sheet().toBytes(), file);
    EXPECT_FALSE(form->document().canUndo());
}

// A run and a place: Alt+Shift+Right reaches the run from the chosen unit and Alt+M then spreads
// it alone; Alt+. and Alt+, choose the place inside a unit where Alt+K splits it. The list marks
// the run and washes the row up to the place; each edit one undo step.
TEST_F(Correction, aRunIsSpreadAloneAndAUnitSplitsAtTheChosenPlace) {
    const std::string file = "[00:01:00]あ[00:02:00]い[00:02:10]う[00:05:00]えおか[00:06:00]\r\n"
                             "[00:07:00]あ[00:07:50]い\r\n";
    const QString utf8 = folder.write("run.txt", file);
    click(form->stop);
    answerDialog(utf8);
    click(form->clear);
    click(form->load);
    using Marks = permina::platform::ListBox::UnitMarks;
    form->lylic->select(0);
    key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(status(), texts::unitSelected(0, 4)) << "from no unit: the first, as Alt+Right";
    key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(status(), texts::runSelected(0, 2, 4));
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 0, 10, 33})) << "あ to う underlined";
    key(Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kRunSpread);
    EXPECT_EQ(rows()[0], "[00:01:00]あ[00:02:33]い[00:03:66]う[00:05:00]えおか[00:06:00]")
        << "between the run's first tag and the tag after う; えおか untouched";

    for (int step = 0; step < 3; ++step) {
        key(Qt::Key_Right, Qt::AltModifier);
    }
    for (int step = 0; step < 3; ++step) {
        key(Qt::Key_Period, Qt::AltModifier);
    }
    key(Qt::Key_Comma, Qt::AltModifier);
    key(Qt::Key_Period, Qt::AltModifier);
    EXPECT_EQ(status(), texts::splitPlaceChosen(1, 2)) << "held at the last place";
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 45, 43, 46})) << "washed up to か";
    key(Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kUnitSplit);
    EXPECT_EQ(rows()[0], "[00:01:00]あ[00:02:33]い[00:03:66]う[00:05:00]えお[00:05:66]か[00:06:00]")
        << "two of three morae in";
    EXPECT_EQ(form->lylic->unitMarks(), (Marks{0, 0, 43, 45})) << "the place goes with the split";

    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->document().sheet().toBytes(), file);
    EXPECT_FALSE(form->document().canUndo());

    // With no tag after い the row would read as a line again: the join says why it is not made.
    form->lylic->select(1);
    key(Qt::Key_Right, Qt::AltModifier);
    key(Qt::Key_J, Qt::AltModifier);
    EXPECT_EQ(status(), texts::kJoinNeedsTagAfter);
    EXPECT_FALSE(form->document().canUndo());
}

// Rows timed unit by unit, as loaded from a Shift-JIS file: Alt+Up moves every tag of the row,
// Delete gives back "[]" and the bare text, each one undo step; the check lists the faults of the
// file and choosing one selects its row.
TEST_F(Correction, innerTagsMoveAndGoWithTheirRowAndTheCheckSelectsFaultyRows) {
    // ーあ timed, then a row whose second tag is earlier than its start, then one without an end.
    const std::string timed = "[00:01:00]\x81\x5B[00:01:50]\x82\xA0[00:02:00]";
    const std::string file =
        timed + "\r\n[00:03:00]a[00:02:50]b[00:04:00]\r\n[00:05:00]a[00:05:50]b\r\n";
    const QString sjis = folder.write("timed.txt", file);
    click(form->stop);
    answerDialog(sjis);
    click(form->clear);
    click(form->load);

    form->lylic->select(0);
    key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rows()[0], "[00:01:01]\x81\x5B[00:01:51]\x82\xA0[00:02:01]");
    key(Qt::Key_Delete);
    EXPECT_EQ(rows()[0], "[]\x81\x5B\x82\xA0");
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows()[0], timed);

    form->corrections().checkTagsAction()->trigger();
    EXPECT_EQ(status(), texts::tagProblemsFound(2));
    QListWidget* entries = form->corrections().tagCheckList()->entries();
    ASSERT_EQ(entries->count(), 2);
    EXPECT_EQ(entries->item(0)->text(),
              texts::tagProblem(1, permina::core::TagFault::unitBeforeStart));
    EXPECT_EQ(entries->item(1)->text(), texts::tagProblem(2, permina::core::TagFault::noEnd));
    entries->setCurrentRow(1);
    EXPECT_EQ(form->lylic->selected(), 2U);
    entries->setCurrentRow(0);
    EXPECT_EQ(form->lylic->selected(), 1U);

    form->lylic->select(1);
    key(Qt::Key_Delete);
    form->lylic->select(2);
    key(Qt::Key_Delete);
    form->corrections().checkTagsAction()->trigger();
    EXPECT_EQ(status(), texts::kNoTagProblems);
    EXPECT_FALSE(form->corrections().tagCheckList()->isVisible());
}

TEST_F(Correction, aSettingsFileThatIsNoRegularFileIsLeftAloneAndTheDefaultsApply) {
    const QString settings = permina::platform::settingsFilePath();
    QDir().mkpath(QFileInfo(settings).path());
    QFile::remove(settings);
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    form.reset();
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    EXPECT_EQ(form->corrections().reactionOffset(), 0);
    EXPECT_EQ(status(), texts::settingsNotRead(settings));

    answerQuestion(120);
    form->corrections().reactionOffsetAction()->trigger();
    EXPECT_EQ(form->corrections().reactionOffset(), 120) << "kept for this run";
    EXPECT_EQ(status(), texts::reactionOffsetSet(120) + texts::kNotKept);
    EXPECT_FALSE(QFileInfo(settings).isFile()) << "the pipe is left as it was";
    QFile::remove(settings);
}

TEST_F(Correction, theContextMenuOffersEveryCorrectionWithItsKey) {
    const QList<QAction*> entries = form->listMenu()->actions();
    const struct {
        QAction* action;
        const char* keys;
    } cases[] = {
        {form->corrections().undoAction(), "Ctrl+Z"},
        {form->corrections().redoAction(), "Ctrl+Y"},
        {form->corrections().nudgeLaterAction(), "Alt+Up"},
        {form->corrections().nudgeEarlierAction(), "Alt+Down"},
        {form->corrections().shiftLaterAction(), "Alt+Shift+Up"},
        {form->corrections().shiftEarlierAction(), "Alt+Shift+Down"},
        {form->corrections().resetTagAction(), "Del"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(entries.contains(c.action)) << c.action->text().toStdString();
        // shortcut() gives only the first key of an action, so redo shows Ctrl+Y here although it
        // has a second one.
        EXPECT_EQ(c.action->shortcut().toString(), c.keys);
    }
    EXPECT_TRUE(entries.contains(form->corrections().shiftByAction()));
    EXPECT_TRUE(entries.contains(form->corrections().reactionOffsetAction()));
    // With this policy Qt has the list signal the request instead of handling the menu itself, so
    // the window can show its own.
    EXPECT_EQ(form->lylic->contextMenuPolicy(), Qt::CustomContextMenu);
}

// The menu shows 元に戻す and やり直す greyed while they have nothing to act on; closed, their keys
// still answer (the status line says when there is nothing).
TEST_F(Correction, undoAndRedoLookEnabledOnlyWhileTheyCanAct) {
    QMenu* menu = form->listMenu();
    QAction* undo = form->corrections().undoAction();
    QAction* redo = form->corrections().redoAction();
    // What the open menu shows of each, as {undo, redo}.
    const auto shownEnabled = [&] {
        menu->popup(form->lylic->mapToGlobal(QPoint(10, 10)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        const std::pair<bool, bool> shown{undo->isEnabled(), redo->isEnabled()};
        menu->hide();
        return shown;
    };
    EXPECT_EQ(shownEnabled(), std::pair(false, false)) << "a file just loaded";
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(status(), texts::kNothingToUndo) << "the key answers with the menu closed";

    tap(1000);
    tap(1000);
    EXPECT_EQ(shownEnabled(), std::pair(true, false));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownEnabled(), std::pair(true, true));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownEnabled(), std::pair(false, true));
    key(Qt::Key_Y, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[00:02:00]two", "[]three"}));
    EXPECT_EQ(shownEnabled(), std::pair(true, false));
}

// People find the entries where they were, and reach them by the same keys; every entry shows
// its key, the song's too before a song is bound.
TEST_F(Correction, theContextMenuKeepsItsEntriesTheirOrderAndTheirKeys) {
    const auto shown = [](const QMenu* menu) {
        QStringList entries;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                entries << QStringLiteral("-");
            } else if (action->menu() != nullptr) {
                QStringList forms;
                for (const QAction* entry : action->menu()->actions()) {
                    forms << entry->text();
                }
                entries << action->text() + QStringLiteral(" > ") +
                               forms.join(QStringLiteral(" | "));
            } else {
                entries << action->text() + QStringLiteral(" ") +
                               QKeySequence::listToString(action->shortcuts());
            }
        }
        return entries;
    };
    const QStringList expected = {
        texts::kUndoCaption + " Ctrl+Z",
        texts::kRedoCaption + " Ctrl+Y; Ctrl+Shift+Z",
        "-",
        texts::kNudgeLaterCaption + " Alt+Up",
        texts::kNudgeEarlierCaption + " Alt+Down",
        texts::kShiftLaterCaption + " Alt+Shift+Up",
        texts::kShiftEarlierCaption + " Alt+Shift+Down",
        texts::kShiftByCaption + " ",
        texts::kResetTagCaption + " Del",
        "-",
        texts::kReactionOffsetCaption + "... ",
        "-",
        texts::kOpenSongCaption + "... ",
        texts::kCloseSongCaption + " ",
        texts::kReplayCaption + " Backspace",
        texts::kSeekBackCaption + " Ctrl+Left",
        texts::kSeekForwardCaption + " Ctrl+Right",
        texts::kSlowerCaption + " Ctrl+Down",
        texts::kFasterCaption + " Ctrl+Up",
        "-",
        texts::kExportCaption + "... Ctrl+E",
        QStringLiteral("動画を書き出す... Ctrl+Shift+E"),
        "-",
        texts::kRubyCaption + " Ctrl+R",
        texts::kRubyRemoveCaption + " ",
        texts::kRubySuggestCaption + " Alt+R",
        texts::kRubySuggestRowCaption + " ",
        texts::kRubyAcceptRowCaption + " Ctrl+Shift+R",
        texts::kRubyClearSuggestionsCaption + " ",
        texts::kRubyConvertCaption + " ",
        texts::kRubyConvertRowCaption + " ",
        texts::kRubyDictionaryCaption + " ",
        "-",
        texts::kTagFormCaption + " > " + texts::kProgramTagForm + " | " + texts::kLrcTagForm,
        "-",
        texts::kUnitModeCaption + " Ctrl+U",
        texts::kEndUnitCaption + " E",
        texts::kCheckTagsCaption + " ",
        texts::kMeasureReactionCaption + "... ",
        texts::kLoopRowCaption + " Ctrl+L",
        "-",
        texts::kSnapToOnsetCaption + " Alt+O",
    };
    EXPECT_EQ(shown(form->listMenu()), expected);
}

} // namespace
