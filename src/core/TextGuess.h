#pragma once

#include <cstddef>
#include <string_view>

namespace permina::core {

// Whether lyric bytes should be shown as UTF-8 rather than as Shift-JIS (code page 932): the
// start of the data is well-formed UTF-8 and holds at least one non-ASCII character. Only the
// first `window` bytes are looked at, so a huge file costs nothing extra to load; a character
// cut by that window is allowed. This decides the display only; the bytes are never changed.
bool looksLikeUtf8(std::string_view bytes, std::size_t window = std::size_t{64} * 1024);

// The mark some editors put at the start of a UTF-8 file. It is kept with the bytes and not shown.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// How many bytes at the start of a row to decode for showing: the whole row when it is at most
// `limit` bytes, else the longest start within `limit` bytes that cuts no character in two,
// read as UTF-8 or as Shift-JIS (code page 932).
std::size_t shownLength(std::string_view row, bool utf8, std::size_t limit);

} // namespace permina::core
