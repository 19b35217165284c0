#pragma once

#include "Encoding.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace permina::core {

// One mora of a reading: the bytes [begin, end) of the reading.
struct Mora {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Mora&) const = default;
};

// The morae a reading is sung in, one tap each: every character is a mora, except that a small
// kana (ぁぃぅぇぉゃゅょゎ, their katakana forms, ヵヶ) joins the one before it. ん, っ and ー are
// morae of their own; spaces are none. The reading holds no tags (they are taken out when the
// ruby line is read).
std::vector<Mora> morae(std::string_view reading, Encoding encoding);

} // namespace permina::core
