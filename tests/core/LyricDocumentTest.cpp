/*
 * Runs commands on a LyricDocument and checks the rows, the unsaved state and the events told to
 * its observer. The parametrised cases each pair a starting sheet with a function that issues
 * commands; the shared test body loads the sheet, attaches a recording observer, runs the function
 * and compares the three results. Checks of what a command returns sit inside the functions
 * themselves. A separate test takes one document through a longer sequence and asks after the
 * steps which row is filled next and which was passed last.
 */
#include "core/LyricDocument.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace permina::core;
using permina::testing::rowsOf;
using Rows = std::vector<std::string>;

namespace {

// Writes down what the document tells, one word per event.
class Heard : public DocumentObserver {
public:
    void rowsReplaced() override { said.push_back("replaced"); }
    // Only an undo arrives with takenBack set; a redo is heard as "edited", like the first time.
    // The row number counts from 0.
    void rowsEdited(const Edit& edit, bool takenBack) override {
        said.push_back((takenBack ? "undone " : "edited ") + std::to_string(edit.firstRow()));
    }
    void modifiedChanged(bool modified) override {
        said.push_back(modified ? "modified" : "unmodified");
    }
    // Kept in the order of the calls, so a case also fixes that an edit is told before the change
    // of the unsaved state it causes.
    std::vector<std::string> said;
};

struct CommandCase {
    // Becomes the last part of the test's name, so it has to be unique and made of characters
    // GoogleTest allows there.
    const char* name;
    std::string bytes;
    std::function<void(LyricDocument&)> commands;
    Rows rows;
    bool modified;
    std::vector<std::string> heard;
};

class Commands : public testing::TestWithParam<CommandCase> {};

// Each command changes the rows as it should, tells the observer which rows it changed and when
// the unsaved state turned, and the unsaved state follows the record alone.
TEST_P(Commands, changeTheRowsAndSayWhatChanged) {
    const CommandCase& c = GetParam();
    LyricDocument document;
    // Loaded before the observer is attached, so the "replaced" of this first load stays out of
    // the record; a case hears it only when its own commands replace the rows.
    document.replaceRows(Sheet::fromBytes(c.bytes), Encoding::Utf8);
    Heard heard;
    document.setObserver(&heard);
    c.commands(document);
    EXPECT_EQ(rowsOf(document.sheet()), c.rows);
    EXPECT_EQ(document.modified(), c.modified);
    EXPECT_EQ(heard.said, c.heard);
}

const std::string kThree = "[]one\r\n[]two\r\n[]three\r\n";

INSTANTIATE_TEST_SUITE_P(
    Document, Commands,
    testing::Values(CommandCase{"tapFillsTheFirstEmptyTag",
                                kThree,
                                [](LyricDocument& d) {
                                    // The first tap fills row 0, and as that row is no longer
                                    // empty the second goes to row 1. Two edits are heard but only
                                    // one "modified", since the state turns once.
                                    d.tap("[00:01:00]");
                                    d.tap("[00:02:00]");
                                },
                                {"[00:01:00]one", "[00:02:00]two", "[]three"},
                                true,
                                {"edited 0", "modified", "edited 1"}},
                    CommandCase{"tapWithNoEmptyTagLeftAddsARow",
                                "[00:01:00]one\r\n",
                                [](LyricDocument& d) { d.tap("[00:02:00]"); },
                                {"[00:01:00]one", "[00:02:00]"},
                                true,
                                {"edited 1", "modified"}},
                    CommandCase{"undoBackToTheFileIsUnmodified",
                                kThree,
                                [](LyricDocument& d) {
                                    d.tap("[00:01:00]");
                                    EXPECT_NE(d.undo(), nullptr);
                                    // With nothing left to take back, undo returns null and tells
                                    // the observer nothing, so the record ends at "unmodified".
                                    EXPECT_EQ(d.undo(), nullptr);
                                },
                                {"[]one", "[]two", "[]three"},
                                false,
                                {"edited 0", "modified", "undone 0", "unmodified"}},
                    CommandCase{
                        "redoMakesItAgain",
                        "x\r\n",
                        [](LyricDocument& d) {
                            // The only row has no tag to fill, so the tap adds row 1; the undo
                            // removes that row and the redo brings it back.
                            d.tap("[00:01:00]");
                            d.undo();
                            EXPECT_NE(d.redo(), nullptr);
                            EXPECT_EQ(d.redo(), nullptr);
                        },
                        {"x", "[00:01:00]"},
                        true,
                        {"edited 1", "modified", "undone 1", "unmodified", "edited 1", "modified"}},
                    CommandCase{"aSaveMarksTheRowsAsOnDiskAndAnUndoLeavesThem",
                                kThree,
                                [](LyricDocument& d) {
                                    d.tap("[00:01:00]");
                                    // Saving turns the state without an edit and keeps the
                                    // history. The undo can therefore go back past the save, and
                                    // the rows then differ from those saved, so the document is
                                    // modified again.
                                    d.markSaved();
                                    d.undo();
                                },
                                {"[]one", "[]two", "[]three"},
                                true,
                                {"edited 0", "modified", "unmodified", "undone 0", "modified"}},
                    CommandCase{"nudgeShiftAndResetAreEditsToo",
                                "[00:01:00]a\r\n[00:02.00]b\r\nplain\r\n",
                                [](LyricDocument& d) {
                                    // Amounts are in milliseconds. The nudge takes row 0 from 1000
                                    // to 1010, and the shift by -1500 would give -490, so it stops
                                    // at 0 and reports clamped as well as moved. The reset then
                                    // empties the tag of row 1 and keeps its text.
                                    EXPECT_TRUE(d.nudge(0, 10).moved);
                                    const auto shifted = d.shift(0, -1500);
                                    EXPECT_TRUE(shifted.moved && shifted.clamped);
                                    EXPECT_TRUE(d.reset(1));
                                },
                                {"[00:00:00]a", "[]b", "plain"},
                                true,
                                {"edited 0", "modified", "edited 0", "edited 1"}},
                    CommandCase{"whatChangesNothingIsNoEdit",
                                "[35791:23:64]a\r\nplain\r\n",
                                [](LyricDocument& d) {
                                    EXPECT_FALSE(d.nudge(1, 10).moved);
                                    // The tag stands at 2147483640 ms, and 10 more would pass
                                    // 2147483647, the largest 32-bit signed value, so the row
                                    // stays where it is and stuck says why.
                                    EXPECT_TRUE(d.nudge(0, 10).stuck);
                                    // Row 5 is past the end of this two-row sheet, which is
                                    // answered with nothing moved.
                                    EXPECT_FALSE(d.shift(5, 10).moved);
                                    EXPECT_FALSE(d.reset(1));
                                    // Null here shows that none of the calls above left an entry
                                    // in the history.
                                    EXPECT_EQ(d.undo(), nullptr);
                                },
                                {"[35791:23:64]a", "plain"},
                                false,
                                {}},
                    CommandCase{"newRowsStartANewHistory",
                                kThree,
                                [](LyricDocument& d) {
                                    d.tap("[00:01:00]");
                                    // The tap before this gives the history an entry to lose. The
                                    // new rows count as unmodified, and "replaced" is heard before
                                    // "unmodified".
                                    d.replaceRows(Sheet::fromBytes("[]new\r\n"), Encoding::Utf8);
                                    EXPECT_EQ(d.undo(), nullptr);
                                },
                                {"[]new"},
                                false,
                                {"edited 0", "modified", "replaced", "unmodified"}}),
    [](const testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.name); });

