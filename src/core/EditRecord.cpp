/*
 * Keeps the undo history of a sheet's edits as before and after texts. A RowChange packs both
 * texts end to end, inside the object when they are short and in one heap block otherwise; an Edit
 * groups such changes with an optional tag shift. EditRecord holds the edits in order with a
 * position between the done and the undone ones. undo() and redo() only move that position and
 * hand out the edit, so applying it to the rows is the caller's part.
 */
#include "EditRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace permina::core {

static_assert(sizeof(RowChange) <= 40, "a shift keeps one change for every tag");

RowChange::RowChange() noexcept = default;

RowChange::RowChange(std::size_t row, std::size_t at, std::string_view before,
                     std::string_view after)
    : RowChange(row, at, before, after, false) {}

RowChange RowChange::addedRow(std::size_t row, std::string_view text) {
    return {row, 0, {}, text, true};
}

// Both forms store the before text followed directly by the after text. In place, the two lengths
// sit in sizes_; on the heap, a Sizes header precedes the texts and place_ holds the block's
// pointer.
RowChange::RowChange(std::size_t row, std::size_t at, std::string_view before,
                     std::string_view after, bool added)
    : row_(row), at_(at) {
    char* to = place_;
    if (before.size() + after.size() > kInPlace) {
        // Comparing against what is left below the maximum avoids forming a sum that could itself
        // wrap.
        if (after.size() >
            std::numeric_limits<std::size_t>::max() - sizeof(Sizes) - before.size()) {
            throw std::length_error("RowChange: texts too long");
        }
        char* block = new char[sizeof(Sizes) + before.size() + after.size()];
        const Sizes sizes{before.size(), after.size()};
        std::memcpy(block, &sizes, sizeof sizes);
        // place_ is a plain char array, so the pointer is copied in as bytes; heap() reads it back
        // the same way.
        std::memcpy(place_, static_cast<const void*>(&block), sizeof block);
        sizes_[0] = kOnHeap;
        to = block + sizeof(Sizes);
    } else {
        sizes_[0] = static_cast<unsigned char>(before.size());
        sizes_[1] = static_cast<unsigned char>(after.size());
    }
    // The flag shares a byte with the before length or the heap mark, so it is or-ed in after that
    // byte is set, and sizes() masks it off.
    if (added) {
        sizes_[0] |= kAdded;
    }
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!before.empty()) {
        std::memcpy(to, before.data(), before.size());
    }
    if (!after.empty()) {
        std::memcpy(to + before.size(), after.data(), after.size());
    }
}

// Builds from the texts instead of copying the raw bytes, so each object owns its own block.
RowChange::RowChange(const RowChange& other)
    : RowChange(other.row_, other.at_, other.before(), other.after(), other.added()) {}

RowChange::RowChange(RowChange&& other) noexcept : row_(other.row_), at_(other.at_) {
    std::memcpy(place_, other.place_, sizeof place_);
    std::memcpy(sizes_, other.sizes_, sizeof sizes_);
    other.sizes_[0] = 0; // empty and in place: the block, if any, is ours now
    other.sizes_[1] = 0;
}

// The copy is made before anything here is changed, so a failed allocation leaves the old value
// whole.
RowChange& RowChange::operator=(const RowChange& other) {
    if (this != &other) {
        *this = RowChange(other);
    }
    return *this;
}

RowChange& RowChange::operator=(RowChange&& other) noexcept {
    if (this != &other) {
        // The own block must be freed before place_ is overwritten, as its pointer is kept nowhere
        // else.
        release();
        row_ = other.row_;
        at_ = other.at_;
        std::memcpy(place_, other.place_, sizeof place_);
        std::memcpy(sizes_, other.sizes_, sizeof sizes_);
        other.sizes_[0] = 0;
        other.sizes_[1] = 0;
    }
    return *this;
}

RowChange::~RowChange() {
    release();
}

// Does not reset sizes_, so a caller must overwrite the object or be ending it; otherwise the
// block would be freed twice.
void RowChange::release() noexcept {
    if (onHeap()) {
        delete[] heap();
    }
}

char* RowChange::heap() const {
    char* block = nullptr;
    std::memcpy(static_cast<void*>(&block), place_, sizeof block);
    return block;
}

RowChange::Sizes RowChange::sizes() const {
    if (!onHeap()) {
        return {static_cast<std::size_t>(sizes_[0] & kSizeBits), std::size_t{sizes_[1]}};
    }
    Sizes sizes{};
    std::memcpy(&sizes, heap(), sizeof sizes);
    return sizes;
}

