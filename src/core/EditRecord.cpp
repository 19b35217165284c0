#include "EditRecord.h"

#include <utility>

namespace permina::core {

Edit Edit::replace(std::size_t row, std::string_view before, std::string after) {
    Edit edit;
    edit.changes.push_back({row, std::string(before), std::move(after), false});
    return edit;
}

Edit Edit::splice(std::size_t row, std::size_t at, std::string_view before,
                  std::string_view after) {
    Edit edit;
    edit.changes.push_back({row, std::string(before), std::string(after), false, at});
    return edit;
}

Edit Edit::append(std::size_t row, std::string_view text) {
    Edit edit;
    edit.changes.push_back({row, {}, std::string(text), true});
    return edit;
}

void EditRecord::restart() {
    edits_.clear();
    position_ = 0;
    saved_ = 0;
}

void EditRecord::record(Edit edit) {
    edits_.erase(edits_.begin() + static_cast<std::ptrdiff_t>(position_), edits_.end());
    if (saved_ && *saved_ > position_) {
        saved_.reset();
    }
    edits_.push_back(std::move(edit));
    ++position_;
}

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