// The row the next tap fills and the row a song passed last follow every command.
TEST(LyricDocument, theNextRowAndThePassedRowFollowTheCommands) {
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(kThree), Encoding::Utf8);
    EXPECT_EQ(document.nextEmptyRow(), 0U);
    // No row has a time yet, so none is passed, however late the position.
    EXPECT_EQ(document.passedAt(5000), std::nullopt);
    document.tap("[00:01:00]");
    document.tap("[00:02:00]");
    EXPECT_EQ(document.nextEmptyRow(), 2U);
    EXPECT_EQ(document.passedAt(1500), 0U);
    // A row counts as passed from the very millisecond of its start: row 1 was tapped at 2000.
    EXPECT_EQ(document.passedAt(2000), 1U);
    // Row 0 is empty again and comes before row 2, so it is next to be filled. The earliest time
    // left is 2000, so nothing is passed at 1500.
    document.reset(0);
    EXPECT_EQ(document.nextEmptyRow(), 0U);
    EXPECT_EQ(document.passedAt(1500), std::nullopt);
    // Takes row 1 from 2000 to 500.
    document.shift(1, -1500);
    EXPECT_EQ(document.passedAt(500), 1U);
    // The first undo puts row 1 back to 2000, the second gives row 0 its 1000 again, so at 1500
    // row 0 is the one passed.
    document.undo();
    document.undo();
    EXPECT_EQ(document.passedAt(1500), 0U);
    // Both answers have to be dropped with the rows, or they would name rows that are gone.
    document.clear();
    EXPECT_EQ(document.nextEmptyRow(), std::nullopt);
    EXPECT_EQ(document.passedAt(5000), std::nullopt);
}

} // namespace