const char* RowChange::bytes() const {
    return onHeap() ? heap() + sizeof(Sizes) : place_;
}

std::string_view RowChange::before() const {
    return {bytes(), sizes().before};
}

std::string_view RowChange::after() const {
    const Sizes sizes = this->sizes();
    return {bytes() + sizes.before, sizes.after};
}

std::size_t RowChange::heapBytes() const {
    if (!onHeap()) {
        return 0;
    }
    const Sizes sizes = this->sizes();
    return sizeof sizes + sizes.before + sizes.after;
}

bool RowChange::operator==(const RowChange& other) const {
    return row_ == other.row_ && at_ == other.at_ && added() == other.added() &&
           before() == other.before() && after() == other.after();
}

std::size_t TagShift::heapBytes() const {
    // Counts the capacity, not the size, since reserved slots take memory too.
    std::size_t bytes = kept_.capacity() * sizeof(RowChange);
    for (const RowChange& change : kept_) {
        bytes += change.heapBytes();
    }
    return bytes;
}

// The shift is held by a unique pointer, so a copy of the edit needs a copy of the shift.
Edit::Edit(const Edit& other)
    : changes(other.changes),
      shift(other.shift ? std::make_unique<const TagShift>(*other.shift) : nullptr),
      byUnit(other.byUnit) {}

Edit& Edit::operator=(const Edit& other) {
    if (this != &other) {
        *this = Edit(other);
    }
    return *this;
}

bool Edit::operator==(const Edit& other) const {
    // Two shifts are compared by content. If either is missing the pointers are compared, which
    // are equal only when both are null.
    return changes == other.changes && byUnit == other.byUnit &&
           (shift && other.shift ? *shift == *other.shift : shift == other.shift);
}

// Gives one span covering everything changed, including untouched rows between: changes in rows 3
// and 9 give 3 to 9. Added rows and rows at or past rowCount do not widen it, and with nothing to
// report the result is empty.
std::optional<Edit::RowRange> Edit::changedRows(std::size_t rowCount) const {
    std::optional<RowRange> range;
    const auto take = [&range](std::size_t first, std::size_t last) {
        range = range ? RowRange{std::min(range->first, first), std::max(range->last, last)}
                      : RowRange{first, last};
    };
    for (const RowChange& change : changes) {
        if (!change.added() && change.row() < rowCount) {
            take(change.row(), change.row());
        }
    }
    if (shift) {
        take(shift->firstChanged(), shift->lastChanged());
    }
    return range;
}

std::optional<std::size_t> Edit::movesRowsFrom() const {
    return shift ? std::optional<std::size_t>(shift->from()) : std::nullopt;
}

Edit Edit::replace(std::size_t row, std::string_view before, std::string_view after) {
    Edit edit;
    edit.changes.emplace_back(row, 0, before, after);
    return edit;
}

Edit Edit::splice(std::size_t row, std::size_t at, std::string_view before,
                  std::string_view after) {
    Edit edit;
    edit.changes.emplace_back(row, at, before, after);
    return edit;
}

Edit Edit::append(std::size_t row, std::string_view text) {
    Edit edit;
    edit.changes.push_back(RowChange::addedRow(row, text));
    return edit;
}

void EditRecord::restart() {
    edits_.clear();
    position_ = 0;
    // An empty history counts as the saved state.
    saved_ = 0;
}

void EditRecord::record(Edit edit) {
    // A new edit replaces whatever had been undone, so those edits can no longer be redone.
    edits_.erase(edits_.begin() + static_cast<std::ptrdiff_t>(position_), edits_.end());
    // A saved state among the dropped edits can never be reached again: saved at 5 with the
    // position at 3 is forgotten, while saved at 3 still holds.
    if (saved_ && *saved_ > position_) {
        saved_.reset();
    }
    edits_.push_back(std::move(edit));
    ++position_;
}

// position_ counts the edits in force. With three, undo() returns the one at index 2 and leaves 2;
// redo() then returns the same edit and restores 3. The pointer is into the list, so use it before
// record() or restart() changes that.
const Edit* EditRecord::undo() {
    if (!canUndo()) {
        return nullptr;
    }
    return &edits_[--position_];
}

const Edit* EditRecord::redo() {
    if (!canRedo()) {
        return nullptr;
    }
    return &edits_[position_++];
}

} // namespace permina::core
