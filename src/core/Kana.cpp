/*
 * Cuts bytes into characters, in UTF-8 or code page 932, and sorts them into kanji and kana.
 * characterLength gives the step to the next character and codePoint turns its bytes into a
 * Unicode value, so the kana tests need only one set of ranges. In code page 932 only ASCII,
 * full-width kana and a short list of marks get a value; the rest become kOtherCharacter, which is
 * why isKanji judges that encoding by its bytes. Folding katakana to hiragana works on UTF-8 text
 * alone.
 */
#include "Kana.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace permina::core {

namespace {

// The first byte of a two-byte character. The gap between the two ranges belongs to single bytes,
// half-width katakana among them.
bool isShiftJisLead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

char32_t utf8CodePoint(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
    // The number of bytes picks the form, so the character must already be cut to its length. 0xE3
    // 0x81 0x82 gives 0x3000 + 0x40 + 0x02 = 0x3042, あ.
    switch (character.size()) {
    case 2:
        return static_cast<char32_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    case 3:
        return static_cast<char32_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) |
                                     (byte(2) & 0x3F));
    case 4:
        return static_cast<char32_t>(((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                                     ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F));
    default:
        return byte(0) < 0x80 ? char32_t{byte(0)} : kOtherCharacter;
    }
}

// Full-width marks of code page 932 whose lead byte is 0x81.
constexpr std::array<std::pair<std::uint8_t, char32_t>, 24> kShiftJisMarks = {{
    {0x40, 0x3000}, // ideographic space
    {0x41, 0x3001}, // 、
    {0x42, 0x3002}, // 。
    {0x43, 0xFF0C}, // ，
    {0x44, 0xFF0E}, // ．
    {0x45, 0x30FB}, // ・
    {0x48, 0xFF1F}, // ？
    {0x49, 0xFF01}, // ！
    {0x52, 0x30FD}, // ヽ
    {0x53, 0x30FE}, // ヾ
    {0x54, 0x309D}, // ゝ
    {0x55, 0x309E}, // ゞ
    {0x5B, 0x30FC}, // ー
    {0x60, 0x301C}, // 〜
    {0x62, 0xFF5C}, // ｜
    {0x63, 0x2026}, // …
    {0x69, 0xFF08}, // （
    {0x6A, 0xFF09}, // ）
    {0x73, 0x300A}, // 《
    {0x74, 0x300B}, // 》
    {0x75, 0x300C}, // 「
    {0x76, 0x300D}, // 」
    {0x77, 0x300E}, // 『
    {0x78, 0x300F}, // 』
}};

char32_t shiftJisCodePoint(std::string_view character) {
    if (character.size() == 1) {
        const auto byte = static_cast<unsigned char>(character[0]);
        return byte < 0x80 ? char32_t{byte} : kOtherCharacter; // 0xA1-0xDF: half-width katakana
    }
    if (character.size() != 2) {
        return kOtherCharacter;
    }
    const auto lead = static_cast<unsigned char>(character[0]);
    const auto trail = static_cast<unsigned char>(character[1]);
    // 0x82 0xA0 lies one past the start and gives 0x3042, あ; the last trail byte, 0xF1, gives
    // 0x3093, ん.
    if (lead == 0x82 && trail >= 0x9F && trail <= 0xF1) {
        return char32_t{0x3041} + (trail - 0x9Fu); // hiragana
    }
    if (lead == 0x83 && trail >= 0x40 && trail <= 0x7E) {
        return char32_t{0x30A1} + (trail - 0x40u); // katakana up to ミ
    }
    // Trail byte 0x7F is not used in this encoding, so the katakana break there: 0x7E gives 0x30DF
    // and 0x80 goes on with 0x30E0. One subtraction for both ranges would put the letters from ム
    // on one too high.
    if (lead == 0x83 && trail >= 0x80 && trail <= 0x96) {
        return char32_t{0x30E0} + (trail - 0x80u); // katakana from ム
    }
    if (lead == 0x81) {
        const auto* mark = std::find_if(kShiftJisMarks.begin(), kShiftJisMarks.end(),
                                        [&](const auto& entry) { return entry.first == trail; });
        if (mark != kShiftJisMarks.end()) {
            return mark->second;
        }
    }
    return kOtherCharacter;
}

} // namespace

