/*
 * Drives the main window's insert command, by mouse on the lap button and by the Enter key, and
 * checks the rows, selection and status text that follow. The shared helper loads a temporary file
 * through the scripted dialog, sets the fake tick counter to 10000 and starts the clock, so a tag
 * shows the ticks added since. The load has to come before the start, or insertion stays disabled.
 * Later parts cover the states where Enter must do nothing, appended rows, and a complete load,
 * tag, stop and save run compared byte by byte.
 */
#include "FormFixture.h"

#include "Messages.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <string>
#include <string_view>

using permina::testing::FormFixture;
using namespace std::string_literals;

namespace {

class Insertion : public FormFixture {
protected:
    // Loads the file through the load button, then starts the clock at tick 10000.
    void loadAndStart(std::string_view bytes, const QString& name = QStringLiteral("song.txt")) {
        // The answer is queued before the click, because the dialog runs inside it and takes an
        // empty queue for a cancel.
        answerDialog(folder.write(name, bytes));
        click(form->load);
        ASSERT_EQ(LyricFileName, folder.path(name));
        // The counter moves before the start, so the start tick is a known number: tick 11500 then
        // means 1500 ms and the tag [00:01:50].
        ticks.set(10000);
        click(form->start);
        // When an assertion fails here, gtest returns from this helper only and the calling test
        // runs on, so the first reported failure is the one to read.
        ASSERT_TRUE(form->lap->isEnabled());
    }

    // Gives `target` the keyboard focus the way the user would, then presses a key there.
    void pressAt(QWidget* target, Qt::Key key = Qt::Key_Return,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        target->setFocus();
        // Focus changes may still be pending, so events run first, and the assertion then proves
        // that the key will reach the target and not the control focused before.
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // Row index counted from 0 over all rows, marked or not; empty when nothing is selected.
    std::optional<std::size_t> selected() const { return form->lylic->selected(); }
};

TEST_F(Insertion, theButtonFillsMarkedRowsFromTheTopWithTheReadingAtTheClick) {
    loadAndStart("title\r\n[]one\r\n[]two\r\n");
    const Flags running = flags();

    // 61234 ms is 1 min 1.23 s: the tag holds minutes, seconds and hundredths, and the last 4 ms
    // are cut off. The cut is made on the total each time, so 999 ms more make 62233 and
    // [01:02:23], and 10 more make 62243 and [01:02:24].
    ticks.advance(61234);
    click(form->lap);
    EXPECT_EQ(rows(), (std::vector<std::string>{"title", "[01:01:23]one", "[]two"}));
    EXPECT_EQ(selected(), 1U);
    EXPECT_EQ(status(), texts::kFilledByButton);

    ticks.advance(999);
    click(form->lap);
    EXPECT_EQ(rows(), (std::vector<std::string>{"title", "[01:01:23]one", "[01:02:23]two"}));
    EXPECT_EQ(selected(), 2U);

    ticks.advance(10);
    // No row starts with a mark any more, so this click adds a row that holds the tag alone.
    click(form->lap);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"title", "[01:01:23]one", "[01:02:23]two", "[01:02:24]"}));
    EXPECT_EQ(selected(), 3U);
    EXPECT_EQ(status(), texts::kAppended);

    // The insertion touches neither the clock, the buttons, the file name nor the file.
    EXPECT_EQ(flags(), running);
    // Tag holds the tick at which the clock started; a change here would shift the readings that
    // follow.
    EXPECT_EQ(form->time->Tag, 10000);
    EXPECT_EQ(form->Timer1.Interval(), 10);
    EXPECT_EQ(LyricFileName, folder.path("song.txt"));
    EXPECT_EQ(folder.read("song.txt"), "title\r\n[]one\r\n[]two\r\n");
    EXPECT_TRUE(failures.texts.isEmpty());
}

