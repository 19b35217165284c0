/*
 * Decides by the last byte of a message alone whether to add a full stop.
 */
#include "FailureText.h"

namespace permina::core {

std::string failureDisplayText(std::string_view message) {
    std::string text(message);
    // Compared unsigned, since a signed char would put bytes from 0x80 up below ".".
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
        text.push_back('.');
    }
    return text;
}

} // namespace permina::core
