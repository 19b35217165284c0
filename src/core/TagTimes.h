#pragma once

#include "EditRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
    void restart() { stale_ = true; }
    // After `edit` was made or taken back on `sheet`: the rows it touched are looked at again.
    void edited(const Sheet& sheet, const Edit& edit);
    // The tagged row whose tag is the last at or before `reading`; of equal tags, the last row.
    std::optional<std::size_t> passedAt(const Sheet& sheet, std::int32_t reading);

private:
    void rebuild(const Sheet& sheet);
    void forget(std::size_t row);
    void learn(const Sheet& sheet, std::size_t row);

    static constexpr std::int32_t kUntagged = -1;
    // An edit of more rows than this (a shift) is cheaper to follow by looking at every row again.
    static constexpr std::size_t kMostRowsInStep = 1024;

    std::vector<std::pair<std::int32_t, std::size_t>> byTime_; // sorted
    std::vector<std::int32_t> timeOfRow_;                      // kUntagged for a row without tag
    bool stale_ = true;
};

} // namespace permina::core
