#pragma once

#include "EditRecord.h"
#include "SortedBlocks.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace permina::core {

class Sheet;

// The tagged rows of a sheet by the time of their leading tags: which row a song passed last at a
// reading. Kept in step with edits row by row, so a tap on a sheet of a million tagged rows costs
// what the tap touches, not a new look at every row.
class TagTimes {
public:
    // Forgets everything: the next question looks at every row (a new sheet).
    void restart() {
        stale_ = true;
        shiftTimesWritten_ = false;
    }
    // After `edit` was made or taken back on `sheet`: the rows it touched are looked at again.
    void edited(const Sheet& sheet, const Edit& edit);
    // For a shift about to be made, made again or taken back from row `from` on: where it writes
    // the time of every leading tag it moves (indexed by row), or nothing when the times are not
    // known yet. Rows keep or lack a tag through a shift, so only the order by time is left to
    // mend, at the next question: a uniform shift keeps it, and so the mending is one pass.
    std::span<std::int32_t> shifting(std::size_t from);
    // The same for an edit about to be made again or taken back: where it writes the times of
    // the rows it moves without listing them, nothing for an edit that lists every row it changes.
    std::span<std::int32_t> retiming(const Edit& edit);
    // The time of the row's leading tag when it is known without a look at the row: nothing for a
    // row without one, or while every row is to be looked at again.
    std::optional<std::int32_t> knownTime(std::size_t row) const {
        if (stale_ || row >= timeOfRow_.size() || timeOfRow_[row] == kUntagged) {
            return std::nullopt;
        }
        return timeOfRow_[row];
    }
    // The tagged row whose tag is the last at or before `reading`; of equal tags, the last row.
    std::optional<std::size_t> passedAt(const Sheet& sheet, std::int32_t reading);

private:
    void rebuild(const Sheet& sheet);
    void mend();
    void editedWhileUnsorted(const Sheet& sheet, const Edit& edit);
    void forget(std::size_t row);
    void learn(const Sheet& sheet, std::size_t row);

    static constexpr std::int32_t kUntagged = -1;
    // An edit of more rows than this (a shift) is cheaper to follow by looking at every row again.
    static constexpr std::size_t kMostRowsInStep = 1024;

    // In blocks: a tap early in the song on a long tagged sheet moves a block, not every entry.
    SortedBlocks<std::pair<std::int32_t, std::size_t>> byTime_;
    std::vector<std::int32_t> timeOfRow_; // kUntagged for a row without tag
    bool stale_ = true;
    // Rows from here on may hold times in timeOfRow_ that their entries in byTime_ do not.
    std::optional<std::size_t> retimedFrom_;
    // A row gained or lost a tag since: byTime_ is made again from timeOfRow_.
    bool remake_ = false;
    // shifting() was asked for the edit edited() hears of next.
    bool shiftTimesWritten_ = false;
};

} // namespace permina::core
