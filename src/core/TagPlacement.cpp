#include "TagPlacement.h"

#include "EmptyTag.h"
#include "Sheet.h"

namespace permina::core {

std::optional<std::size_t> EmptyTagFinder::find(const Sheet& sheet) {
    for (std::size_t i = knownClearBefore_; i < sheet.count(); ++i) {
        if (beginsWithEmptyTag(sheet.row(i), i)) {
            knownClearBefore_ = i;
            return i;
        }
    }
    knownClearBefore_ = sheet.count();
    return std::nullopt;
}

void EmptyTagFinder::rowChanged(std::size_t index) {
    if (index < knownClearBefore_) {
        knownClearBefore_ = index;
    }
}

void EmptyTagFinder::edited(const Edit& edit) {
    for (const RowChange& change : edit.changes) {
        rowChanged(change.row());
    }
}

Edit placeTag(const Sheet& sheet, std::string_view tag, EmptyTagFinder& finder) {
    if (const auto found = finder.find(sheet)) {
        const std::size_t start = textStart(sheet.row(*found), *found);
        return Edit::splice(*found, start, kEmptyTag, tag);
    }
    return Edit::append(sheet.count(), tag);
}

Edit placeTag(const Sheet& sheet, std::string_view tag) {
    EmptyTagFinder fromTheTop;
    return placeTag(sheet, tag, fromTheTop);
}

} // namespace permina::core
