#pragma once

#include <string_view>

namespace permina::core {

// The extension of a path: from its last "." to the end, where that "." must come after the
// last folder delimiter; empty when there is no such ".". Works on UTF-8, where no byte of a
// multi-byte character can be taken for "." or a delimiter.
std::string_view extensionOf(std::string_view path);

// True when the character may separate folders in a path on this system.
constexpr bool isPathDelimiter(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

} // namespace permina::core
