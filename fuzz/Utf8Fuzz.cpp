// The UTF-8 check and guess against a decoder written the other way round: it works out each code
// point and then rejects overlong forms, surrogates and values past U+10FFFF by their value. The
// guess takes well-formed UTF-8 past ASCII for UTF-8 and never plain ASCII; bytes that are not
// UTF-8 here and there are its own rule to weigh.

#include "FuzzCheck.h"
#include "core/TextGuess.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using permina::fuzz::check;

namespace {

enum class Reading { Ascii, Utf8, CutAtEnd, Invalid };

Reading decode(std::string_view bytes) {
    bool nonAscii = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        char32_t code = lead;
        if (lead >= 0xF0) {
            length = 4;
            code = lead & 0x07u;
        } else if (lead >= 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0x80) {
            return Reading::Invalid; // a continuation byte with no lead
        }
        if (lead >= 0xF8) {
            return Reading::Invalid;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= bytes.size()) {
                // Cut at the end: fine only if what is there could still become a character.
                const char32_t partial = code << (6 * (length - k));
                const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
                const char32_t most = partial | ((char32_t{1} << (6 * (length - k))) - 1);
                const bool surrogate = length == 3 && partial >= 0xD800 && partial <= 0xDFFF;
                return most >= least && partial <= 0x10FFFF && !surrogate ? Reading::CutAtEnd
                                                                          : Reading::Invalid;
            }
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80) {
                return Reading::Invalid;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        if (length > 1) {
            const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                return Reading::Invalid;
            }
            nonAscii = true;
        }
        i += length;
    }
    return nonAscii ? Reading::Utf8 : Reading::Ascii;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the window, the rest is the file.
    const std::size_t window = data[0] % 32;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Reading whole = decode(bytes);
    check(permina::core::isValidUtf8(bytes) == (whole == Reading::Utf8 || whole == Reading::Ascii),
          "well-formed UTF-8 is told from everything else");
    if (whole == Reading::Utf8 || whole == Reading::Ascii) {
        check(permina::core::looksLikeUtf8(bytes) == (whole == Reading::Utf8),
              "the whole file is UTF-8 with a character past ASCII");
    }

    // With a window smaller than the file, a character the window cuts is allowed.
    const Reading start = decode(bytes.substr(0, window));
    const bool cut = bytes.size() > window;
    const bool guess = permina::core::looksLikeUtf8(bytes, window);
    const permina::core::TextLook look = permina::core::lookAtText(bytes, window);
    check(look.utf8 == guess, "the look guesses as the guess does");
    check(look.allWellFormed == (!cut && (whole == Reading::Utf8 || whole == Reading::Ascii)),
          "a file is told text only when the look saw all of it and all is text");
    switch (start) {
    case Reading::Ascii:
        check(!guess, "plain ASCII is not taken for UTF-8");
        break;
    case Reading::Utf8:
        check(guess, "UTF-8 within the window is taken for it");
        break;
    case Reading::CutAtEnd:
        check(!cut || guess, "a character cut by the window counts");
        break;
    case Reading::Invalid:
        break;
    }
    return 0;
}
