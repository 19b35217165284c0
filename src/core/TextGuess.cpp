#include "TextGuess.h"

namespace permina::core {

bool looksLikeUtf8(std::string_view bytes, std::size_t window) {
    const bool cut = bytes.size() > window;
    const std::string_view data = bytes.substr(0, window);
    bool nonAscii = false;
    std::size_t i = 0;
    while (i < data.size()) {
        const auto lead = static_cast<unsigned char>(data[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= data.size()) {
                return cut; // a character cut by the window is fine, one cut by the file is not
            }
            const auto next = static_cast<unsigned char>(data[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max) {
                return false;
            }
        }
        nonAscii = true;
        i += length;
    }
    return nonAscii;
}

std::size_t shownLength(std::string_view row, bool utf8, std::size_t limit) {
    if (row.size() <= limit) {
        return row.size();
    }
    if (utf8) {
        // Step back over the continuation bytes of a character that the limit would cut.
        std::size_t end = limit;
        for (int back = 0;
             back < 3 && end > 0 && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80; ++back) {
            --end;
        }
        return (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80 ? limit : end;
    }
    // Shift-JIS is read from the front: only there is it known which byte starts a character.
    std::size_t end = 0;
    while (end < limit) {
        const auto lead = static_cast<unsigned char>(row[end]);
        const std::size_t length =
            (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
        if (end + length > limit) {
            break;
        }
        end += length;
    }
    return end;
}

} // namespace permina::core
