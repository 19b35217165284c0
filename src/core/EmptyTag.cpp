/*
 * Finds a row's leading empty tag and puts a time tag in its place; both take the offset from
 * textStart, so a byte-order mark is stepped over on row 0 only.
 */
#include "EmptyTag.h"

namespace permina::core {

std::size_t textStart(std::string_view row, std::size_t index) {
    return index == 0 && row.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
}

bool beginsWithEmptyTag(std::string_view row, std::size_t index) {
    return row.substr(textStart(row, index)).starts_with(kEmptyTag);
}

// The row must pass beginsWithEmptyTag: the bytes cut out after the start are not checked here.
std::string fillEmptyTag(std::string_view row, std::string_view tag, std::size_t index) {
    const std::size_t start = textStart(row, index);
    std::string filled;
    filled.reserve(row.size() - kEmptyTag.size() + tag.size());
    filled.append(row.substr(0, start));
    filled.append(tag);
    filled.append(row.substr(start + kEmptyTag.size()));
    return filled;
}

} // namespace permina::core
