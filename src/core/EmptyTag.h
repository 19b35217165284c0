#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace permina::core {

class Sheet;

// The mark a user puts at the very start of a line that is to receive a time tag.
inline constexpr std::string_view kEmptyTag = "[]";

// True when the row's first two bytes are "[" and "]". Blanks in front, full-width brackets and
// a mark further on in the row do not count.
bool beginsWithEmptyTag(std::string_view row);

// The index of the first row that begins with the empty tag, scanning from the top every time.
std::optional<std::size_t> findEmptyTagRow(const Sheet& sheet);

// The row with its leading empty tag replaced by `tag`; the rest is carried over byte for byte.
std::string fillEmptyTag(std::string_view row, std::string_view tag);

} // namespace permina::core
