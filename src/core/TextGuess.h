#pragma once

#include "Encoding.h"

#include <cstddef>
#include <string_view>

namespace permina::core {

// Whether lyric bytes should be shown as UTF-8 rather than as Shift-JIS (code page 932): the
// start of the data holds non-ASCII characters of UTF-8, and at most one stretch of bytes that
// are not UTF-8 for every kKeptPerInvalid of them (a file damaged in a few places is still
// UTF-8; Shift-JIS text is hardly ever valid UTF-8 at all). Only the first `window` bytes are
// looked at, so a huge file costs nothing extra to load; a character cut by that window is
// allowed. This decides the display only; the bytes are never changed.
bool looksLikeUtf8(std::string_view bytes, std::size_t window = std::size_t{64} * 1024);
inline constexpr std::size_t kKeptPerInvalid = 4;

// The guess above, and what its one look over the bytes saw on the way: whether the look took
// in every byte (the data fits in the window) and found each well-formed UTF-8. A load keeps
// that, so that its rows need no second look to be known as text.
struct TextLook {
    bool utf8 = false;
    bool allWellFormed = false;
};
TextLook lookAtText(std::string_view bytes, std::size_t window = std::size_t{64} * 1024);

// Whether the bytes are all well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// How many rows of the sheet hold bytes that are not UTF-8 (shown as replacement characters).
class Sheet;
std::size_t rowsNotUtf8(const Sheet& sheet);

// The mark some editors put at the start of a UTF-8 file. It is kept with the bytes and not shown.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// How many bytes at the start of a row to decode for showing: the whole row when it is at most
// `limit` bytes, else the longest start within `limit` bytes that cuts no character in two,
// read as UTF-8 or as Shift-JIS (code page 932).
std::size_t shownLength(std::string_view row, Encoding encoding, std::size_t limit);

} // namespace permina::core
