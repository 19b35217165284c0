#pragma once

#include "EditRecord.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace permina::core {

class Sheet;

// Finds the first row that begins with the empty tag without scanning from the top each time.
//
// Rows are only filled from the top down, so no row before the first empty-tag row can gain an
// empty tag except by an edit to that very row (an undo, a tag reset). The finder remembers how
// far down it is known that no such row exists; every edit tells it which row changed.
class EmptyTagFinder {
public:
    // The index of the first row that begins with the empty tag, if any.
    std::optional<std::size_t> find(const Sheet& sheet);
    // Row `index` changed, was added or was removed: it may begin with the empty tag now.
    void rowChanged(std::size_t index);
    // Every row an edit touched, made or taken back.
    void edited(const Edit& edit);
    // The sheet was replaced as a whole.
    void restart() { knownClearBefore_ = 0; }

private:
    std::size_t knownClearBefore_ = 0;
};

// Where a tag goes: into the first row that begins with the empty tag, or, when there is none, as
// a new row of its own at the end. The edit says what the row was and what it becomes.
Edit placeTag(const Sheet& sheet, std::string_view tag, EmptyTagFinder& finder);
Edit placeTag(const Sheet& sheet, std::string_view tag);

} // namespace permina::core
