#pragma once

#include "TextGuess.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace permina::core {

// The mark a user puts at the very start of a line that is to receive a time tag.
inline constexpr std::string_view kEmptyTag = "[]";

// Where the row's text begins: after a byte-order mark on the first row, else at its start. The
// mark is not part of the text: the empty tag may follow it, and a tag goes after it.
std::size_t textStart(std::string_view row, std::size_t index);

// True when the row's text begins with "[" and "]". Blanks in front, full-width brackets and a
// mark further on in the row do not count.
bool beginsWithEmptyTag(std::string_view row, std::size_t index = 1);

// The row with its leading empty tag replaced by `tag`; a byte-order mark in front and the rest
// of the row are carried over byte for byte.
std::string fillEmptyTag(std::string_view row, std::string_view tag, std::size_t index = 1);

} // namespace permina::core