// Enter anywhere but on a push button (and with any modifier held, even there) runs the action.
struct EnterCase {
    const char* name;
    const char* focus; // object name of the control with the focus; "" for the window itself
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
// gtest finds this by argument-dependent lookup and prints the case name in a failure message
// instead of the raw bytes of the struct.
void PrintTo(const EnterCase& c, std::ostream* out) {
    *out << c.name;
}

class EnterKey : public Insertion, public ::testing::WithParamInterface<EnterCase> {};

// One press may fill one row only. Were the key also passed on as a click, row b would get a tag
// or, with stop focused, the buttons would change.
TEST_P(EnterKey, runsTheActionAndChangesExactlyOneRow) {
    const EnterCase& c = GetParam();
    loadAndStart("[]a\r\n[]b\r\n");
    const Flags running = flags();
    // The cast gives both arms of the conditional the same pointer type. For a mistyped object
    // name findChild returns null, which the assertion catches.
    QWidget* target = *c.focus != '\0' ? form->findChild<QWidget*>(QString::fromLatin1(c.focus))
                                       : static_cast<QWidget*>(form.get());
    ASSERT_NE(target, nullptr);

    ticks.advance(1500);
    pressAt(target, c.key, c.modifiers);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[00:01:50]a", "[]b"}));
    EXPECT_EQ(selected(), 0U);
    // The key and the button write different texts, so the status tells which of the two paths did
    // the insertion.
    EXPECT_EQ(status(), texts::kFilledByKey);
    EXPECT_EQ(flags(), running) << "a focused button must not also be clicked";
}

// The last two cases focus a push button with a modifier held, where Enter inserts instead of
// clicking. The case names become part of the test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Insertion, EnterKey,
    ::testing::Values(EnterCase{"inList", "lylic", Qt::Key_Return, Qt::NoModifier},
                      EnterCase{"keypadInList", "lylic", Qt::Key_Enter, Qt::KeypadModifier},
                      EnterCase{"inTime", "time", Qt::Key_Return, Qt::NoModifier},
                      EnterCase{"keypadInTime", "time", Qt::Key_Enter, Qt::KeypadModifier},
                      EnterCase{"onWindow", "", Qt::Key_Return, Qt::NoModifier},
                      EnterCase{"shiftInTime", "time", Qt::Key_Return, Qt::ShiftModifier},
                      EnterCase{"ctrlInList", "lylic", Qt::Key_Return, Qt::ControlModifier},
                      EnterCase{"altInList", "lylic", Qt::Key_Return, Qt::AltModifier},
                      EnterCase{"shiftOnInsertButton", "lap", Qt::Key_Return, Qt::ShiftModifier},
                      EnterCase{"ctrlOnStopButton", "stop", Qt::Key_Return, Qt::ControlModifier}),
    [](const ::testing::TestParamInfo<EnterCase>& param) { return std::string(param.param.name); });

