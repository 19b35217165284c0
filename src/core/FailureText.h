#pragma once

#include <string>
#include <string_view>

namespace permina::core {

// The text shown for a failure: its message, with "." appended when the message is not empty and
// its last character sorts after "." (a letter, a digit, "/", ":", any non-ASCII character).
// Works on UTF-8, where every byte of a multi-byte character is >= 0x80, so comparing the last
// byte gives the same answer as comparing the whole last character.
std::string failureDisplayText(std::string_view message);

} // namespace permina::core
