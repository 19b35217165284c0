#pragma once

#include <cstddef>
#include <string_view>

namespace permina::core {

// Whether lyric bytes should be shown as UTF-8 rather than as Shift-JIS (code page 932): the
// start of the data is well-formed UTF-8 and holds at least one non-ASCII character. Only the
// first `window` bytes are looked at, so a huge file costs nothing extra to load; a character
// cut by that window is allowed. This decides the display only; the bytes are never changed.
bool looksLikeUtf8(std::string_view bytes, std::size_t window = std::size_t{64} * 1024);

} // namespace permina::core
