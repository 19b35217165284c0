/*
 * Scans back from the end and stops at the first dot or delimiter, so "a.b/c" has no extension.
 */
#include "PathText.h"

namespace permina::core {

std::string_view extensionOf(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        const char c = path[i - 1];
        if (c == '.') {
            return path.substr(i - 1);
        }
        if (isPathDelimiter(c)) {
            break;
        }
    }
    return {};
}

} // namespace permina::core
