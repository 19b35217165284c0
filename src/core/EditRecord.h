#pragma once

#include "Encoding.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

// One row's change: the bytes before() at byte at() of the row replaced by the bytes after() (a
// tag's few bytes, never the whole row unless the whole row changed), or a row added at the end
// with the text after().
//
// A shift keeps one change for every tag of a file that may hold millions, so a change is
// small: both texts lie one after the other in place when they fit, as a tag moved does, and in
// one block on the heap when they do not.
class RowChange {
public:
    RowChange() noexcept;
    RowChange(std::size_t row, std::size_t at, std::string_view before, std::string_view after);
    static RowChange addedRow(std::size_t row, std::string_view text);

    RowChange(const RowChange& other);
    RowChange(RowChange&& other) noexcept;
    RowChange& operator=(const RowChange& other);
    RowChange& operator=(RowChange&& other) noexcept;
    ~RowChange();

    std::size_t row() const { return row_; }
    std::size_t at() const { return at_; }
    bool added() const { return (sizes_[0] & kAdded) != 0; }
    std::string_view before() const;
    std::string_view after() const;
    // The bytes the change holds on the heap besides itself: none when its texts fit in place.
    std::size_t heapBytes() const;

    bool operator==(const RowChange& other) const;

private:
    // In place: the texts' bytes, then the size of before() with the flags, then that of after().
    // On the heap: place_ holds a pointer to the sizes of before() and after(), then their bytes.
    static constexpr std::size_t kInPlace = 22;
    static constexpr unsigned char kSizeBits = 0x1F;
    static constexpr unsigned char kOnHeap = 0x20;
    static constexpr unsigned char kAdded = 0x40;
    struct Sizes {
        std::size_t before;
        std::size_t after;
    };

    RowChange(std::size_t row, std::size_t at, std::string_view before, std::string_view after,
              bool added);
    bool onHeap() const { return (sizes_[0] & kOnHeap) != 0; }
    char* heap() const;
    Sizes sizes() const;
    const char* bytes() const;
    void release() noexcept;

    std::size_t row_ = 0;
    std::size_t at_ = 0;
    char place_[kInPlace] = {};
    unsigned char sizes_[2] = {};
};

class Sheet;

// The tags of rows from() to end() (one past the last) moved by delta() ms, kept as those figures
// alone: moving a tag back by the delta gives its bytes back, so the record need not hold them.
// Only the tags for which it would not (a tag stopped at [00:00:00] or at the largest reading,
// minutes written with more digits than the time needs) keep their bytes, so the history of a
// shift grows with those tags, not with the rows.
class TagShift {
public:
    TagShift(std::size_t from, std::size_t end, std::int32_t delta, Encoding encoding)
        : from_(from), end_(end), delta_(delta), encoding_(encoding) {}

    std::size_t from() const { return from_; }
    std::size_t end() const { return end_; }
    std::int32_t delta() const { return delta_; }
    // The encoding the row's tags were found in: the same tags are found again to take it back.
    Encoding encoding() const { return encoding_; }
    // The span of rows a byte changed in (for the view), once the shift is made.
    std::size_t firstChanged() const { return firstChanged_; }
    std::size_t lastChanged() const { return lastChanged_; }
    // The tags that keep their bytes, in the order they stand: at() is the tag's place among the
    // row's tags (0 for the first), before() and after() its text.
    const std::vector<RowChange>& kept() const { return kept_; }
    // The bytes the shift holds besides the Edit that owns it.
    std::size_t heapBytes() const;

    bool operator==(const TagShift& other) const = default;

private:
    friend class TagShiftMaker;
    std::size_t from_;
    std::size_t end_;
    std::size_t firstChanged_ = 0;
    std::size_t lastChanged_ = 0;
    std::int32_t delta_;
    Encoding encoding_;
    std::vector<RowChange> kept_;
};

// Makes a shift again on the rows it was first made on, or takes it back, byte for byte. When
// `leadingTimes` is not empty, the time of every row's leading tag the shift moves is written to
// it (indexed by row), so that the tags by time follow without a look at the rows.
void remakeShift(Sheet& sheet, const TagShift& shift, std::span<std::int32_t> leadingTimes = {});
void takeBackShift(Sheet& sheet, const TagShift& shift, std::span<std::int32_t> leadingTimes = {});

