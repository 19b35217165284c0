#include "TagTimes.h"

#include "Sheet.h"
#include "TagEdit.h"

#include <algorithm>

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

void TagTimes::edited(const Sheet& sheet, const Edit& edit) {
    if (stale_) {
        return;
    }
    if (edit.changes.size() > kMostRowsInStep) {
        stale_ = true;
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
