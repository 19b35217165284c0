/*
 * Answers which tagged row came last at a reading from two views of the same tags: a time for each
 * row, and pairs of time and row in sorted order. A small edit updates both views at once, a shift
 * writes only the times by row, and a large edit just marks everything stale. The next question
 * then mends or rebuilds the sorted pairs before it searches them. For a shift, shifting() or
 * retiming() comes first, the caller fills the span, and edited() follows.
 */
#include "TagTimes.h"

#include "Sheet.h"
#include "TagEdit.h"

#include <algorithm>
#include <utility>

namespace permina::core {

void TagTimes::rebuild(const Sheet& sheet) {
    std::vector<std::pair<std::int32_t, std::size_t>> byTime;
    timeOfRow_.assign(sheet.count(), kUntagged);
    for (std::size_t row = 0; row < sheet.count(); ++row) {
        if (const auto tag = leadingTag(sheet.row(row), row)) {
            byTime.emplace_back(tag->milliseconds, row);
            timeOfRow_[row] = tag->milliseconds;
        }
    }
    std::sort(byTime.begin(), byTime.end());
    byTime_.assign(std::move(byTime));
    stale_ = false;
    retimedFrom_.reset();
    remake_ = false;
}

// The row's text has already changed, so the old time, half of the pair to erase, comes from
// timeOfRow_. Marking the row untagged makes a second call for a row listed twice do nothing.
void TagTimes::forget(std::size_t row) {
    if (row >= timeOfRow_.size() || timeOfRow_[row] == kUntagged) {
        return;
    }
    byTime_.erase(std::make_pair(timeOfRow_[row], row));
    timeOfRow_[row] = kUntagged;
}

void TagTimes::learn(const Sheet& sheet, std::size_t row) {
    if (const auto tag = leadingTag(sheet.row(row), row)) {
        byTime_.insert(std::make_pair(tag->milliseconds, row));
        timeOfRow_[row] = tag->milliseconds;
    }
}

std::span<std::int32_t> TagTimes::shifting(std::size_t from) {
    if (stale_) {
        return {};
    }
    // Several shifts may come before a question: the lowest first row covers them all.
    retimedFrom_ = std::min(retimedFrom_.value_or(from), from);
    shiftTimesWritten_ = true;
    return timeOfRow_;
}

std::span<std::int32_t> TagTimes::retiming(const Edit& edit) {
    const std::optional<std::size_t> from = edit.movesRowsFrom();
    return from ? shifting(*from) : std::span<std::int32_t>{};
}

void TagTimes::mend() {
    std::vector<std::pair<std::int32_t, std::size_t>> byTime;
    if (remake_) {
        for (std::size_t row = 0; row < timeOfRow_.size(); ++row) {
            if (timeOfRow_[row] != kUntagged) {
                byTime.emplace_back(timeOfRow_[row], row);
            }
        }
    } else {
        // Most often (a shift of tags in order of time) the new times keep the order: then they
        // are written where they lie, and nothing moves.
        const std::size_t from = retimedFrom_.value_or(timeOfRow_.size());
        // Times 1000, 2000, 3000 with the last row moved back by 1500 become 1000, 2000, 1500: out
        // of order, so the entries are taken out and sorted again.
        const bool inOrder = byTime_.changeEach([&](std::pair<std::int32_t, std::size_t>& entry) {
            if (entry.second >= from) {
                entry.first = timeOfRow_[entry.second];
            }
        });
        retimedFrom_.reset();
        if (inOrder) {
            return;
        }
        byTime = byTime_.take();
    }
    // Rows in order of time, as a timed file holds them, are sorted already.
    if (!std::is_sorted(byTime.begin(), byTime.end())) {
        std::sort(byTime.begin(), byTime.end());
    }
    byTime_.assign(std::move(byTime));
    retimedFrom_.reset();
    remake_ = false;
}

// While the order by time waits to be mended, only each row's time is kept in step.
void TagTimes::editedWhileUnsorted(const Sheet& sheet, const Edit& edit) {
    // Must run before the resize: a tagged row cut off the end leaves a pair in byTime_ that
    // retiming alone cannot drop.
    for (std::size_t row = sheet.count(); row < timeOfRow_.size(); ++row) {
        remake_ = remake_ || timeOfRow_[row] != kUntagged;
    }
    timeOfRow_.resize(sheet.count(), kUntagged);
    for (const RowChange& change : edit.changes) {
        const std::size_t row = change.row();
        if (row >= sheet.count()) {
            continue;
        }
        const auto tag = leadingTag(sheet.row(row), row);
        const std::int32_t time = tag ? tag->milliseconds : kUntagged;
        remake_ = remake_ || (time == kUntagged) != (timeOfRow_[row] == kUntagged);
        timeOfRow_[row] = time;
        retimedFrom_ = std::min(retimedFrom_.value_or(row), row);
    }
}

void TagTimes::edited(const Sheet& sheet, const Edit& edit) {
    // Cleared on every path, so that times written for one edit never vouch for a later one.
    const bool shiftTimesWritten = std::exchange(shiftTimesWritten_, false);
    if (stale_) {
        return;
    }
    if (edit.changes.size() > kMostRowsInStep || (edit.movesRowsFrom() && !shiftTimesWritten)) {
        stale_ = true;
        return;
    }
    if (retimedFrom_ || remake_) {
        editedWhileUnsorted(sheet, edit);
        return;
    }
    // All listed rows are forgotten before any is learnt; the untagged check below then keeps a
    // row listed twice from being entered twice.
    for (const RowChange& change : edit.changes) {
        forget(change.row());
    }
    // Rows taken away at the end (an added row taken back) go; new rows come untagged.
    for (std::size_t row = sheet.count(); row < timeOfRow_.size(); ++row) {
        forget(row);
    }
    timeOfRow_.resize(sheet.count(), kUntagged);
    for (const RowChange& change : edit.changes) {
        if (change.row() < sheet.count() && timeOfRow_[change.row()] == kUntagged) {
            learn(sheet, change.row());
        }
    }
}

std::optional<std::size_t> TagTimes::passedAt(const Sheet& sheet, std::int32_t reading) {
    if (stale_) {
        rebuild(sheet);
    } else if (retimedFrom_ || remake_) {
        mend();
    }
    // Only times are compared, and equal times lie in order of row: with 1000 in row 0 and 2000 in
    // rows 1 and 4, a reading of 2500 gives row 4, and 999 gives none.
    const auto* passed = byTime_.lastNotAfter(
        reading, [](std::int32_t value, const auto& entry) { return value < entry.first; });
    if (passed == nullptr) {
        return std::nullopt;
    }
    return passed->second;
}

} // namespace permina::core
