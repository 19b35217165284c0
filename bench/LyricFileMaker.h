#pragma once

#include <QString>

#include <cstddef>
#include <string>

namespace permina::bench {

// Lyric file bytes: Shift-JIS text in CR LF lines of about 40 bytes, three lines in four
// beginning with the empty tag "[]", or with a filled tag "[01:23:45]" when `tagsFilled`.
// The same rows every time.
std::string makeLyricBytes(std::size_t rows, bool tagsFilled);

// Writes the bytes to a file; false when that fails.
bool writeFile(const QString& path, const std::string& bytes);

inline constexpr std::size_t kBenchRows = 1000000;

} // namespace permina::bench