// One step of the user's work on the sheet: a tap, a nudge, a shift of many rows, a tag reset.
// Its changes are made in order and taken back in reverse order; a shift keeps the changes of its
// first row as changes, and the rows after it as a TagShift, made after the changes.
struct Edit {
    std::vector<RowChange> changes;
    std::unique_ptr<const TagShift> shift;
    // A tag of a sung unit, not of a row: it tells which row is being timed unit by unit.
    bool byUnit = false;

    Edit() = default;
    Edit(const Edit& other);
    Edit& operator=(const Edit& other);
    Edit(Edit&&) noexcept = default;
    Edit& operator=(Edit&&) noexcept = default;
    ~Edit() = default;

    // The whole row's text `before` becomes `after`.
    static Edit replace(std::size_t row, std::string_view before, std::string_view after);
    // The bytes `before` at byte `at` of the row become `after`.
    static Edit splice(std::size_t row, std::size_t at, std::string_view before,
                       std::string_view after);
    static Edit append(std::size_t row, std::string_view text);

    bool empty() const { return changes.empty(); }
    // The row to select after the edit is made or taken back.
    std::size_t firstRow() const { return changes.front().row(); }

    // The rows among the first `rowCount` whose bytes the edit changes where they stand (rows
    // added at the end aside), first to last: what a view paints again. None when it changes none.
    struct RowRange {
        std::size_t first = 0;
        std::size_t last = 0;
        bool operator==(const RowRange&) const = default;
    };
    std::optional<RowRange> changedRows(std::size_t rowCount) const;
    // The first of the rows whose leading tags the edit moves without a change listed for each (a
    // shift of every row from there on): those who follow rows one by one look at them afresh or
    // take their new times from where the edit writes them. None for an edit of listed rows only.
    std::optional<std::size_t> movesRowsFrom() const;

    bool operator==(const Edit& other) const;
};

// Makes an edit, or takes it back, on rows that offer splice(index, at, length, text),
// append(text) and removeLast(): the sheet itself, or the list that shows it. A shift's rows are
// the sheet's; `leadingTimes` is as for remakeShift.
template <typename Rows>
void makeEdit(Rows& rows, const Edit& edit, std::span<std::int32_t> leadingTimes = {}) {
    for (const RowChange& change : edit.changes) {
        if (change.added()) {
            rows.append(change.after());
        } else {
            rows.splice(change.row(), change.at(), change.before().size(), change.after());
        }
    }
    if (edit.shift) {
        remakeShift(rows, *edit.shift, leadingTimes);
    }
}

template <typename Rows>
void takeBackEdit(Rows& rows, const Edit& edit, std::span<std::int32_t> leadingTimes = {}) {
    if (edit.shift) {
        takeBackShift(rows, *edit.shift, leadingTimes);
    }
    for (auto change = edit.changes.rbegin(); change != edit.changes.rend(); ++change) {
        if (change->added()) {
            rows.removeLast();
        } else {
            rows.splice(change->row(), change->at(), change->after().size(), change->before());
        }
    }
}

// The history of edits since the sheet was last read (or cleared), and where in it the sheet was
// last read or saved. Whether the sheet holds unsaved changes follows from the two.
class EditRecord {
public:
    // A new, empty history: after a load, a reload or a clear. Nothing is unsaved.
    void restart();
    // An edit that has just been made. Edits that were taken back can no longer be made again.
    void record(Edit edit);

    // The edit to take back, or nullptr when there is none; the record steps back over it.
    const Edit* undo();
    // The edit to make again, or nullptr when there is none; the record steps forward over it.
    const Edit* redo();

    bool canUndo() const { return position_ > 0; }
    // The edit the next undo takes back; only while canUndo().
    const Edit& latest() const { return edits_[position_ - 1]; }
    bool canRedo() const { return position_ < edits_.size(); }

    // The sheet as it now stands is on disk.
    void markSaved() { saved_ = position_; }
    // True when the sheet differs from what was last read or saved: the record stands elsewhere
    // than where that happened (an undo back to it means nothing is unsaved).
    bool modified() const { return saved_ != position_; }

private:
    std::vector<Edit> edits_;
    std::size_t position_ = 0;
    // Where the saved sheet lies in the history; none once the edits leading to it are gone.
    std::optional<std::size_t> saved_ = 0;
};

} // namespace permina::core
