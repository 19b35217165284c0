/*
 * Checks that edits of a sheet are undone and redone to the exact bytes, and that the record knows
 * whether the text differs from what was last read or saved. The record only keeps the edits and
 * hands them out; makeEdit and takeBackEdit change the sheet, and the finder has to be told of
 * each edit made or taken back. The tap, undo and redo helpers keep these steps together, so that
 * sheet, record and finder stay in agreement. Other tests look at a single change's storage and at
 * which rows an edit says it touches.
 */
#include "core/EditRecord.h"
#include "core/Sheet.h"
#include "core/TagEdit.h"
#include "core/TagPlacement.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace permina::core;
using permina::testing::rowsOf;

namespace {

// Places a tag the way the window does and records the edit.
void tap(Sheet& sheet, EditRecord& record, EmptyTagFinder& finder, const std::string& tag) {
    Edit edit = placeTag(sheet, tag, finder);
    makeEdit(sheet, edit);
    finder.edited(edit);
    // Recorded last, because the move leaves the edit unusable and both the sheet and the finder
    // need it whole.
    record.record(std::move(edit));
}

// The record steps back and returns the edit it still owns, or null when nothing is left. A failed
// ASSERT here leaves only this helper, not the test that called it.
void undo(Sheet& sheet, EditRecord& record, EmptyTagFinder& finder) {
    const Edit* edit = record.undo();
    ASSERT_NE(edit, nullptr);
    takeBackEdit(sheet, *edit);
    finder.edited(*edit);
}

void redo(Sheet& sheet, EditRecord& record, EmptyTagFinder& finder) {
    const Edit* edit = record.redo();
    ASSERT_NE(edit, nullptr);
    makeEdit(sheet, *edit);
    finder.edited(*edit);
}

TEST(EditRecord, undoesFillsAndAppendsBackToTheLoadedRowsAndRedoesThem) {
    const std::string file = "[]a\r\n\xEF\xBB\xBFplain\r\n[]b\r\n";
    Sheet sheet = Sheet::fromBytes(file);
    EditRecord record;
    EmptyTagFinder finder;
    tap(sheet, record, finder, "[00:01:00]");
    tap(sheet, record, finder, "[00:02:00]");
    // Rows 0 and 2 had the only empty tags and are filled by now, so this tap appends a fourth
    // row.
    tap(sheet, record, finder, "[00:03:00]");
    const std::vector<std::string> tagged = {"[00:01:00]a", "\xEF\xBB\xBFplain", "[00:02:00]b",
                                             "[00:03:00]"};
    EXPECT_EQ(rowsOf(sheet), tagged);

    undo(sheet, record, finder);
    EXPECT_EQ(sheet.count(), 3U) << "the appended row goes away";
    undo(sheet, record, finder);
    undo(sheet, record, finder);
    // Compared as bytes, since the rows as texts would not show a changed line ending.
    EXPECT_EQ(sheet.toBytes(), file) << "every row back byte for byte";
    EXPECT_FALSE(record.canUndo());
    EXPECT_EQ(record.undo(), nullptr);

    redo(sheet, record, finder);
    redo(sheet, record, finder);
    redo(sheet, record, finder);
    EXPECT_EQ(rowsOf(sheet), tagged);
    EXPECT_EQ(record.redo(), nullptr);
}

TEST(EditRecord, aNewEditDropsWhatWasTakenBack) {
    Sheet sheet = Sheet::fromBytes("[]a\n[]b\n");
    EditRecord record;
    EmptyTagFinder finder;
    tap(sheet, record, finder, "[00:01:00]");
    undo(sheet, record, finder);
    // The finder was told of the undo, so it finds row 0 empty again; had it kept its old place,
    // the tag would have gone to row 1.
    tap(sheet, record, finder, "[00:09:00]");
    EXPECT_FALSE(record.canRedo());
    EXPECT_EQ(rowsOf(sheet), (std::vector<std::string>{"[00:09:00]a", "[]b"}));
}

TEST(EditRecord, modifiedFollowsWhereTheRecordStandsAgainstTheLastReadOrSave) {
    Sheet sheet = Sheet::fromBytes("[]a\n[]b\n[]c\n");
    EditRecord record;
    EmptyTagFinder finder;
    EXPECT_FALSE(record.modified()) << "as read";
    tap(sheet, record, finder, "[00:01:00]");
    EXPECT_TRUE(record.modified());
    undo(sheet, record, finder);
    EXPECT_FALSE(record.modified()) << "undone back to the text as read";
    redo(sheet, record, finder);
    tap(sheet, record, finder, "[00:02:00]");
    record.markSaved();
    EXPECT_FALSE(record.modified()) << "saved";
    undo(sheet, record, finder);
    EXPECT_TRUE(record.modified()) << "differs from what was saved";
    redo(sheet, record, finder);
    EXPECT_FALSE(record.modified()) << "back to what was saved";

    undo(sheet, record, finder);
    // This tap drops the undone edit that led to the saved text. The record again holds two edits,
    // as it did when saved, but the text is another one, so comparing the number of edits alone
    // would wrongly report it unmodified.
    tap(sheet, record, finder, "[00:05:00]");
    EXPECT_TRUE(record.modified()) << "the saved text can no longer be reached";
    undo(sheet, record, finder);
    EXPECT_TRUE(record.modified());

    record.restart();
    EXPECT_FALSE(record.modified());
    EXPECT_FALSE(record.canUndo());
    EXPECT_FALSE(record.canRedo());
}

// A change keeps its texts in place while they fit and on the heap past that; either way it
// hands back the exact bytes, through copies and moves, whatever they hold.
TEST(RowChange, keepsTheExactBytesInPlaceOrOnTheHeapThroughCopiesAndMoves) {
    struct Case {
        std::string before;
        std::string after;
    };
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end.
    const std::string zeros("\0\x83\x5c\0", 4);
    // The place holds 22 bytes for both texts together: two tags of 11 bytes fit, while 11 and 12
    // make 23 and go to the heap.
    const std::vector<Case> cases = {
        {"", ""},
        {"[00:01:00]", "[00:01:01]"},    // a tag moved: in place
        {"[00:01.000]", "[00:01.010]"},  // the longest usual pair still fits
        {"[100:01:00]", "[100:01:010]"}, // one byte past
        {std::string(22, 'b'), ""},      // all of the place to one text
        {"", std::string(22, 'a')},
        {"", std::string(23, 'a')},
        {zeros + std::string(30, 'x'), zeros},
        {std::string(std::size_t{1} << 20, 'r'), "[]"}, // a whole long row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.size() + c.after.size());
        // The offset is above 4,294,967,295, so it comes back right only if it is kept in more
        // than 32 bits.
        const RowChange change(7, 12345678901, c.before, c.after);
        const auto expectHolds = [&](const RowChange& held) {
            EXPECT_EQ(held.row(), 7U);
            EXPECT_EQ(held.at(), 12345678901U);
            EXPECT_FALSE(held.added());
            EXPECT_EQ(held.before(), c.before);
            EXPECT_EQ(held.after(), c.after);
        };
        expectHolds(change);
        EXPECT_EQ(change.heapBytes() == 0, c.before.size() + c.after.size() <= 22);

        RowChange copy(change);
        expectHolds(copy);
        EXPECT_EQ(copy, change);
        RowChange moved(std::move(copy));
        expectHolds(moved);

        // The target already holds 63 bytes on the heap, so the assignment has to replace storage
        // and not only fill it.
        RowChange assigned(1, 0, std::string(40, 'h'), "held on the heap before");
        assigned = change;
        expectHolds(assigned);
        // The target is an added row, so the move must also overwrite that mark; expectHolds asks
        // for it to be gone.
        RowChange moveAssigned = RowChange::addedRow(2, std::string(40, 'h'));
        moveAssigned = std::move(assigned);
        expectHolds(moveAssigned);
        // Self-assignment: an operator that let go of its own storage before copying would lose
        // the text here.
        const RowChange& same = moveAssigned;
        moveAssigned = same;
        expectHolds(moveAssigned);
    }
    const RowChange added = RowChange::addedRow(3, "new");
    EXPECT_TRUE(added.added());
    EXPECT_EQ(added.after(), "new");
    EXPECT_NE(added, RowChange(3, 0, "", "new")) << "an added row is not a splice";
}

// The second change starts from the first one's result, so the order matters: the added row goes
// first, then z becomes y and y becomes x. Taken back in forward order, the last text put back
// would be y.
TEST(EditRecord, anEditOfManyRowsIsTakenBackInReverse) {
    Sheet sheet = Sheet::fromBytes("x\n");
    Edit edit = Edit::replace(0, "x", "y");
    edit.changes.emplace_back(0, 0, "y", "z");
    edit.changes.push_back(RowChange::addedRow(1, "new"));
    makeEdit(sheet, edit);
    EXPECT_EQ(rowsOf(sheet), (std::vector<std::string>{"z", "new"}));
    takeBackEdit(sheet, edit);
    EXPECT_EQ(rowsOf(sheet), (std::vector<std::string>{"x"}));
}

// The finder remembers where the search may begin; after any mix of taps, undos and redos it must
// find what a scan from the top finds.
TEST(EmptyTagFinder, agreesWithAScanFromTheTopThroughRandomTapsUndosAndRedos) {
    // A fixed seed, so that a failure comes again at the same round and step.
    std::mt19937 random(12345);
    for (int round = 0; round < 50; ++round) {
        std::string file;
        for (int row = 0; row < 12; ++row) {
            file += random() % 3 == 0 ? "plain\n" : "[]row\n";
        }
        Sheet sheet = Sheet::fromBytes(file);
        EditRecord record;
        EmptyTagFinder finder;
        for (int step = 0; step < 40; ++step) {
            // An undo or redo that is not possible becomes a tap, so taps are the most frequent.
            // Forty steps on twelve rows can use up the empty tags, which brings in appended rows
            // too.
            const auto action = random() % 4;
            if (action == 0 && record.canUndo()) {
                undo(sheet, record, finder);
            } else if (action == 1 && record.canRedo()) {
                redo(sheet, record, finder);
            } else {
                tap(sheet, record, finder, "[00:00:" + std::to_string(10 + step) + "]");
            }
            // A new finder remembers nothing, so its answer is the plain scan to compare with.
            EmptyTagFinder fromTheTop;
            ASSERT_EQ(finder.find(sheet), fromTheTop.find(sheet))
                << "round " << round << " step " << step;
        }
        while (record.canUndo()) {
            undo(sheet, record, finder);
        }
        ASSERT_EQ(sheet.toBytes(), Sheet::fromBytes(file).toBytes());
    }
}

} // namespace

