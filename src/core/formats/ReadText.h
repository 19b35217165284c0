#pragma once

// What the readers of the formats share: text of a file as a row of the sheet holds it.

#include <string>
#include <string_view>

namespace permina::core::formats {

// Text of a lyric as a row holds it: control bytes other than tab left out (no reader shows
// them), and a "[" or "<" that would begin a tag of the row (a word tag "<00:01.00>" too), or the
// empty tag, kept text by a word joiner (U+2060, drawn as nothing) after it. A row has no other
// escape: without it, a subtitle that reads "[00:01.00]" would become a time.
void appendLyricText(std::string& out, std::string_view text);

} // namespace permina::core::formats