// Three marked rows make a double insertion visible: if both the click and the window's key action
// ran, row b would be filled by the first press.
TEST_F(Insertion, plainEnterOnTheFocusedInsertButtonIsItsClickAlone) {
    loadAndStart("[]a\r\n[]b\r\n[]c\r\n");
    ticks.advance(100);
    pressAt(form->lap, Qt::Key_Return);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[00:00:10]a", "[]b", "[]c"}));
    EXPECT_EQ(status(), texts::kFilledByButton);

    ticks.advance(100);
    // The keypad modifier tells where the key sits, not that the user holds another one, so this
    // still counts as a plain Enter.
    pressAt(form->lap, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[00:00:10]a", "[00:00:20]b", "[]c"}));
    EXPECT_EQ(selected(), 1U);
    EXPECT_EQ(status(), texts::kFilledByButton);
}

TEST_F(Insertion, plainEnterOnAnotherFocusedButtonClicksItAndInsertsNothing) {
    loadAndStart("[]a\r\n");
    pressAt(form->stop, Qt::Key_Return);
    EXPECT_EQ(status(), texts::kStopped);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[]a"}));
}

// Three ways to have rows in the sheet while the insert button is off: the clock never started,
// was stopped, or was started before a path was set.
enum class Disabled { idleAfterLoad, paused, runningAfterStartWithoutFile };

struct DisabledCase {
    const char* name;
    Disabled state;
};
void PrintTo(const DisabledCase& c, std::ostream* out) {
    *out << c.name;
}

class EnterWhileInsertIsDisabled : public Insertion,
                                   public ::testing::WithParamInterface<DisabledCase> {};

TEST_P(EnterWhileInsertIsDisabled, changesNothing) {
    const QString path = folder.write("song.txt", "[]a\r\n[]b\r\n");
    switch (GetParam().state) {
    case Disabled::idleAfterLoad:
        answerDialog(path);
        click(form->load);
        break;
    case Disabled::paused:
        answerDialog(path);
        click(form->load);
        click(form->start);
        ticks.advance(500);
        click(form->stop);
        break;
    case Disabled::runningAfterStartWithoutFile:
        click(form->start);
        answerDialog(path);
        click(form->load); // rows to fill, but the start came before the file
        break;
    }
    ASSERT_EQ(rows().size(), 2U);
    ASSERT_FALSE(form->lap->isEnabled());
    // A marker text, so that a status message written by the key presses would show up, even one
    // equal to the last text of the setup.
    form->Status(QStringLiteral("before"));
    const Flags before = flags();

    ticks.advance(1000);
    // With the button on, each of these three presses would insert; here rows, selection, status
    // and buttons must all stay.
    pressAt(form->lylic);
    pressAt(form->time, Qt::Key_Enter, Qt::KeypadModifier);
    pressAt(form->time, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[]a", "[]b"}));
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_EQ(status(), "before");
    EXPECT_EQ(flags(), before);
}

INSTANTIATE_TEST_SUITE_P(Insertion, EnterWhileInsertIsDisabled,
                         ::testing::Values(DisabledCase{"idleAfterLoad", Disabled::idleAfterLoad},
                                           DisabledCase{"paused", Disabled::paused},
                                           DisabledCase{"runningAfterStartWithoutFile",
                                                        Disabled::runningAfterStartWithoutFile}),
                         [](const ::testing::TestParamInfo<DisabledCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(Insertion, everyAutoRepeatedKeyPressInsertsOnceMore) {
    loadAndStart("[]a\r\n[]b\r\n");
    form->lylic->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), form->lylic);
    for (int i = 0; i < 3; ++i) {
        ticks.advance(30);
        // Built by hand because keyClick sends a press and a release each time, while a held key
        // sends further presses marked as auto-repeat. The presses come 30 ms apart, so the tags
        // end in 03, 06 and 09; the third finds no mark left and appends.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                        /*autorep=*/i > 0);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(QApplication::focusWidget(), &release);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[00:00:03]a", "[00:00:06]b", "[00:00:09]"}));
    EXPECT_EQ(selected(), 2U);
    EXPECT_EQ(status(), texts::kAppended);
}

TEST_F(Insertion, theEnterKeyGoesOnToTheTimeFieldAfterTheInsertion) {
    loadAndStart("[]a\r\n");
    // The insertion must not swallow the key: the line edit still receives it and emits this
    // signal once.
    QSignalSpy returnPressed(form->time, &QLineEdit::returnPressed);
    ticks.advance(70);
    pressAt(form->time);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[00:00:07]a"}));
    EXPECT_EQ(returnPressed.count(), 1);
}

TEST_F(Insertion, withNoMarkedRowLeftEachUseAppendsAndSelectsTheNewLastRow) {
    // None of these rows begins with a mark: the second already has a time, and in the third a
    // space stands before the brackets.
    loadAndStart("a\r\n[00:00:05]b\r\n []c\r\n");
    ticks.advance(1000);
    pressAt(form->lylic);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a", "[00:00:05]b", " []c", "[00:01:00]"}));
    EXPECT_EQ(selected(), 3U);
    EXPECT_EQ(status(), texts::kAppended);

    ticks.advance(1000);
    click(form->lap);
    EXPECT_EQ(rows().back(), "[00:02:00]");
    EXPECT_EQ(selected(), 4U);
    EXPECT_EQ(status(), texts::kAppended) << "the button appends with the same text";
}

TEST_F(Insertion, afterAClearWhileRunningTagsAreAppendedToTheEmptySheet) {
    loadAndStart("[]a\r\n");
    click(form->clear);
    // Clearing drops the rows and the path but neither stops the clock nor disables insertion, so
    // the next tag becomes row 0.
    ASSERT_TRUE(form->lap->isEnabled());
    ticks.advance(250);
    pressAt(form->lylic);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[00:00:25]"}));
    EXPECT_EQ(selected(), 0U);
    EXPECT_EQ(status(), texts::kAppended);
}

TEST_F(Insertion, anotherFileLoadedWhileRunningIsScannedFromItsTop) {
    loadAndStart("[]a\r\n[]b\r\n");
    click(form->lap);
    // The first click tagged row a, so the clear asks about unsaved changes and needs its answer
    // beforehand. The clear itself is needed because load is disabled while a file is current.
    answerQuestion(kDiscard);
    click(form->clear);
    answerDialog(folder.write("second.txt", "x\r\n[]y\r\n[]z\r\n"));
    click(form->load);
    // The load does not restart the clock: 40 ms after the start at tick 10000 gives 04
    // hundredths.
    ticks.advance(40);
    click(form->lap);
    EXPECT_EQ(rows(), (std::vector<std::string>{"x", "[00:00:04]y", "[]z"}));
    EXPECT_EQ(selected(), 1U);
}

TEST_F(Insertion, theFilledRowIsSelectedAndScrolledIntoViewWhateverWasSelectedBefore) {
    std::string file;
    for (int i = 0; i < 80; ++i) {
        // Row 70 alone carries a mark, so the insertion has to find it from the top and move the
        // selection there from row 3.
        file += (i == 70 ? "[]row " : "row ") + std::to_string(i) + "\r\n";
    }
    loadAndStart(file);
    form->lylic->select(3);
    QApplication::processEvents();

    click(form->lap);
    QApplication::processEvents();
    ASSERT_EQ(selected(), 70U);
    EXPECT_EQ(rows()[70], "[00:00:00]row 70");
    EXPECT_TRUE(form->lylic->viewport()->rect().contains(form->lylic->rowRect(70)));
    // The keyboard goes on from the filled row.
    QTest::keyClick(form->lylic, Qt::Key_Down);
    EXPECT_EQ(selected(), 71U);
}

// The whole job: load a marked file, start, Enter through every marked row and once more, stop,
// save. Every byte but the marks comes back as it was, every line ends in CR LF.
struct SongCase {
    const char* name;
    std::string file;
    std::string saved; // with "%" for each tag, in order
};
void PrintTo(const SongCase& c, std::ostream* out) {
    *out << c.name;
}

class MakingATaggedFile : public Insertion, public ::testing::WithParamInterface<SongCase> {};

TEST_P(MakingATaggedFile, givesTheFileWithTagsInOrderAndNothingElseChanged) {
    const SongCase& c = GetParam();
    loadAndStart(c.file, QStringLiteral("歌詞.txt"));
    form->lylic->setFocus();
    QApplication::processEvents();

    // One tag for each entry of the array below, in the same order: 754560 ms is 12 min 34.56 s.
    // Both files have four marked rows, so the fifth press appends.
    const char* const tags[] = {"[00:01:23]", "[00:04:56]", "[01:00:01]", "[01:00:02]",
                                "[12:34:56]"};
    const std::uint32_t at[] = {1230, 4560, 60010, 60020, 754560};
    for (const std::uint32_t ms : at) {
        // Each value counts from the start tick 10000, not from the press before.
        ticks.set(10000 + ms);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    ticks.advance(5);
    click(form->stop);
    click(form->save);
    EXPECT_EQ(status(), LyricFileName + texts::kSavedSuffix);
    EXPECT_TRUE(failures.texts.isEmpty());

    std::string expected;
    std::size_t next = 0;
    for (const char ch : c.saved) {
        // A percent sign takes the next tag and other bytes are copied, so the text of a case must
        // not contain a percent sign of its own.
        expected += ch == '%' ? std::string(tags[next++]) : std::string(1, ch);
    }
    ASSERT_EQ(next, std::size(tags));
    EXPECT_EQ(folder.read(QStringLiteral("歌詞.txt")), expected);
}

// In the shiftJis case the row with two pairs of brackets keeps the second, since one press
// replaces one mark, and brackets after other text are no mark. The last line gains the break it
// lacked before the appended tag follows as a row of its own.
INSTANTIATE_TEST_SUITE_P(
    Insertion, MakingATaggedFile,
    ::testing::Values(
        // Code page 932 text, with ソ (0x83 0x5C) and a full-width space right after a mark,
        // mixed line ends, an unmarked "[]" further on, and no line break at the end.
        SongCase{"shiftJis",
                 "\x89\xcc\x8e\x8c\r\n"
                 "[]\x81\x40\x83\x5c\x83\x89\\n\r\n"
                 "[] \x82\xa0\x82\xa2\n"
                 "\n"
                 "\x8a\xd4\x91\x74 [] \r"
                 "[][]\x83\x7c\r\n"
                 "[]\x8f\x49\x82\xed\x82\xe8"s,
                 "\x89\xcc\x8e\x8c\r\n"
                 "%\x81\x40\x83\x5c\x83\x89\\n\r\n"
                 "% \x82\xa0\x82\xa2\r\n"
                 "\r\n"
                 "\x8a\xd4\x91\x74 [] \r\n"
                 "%[]\x83\x7c\r\n"
                 "%\x8f\x49\x82\xed\x82\xe8\r\n"
                 "%\r\n"s},
        SongCase{"utf8", "[]きらきら\n[]ひかる\r\n[]おそらの\r\n[]ほしよ\r\n",
                 "%きらきら\r\n%ひかる\r\n%おそらの\r\n%ほしよ\r\n%\r\n"}),
    [](const ::testing::TestParamInfo<SongCase>& param) { return std::string(param.param.name); });

} // namespace
