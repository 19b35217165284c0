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

namespace {

bool beginsLikeATag(std::string_view text) {
    return text.size() >= 2 && text[0] == '[' && text[1] >= '0' && text[1] <= '9';
}

// A tag put in place of a tag (a nudge, a shift, either taken back) leaves '[' and a digit where
// it stands: at the text's start that is no empty tag, and further on it leaves the start alone.
bool movesATag(const RowChange& change) {
    return !change.added() && beginsLikeATag(change.before()) && beginsLikeATag(change.after());
}

// A change past the room of a byte-order mark and an empty tag (a tag put in or taken out between
// sung units) leaves the row's start as it was.
bool leavesTheStart(const RowChange& change) {
    constexpr std::size_t kByteOrderMark = 3;
    return !change.added() && change.at() >= kByteOrderMark + kEmptyTag.size();
}

} // namespace

void EmptyTagFinder::edited(const Edit& edit) {
    // A shift's rows after its first hold tags moved, too.
    for (const RowChange& change : edit.changes) {
        if (!movesATag(change) && !leavesTheStart(change)) {
            rowChanged(change.row());
        }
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