// What a view repaints and what a follower of rows must look at again, asked of the edit alone:
// a shift's rows are among them however the edit keeps them.
TEST(Edit, tellsTheRowsItChangesInPlaceAndWhetherItMovesRowsItDoesNotList) {
    const Edit splice = Edit::splice(2, 1, "00:01:00", "00:01:10");
    EXPECT_EQ(splice.changedRows(5), (Edit::RowRange{2, 2}));
    EXPECT_EQ(splice.movesRowsFrom(), std::nullopt);
    EXPECT_EQ(Edit::append(5, "[00:01:00]").changedRows(6), std::nullopt) << "a row added only";

    // The changes are listed with the later row first. The range still runs from the lowest row to
    // the highest, both included, and so covers rows 2 and 3, which do not change.
    Edit twoRows = Edit::splice(4, 0, "[]", "[00:02:00]");
    twoRows.changes.push_back(RowChange(1, 0, "[]", "[00:01:00]"));
    EXPECT_EQ(twoRows.changedRows(5), (Edit::RowRange{1, 4}));
    EXPECT_EQ(twoRows.changedRows(3), (Edit::RowRange{1, 1})) << "rows beyond the sheet";

    Sheet sheet = Sheet::fromBytes("plain\r\n[00:01:00]a\r\nplain\r\n[00:02:00]b\r\n"
                                   "[00:03:00]c\r\nplain\r\n");
    const TagMove shift = makeShift(sheet, 1, 50, Encoding::ShiftJis, {});
    ASSERT_FALSE(shift.edit.empty());
    // Rows 1, 3 and 4 have tags; the range ends at row 4 and leaves out the plain row after it.
    EXPECT_EQ(shift.edit.changedRows(sheet.count()), (Edit::RowRange{1, 4}));
    EXPECT_EQ(shift.edit.movesRowsFrom().has_value(), shift.edit.shift != nullptr);
    // An ASSERT, because the next check dereferences a value that is there only when the edit
    // holds a shift.
    ASSERT_NE(shift.edit.shift, nullptr) << "the fixture is to hold rows kept as a shift";
    EXPECT_LE(*shift.edit.movesRowsFrom(), 3U);
}
