#include "TagTimes.h"

#include "Sheet.h"
#include "TagEdit.h"

#include <algorithm>
#include <utility>

namespace permina::core {

void TagTimes::rebuild(const Sheet& sheet) {
    byTime_.clear();
    timeOfRow_.assign(sheet.count(), kUntagged);
    for (std::size_t row = 0; row < sheet.count(); ++row) {
        if (const auto tag = leadingTag(sheet.row(row), row)) {
            byTime_.emplace_back(tag->milliseconds, row);
            timeOfRow_[row] = tag->milliseconds;
        }
    }
    std::sort(byTime_.begin(), byTime_.end());
    stale_ = false;
    retimedFrom_.reset();
    remake_ = false;
}

void TagTimes::forget(std::size_t row) {
    if (row >= timeOfRow_.size() || timeOfRow_[row] == kUntagged) {
        return;
    }
    const auto entry =
        std::lower_bound(byTime_.begin(), byTime_.end(), std::make_pair(timeOfRow_[row], row));
    if (entry != byTime_.end() && entry->second == row) {
        byTime_.erase(entry);
    }
    timeOfRow_[row] = kUntagged;
}

void TagTimes::learn(const Sheet& sheet, std::size_t row) {
    if (const auto tag = leadingTag(sheet.row(row), row)) {
        const auto entry = std::make_pair(tag->milliseconds, row);
        byTime_.insert(std::upper_bound(byTime_.begin(), byTime_.end(), entry), entry);
        timeOfRow_[row] = tag->milliseconds;
    }
}

std::span<std::int32_t> TagTimes::shifting(std::size_t from) {
    if (stale_) {
        return {};
    }
    retimedFrom_ = std::min(retimedFrom_.value_or(from), from);
    shiftTimesWritten_ = true;
    return timeOfRow_;
}

void TagTimes::mend() {
    if (remake_) {
        byTime_.clear();
        for (std::size_t row = 0; row < timeOfRow_.size(); ++row) {
            if (timeOfRow_[row] != kUntagged) {
                byTime_.emplace_back(timeOfRow_[row], row);
            }
        }
    } else if (retimedFrom_) {
        for (auto& [time, row] : byTime_) {
            if (row >= *retimedFrom_) {
                time = timeOfRow_[row];
            }
        }
    }
    // Rows in order of time, as a timed file holds them, are sorted already.
    if (!std::is_sorted(byTime_.begin(), byTime_.end())) {
        std::sort(byTime_.begin(), byTime_.end());
    }
    retimedFrom_.reset();
    remake_ = false;
}

// While the order by time waits to be mended, only each row's time is kept in step.
void TagTimes::editedWhileUnsorted(const Sheet& sheet, const Edit& edit) {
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
    const bool shiftTimesWritten = std::exchange(shiftTimesWritten_, false);
    if (stale_) {
        return;
    }
    if (edit.changes.size() > kMostRowsInStep || (edit.shift && !shiftTimesWritten)) {
        stale_ = true;
        return;
    }
    if (retimedFrom_ || remake_) {
        editedWhileUnsorted(sheet, edit);
        return;
    }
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
    const auto passed =
        std::upper_bound(byTime_.begin(), byTime_.end(), reading,
                         [](std::int32_t value, const auto& entry) { return value < entry.first; });
    if (passed == byTime_.begin()) {
        return std::nullopt;
    }
    return std::prev(passed)->second;
}

} // namespace permina::core
