#include "TextGuess.h"

#include "Sheet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace permina::core {

namespace {

// The length of the well-formed UTF-8 character at `at` (1 for ASCII); 0 when the bytes there
// are no character, or one cut by the end of the data.
std::size_t characterAt(std::string_view data, std::size_t at) {
    const auto lead = static_cast<unsigned char>(data[at]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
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
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= data.size()) {
            return 0;
        }
        const auto next = static_cast<unsigned char>(data[at + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// How many bytes from `at` on are ASCII, looked at a word at a time: lyrics are mostly time tags
// and brackets between their characters.
std::size_t asciiRun(std::string_view data, std::size_t at) {
    std::size_t i = at;
    constexpr std::uint64_t kHighBits = 0x8080808080808080U;
    while (i + sizeof(std::uint64_t) <= data.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, data.data() + i, sizeof word);
        if ((word & kHighBits) != 0) {
            break;
        }
        i += sizeof word;
    }
    while (i < data.size() && static_cast<unsigned char>(data[i]) < 0x80) {
        ++i;
    }
    return i - at;
}

} // namespace

bool looksLikeUtf8(std::string_view bytes, std::size_t window) {
    return lookAtText(bytes, window).utf8;
}

TextLook lookAtText(std::string_view bytes, std::size_t window) {
    const bool cut = bytes.size() > window;
    const std::string_view data = bytes.substr(0, window);
    std::size_t characters = 0; // past ASCII
    std::size_t invalid = 0;    // stretches of bytes that are no character
    bool inInvalid = false;
    std::size_t i = 0;
    while (i < data.size()) {
        if (const std::size_t ascii = asciiRun(data, i); ascii > 0) {
            inInvalid = false;
            i += ascii;
            continue;
        }
        const std::size_t length = characterAt(data, i);
        if (length == 0) {
            // A character cut by the window is fine, one cut by the file is not.
            if (cut && data.size() - i < 4 && static_cast<unsigned char>(data[i]) >= 0xC2 &&
                std::all_of(
                    data.begin() + static_cast<std::ptrdiff_t>(i) + 1, data.end(),
                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; })) {
                ++characters;
                break;
            }
            invalid += inInvalid ? 0 : 1;
            inInvalid = true;
            ++i;
            continue;
        }
        inInvalid = false;
        characters += length > 1 ? 1 : 0;
        i += length;
    }
    return {.utf8 = characters > 0 && invalid * kKeptPerInvalid <= characters,
            .allWellFormed = !cut && invalid == 0};
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t ascii = asciiRun(bytes, i); ascii > 0) {
            i += ascii;
            continue;
        }
        const std::size_t length = characterAt(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::size_t rowsNotUtf8(const Sheet& sheet) {
    std::size_t rows = 0;
    for (std::size_t i = 0; i < sheet.count(); ++i) {
        if (!isValidUtf8(sheet.row(i))) {
            ++rows;
        }
    }
    return rows;
}

std::size_t shownLength(std::string_view row, Encoding encoding, std::size_t limit) {
    if (row.size() <= limit) {
        return row.size();
    }
    if (encoding == Encoding::Utf8) {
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