// `at` must lie inside the text. The length is cut to the bytes that are left, so a character
// broken off at the end gives a shorter one, but never 0: loops that step by it always end. In
// UTF-8 a stray continuation byte counts as a character of its own.
std::size_t characterLength(std::string_view text, std::size_t at, Encoding encoding) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    if (encoding == Encoding::Utf8) {
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    } else if (isShiftJisLead(lead)) {
        length = 2;
    }
    return std::min(length, text.size() - at);
}

char32_t codePoint(std::string_view character, Encoding encoding) {
    if (character.empty()) {
        return kOtherCharacter;
    }
    return encoding == Encoding::Utf8 ? utf8CodePoint(character) : shiftJisCodePoint(character);
}

// 々 and 〆 count as kanji in both encodings, so a word such as 人々 forms one run under a reading.
bool isKanji(std::string_view character, Encoding encoding) {
    if (encoding == Encoding::Utf8) {
        const char32_t c = codePoint(character, encoding);
        return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
               (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3005 ||
               c == 0x3006;
    }
    if (character.size() != 2) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(character[0]);
    const auto trail = static_cast<unsigned char>(character[1]);
    if (lead == 0x81) {
        return trail == 0x58 || trail == 0x59; // 々 〆
    }
    // Level one from 0x889F, level two, and the NEC and IBM extensions.
    return (lead == 0x88 && trail >= 0x9F) || (lead >= 0x89 && lead <= 0x9F) ||
           (lead >= 0xE0 && lead <= 0xEA) || lead == 0xED || lead == 0xEE ||
           (lead >= 0xFA && lead <= 0xFC);
}

// The long mark ー counts, so a reading such as らーめん passes. The middle dot, 0x30FB, falls between
// the katakana range and ー and does not count, nor do the iteration marks ゝ and ヽ.
bool isKana(char32_t c) {
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC;
}

// っ and ッ give false: in Japanese they last a beat of their own, while ゃ or ぁ joins the kana
// before it.
bool isSmallKana(char32_t c) {
    switch (c) {
    case 0x3041: // ぁ
    case 0x3043: // ぃ
    case 0x3045: // ぅ
    case 0x3047: // ぇ
    case 0x3049: // ぉ
    case 0x3083: // ゃ
    case 0x3085: // ゅ
    case 0x3087: // ょ
    case 0x308E: // ゎ
    case 0x30A1: // ァ
    case 0x30A3: // ィ
    case 0x30A5: // ゥ
    case 0x30A7: // ェ
    case 0x30A9: // ォ
    case 0x30E3: // ャ
    case 0x30E5: // ュ
    case 0x30E7: // ョ
    case 0x30EE: // ヮ
    case 0x30F5: // ヵ
    case 0x30F6: // ヶ
        return true;
    default:
        return false;
    }
}

// Katakana lie 0x60 above their hiragana: ア, 0x30A2, becomes 0x3042, あ. The range ends at ヶ,
// 0x30F6, so ー and the letters from ヷ on come back unchanged.
char32_t hiragana(char32_t c) {
    return c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c;
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string points;
    // Each character takes at least one byte, so the byte count is room enough.
    points.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at, Encoding::Utf8);
        points.push_back(utf8CodePoint(text.substr(at, length)));
        at += length;
    }
    return points;
}

// The size of the value picks the form: 0x3042 is below 0x10000 and takes three bytes, 0xE0 | 3,
// 0x80 | 1 and 0x80 | 2, which are 0xE3 0x81 0x82.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string toHiragana(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = characterLength(utf8, at, Encoding::Utf8);
        const std::string_view character = utf8.substr(at, length);
        const char32_t c = utf8CodePoint(character);
        // Only a character that the folding changes is encoded anew.
        if (c != hiragana(c)) {
            appendUtf8(out, hiragana(c));
        } else {
            out += character; // bytes kept, a broken character too
        }
        at += length;
    }
    return out;
}

} // namespace permina::core
