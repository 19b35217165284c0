#include "SungUnits.h"

#include "EmptyTag.h"
#include "TagEdit.h"

#include <array>
#include <cstdint>

namespace permina::core {

namespace {

// What a character is to the units.
enum class Kind {
    own,    // a unit of its own
    joins,  // a small kana: part of the unit before it
    word,   // Latin letter, digit or apostrophe: runs of them are one unit
    between // space, tab, punctuation: no unit
};

// The length of the character at `at`, never past the row's end.
std::size_t characterLength(std::string_view row, std::size_t at, bool utf8) {
    const auto lead = static_cast<unsigned char>(row[at]);
    std::size_t length = 1;
    if (utf8) {
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    } else if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) {
        length = 2;
    }
    return std::min(length, row.size() - at);
}

// The code point of a UTF-8 character (a broken one gives something that is no kana).
char32_t codePoint(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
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
        return byte(0);
    }
}

// The code point of a Shift-JIS character, for the characters the rules name: kana, the
// prolonged sound mark and the full-width punctuation. Others give 0xFFFF (a character of its
// own).
char32_t codePointOfShiftJis(std::string_view character) {
    if (character.size() == 1) {
        const auto byte = static_cast<unsigned char>(character[0]);
        return byte < 0x80 ? char32_t{byte} : char32_t{0xFFFF}; // 0xA1-0xDF: half-width katakana
    }
    const auto lead = static_cast<unsigned char>(character[0]);
    const auto trail = static_cast<unsigned char>(character[1]);
    if (lead == 0x82 && trail >= 0x9F && trail <= 0xF1) {
        return char32_t{0x3041} + (trail - 0x9Fu); // hiragana
    }
    if (lead == 0x83 && trail >= 0x40 && trail <= 0x7E) {
        return char32_t{0x30A1} + (trail - 0x40u); // katakana up to ミ
    }
    if (lead == 0x83 && trail >= 0x80 && trail <= 0x96) {
        return char32_t{0x30E0} + (trail - 0x80u); // katakana from ム
    }
    static constexpr std::array<std::pair<std::uint8_t, char32_t>, 17> kPunctuation = {{
        {0x40, 0x3000}, // ideographic space
        {0x41, 0x3001}, // 、
        {0x42, 0x3002}, // 。
        {0x43, 0xFF0C}, // ，
        {0x44, 0xFF0E}, // ．
        {0x45, 0x30FB}, // ・
        {0x48, 0xFF1F}, // ？
        {0x49, 0xFF01}, // ！
        {0x5B, 0x30FC}, // ー
        {0x60, 0x301C}, // 〜
        {0x63, 0x2026}, // …
        {0x69, 0xFF08}, // （
        {0x6A, 0xFF09}, // ）
        {0x75, 0x300C}, // 「
        {0x76, 0x300D}, // 」
        {0x77, 0x300E}, // 『
        {0x78, 0x300F}, // 』
    }};
    if (lead == 0x81) {
        for (const auto& [code, point] : kPunctuation) {
            if (trail == code) {
                return point;
            }
        }
    }
    return 0xFFFF;
}

Kind kindOf(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'') {
        return Kind::word;
    }
    if (c < 0x80) {
        return Kind::between; // ASCII punctuation, spaces, tabs
    }
    switch (c) {
    case 0x3041:
    case 0x3043:
    case 0x3045:
    case 0x3047:
    case 0x3049: // ぁぃぅぇぉ
    case 0x3083:
    case 0x3085:
    case 0x3087:
    case 0x308E: // ゃゅょゎ
    case 0x30A1:
    case 0x30A3:
    case 0x30A5:
    case 0x30A7:
    case 0x30A9: // ァィゥェォ
    case 0x30E3:
    case 0x30E5:
    case 0x30E7:
    case 0x30EE: // ャュョヮ
    case 0x30F5:
    case 0x30F6: // ヵヶ
        return Kind::joins;
    case 0x3000:
    case 0x3001:
    case 0x3002:
    case 0xFF0C:
    case 0xFF0E:
    case 0x30FB:
    case 0xFF01:
    case 0xFF1F:
    case 0x300C:
    case 0x300D:
    case 0x300E:
    case 0x300F:
    case 0xFF08:
    case 0xFF09:
    case 0x2026:
    case 0x301C:
    case 0xFF5E:
        return Kind::between;
    default:
        return Kind::own;
    }
}

} // namespace

std::vector<SungUnit> sungUnits(std::string_view row, Encoding encoding, std::size_t index) {
    const bool utf8 = encoding == Encoding::Utf8;
    std::size_t at = textStart(row, index);
    if (const auto tag = leadingTag(row, index)) {
        at = tag->offset + tag->length;
    } else if (row.substr(at).starts_with(kEmptyTag)) {
        at += kEmptyTag.size();
    }
    std::vector<SungUnit> units;
    bool inWord = false;  // the last unit is a word that a word character goes on
    bool canJoin = false; // a small kana here joins the last unit
    while (at < row.size()) {
        if (row[at] == '[') {
            if (const auto tag = leadingTag(row.substr(at), 1)) {
                at += tag->length;
                inWord = canJoin = false;
                continue;
            }
        }
        const std::size_t length = characterLength(row, at, utf8);
        const std::string_view character = row.substr(at, length);
        const Kind kind = kindOf(utf8 ? codePoint(character) : codePointOfShiftJis(character));
        if (kind == Kind::between) {
            inWord = canJoin = false;
        } else if ((kind == Kind::word && inWord) || (kind == Kind::joins && canJoin)) {
            units.back().end = at + length;
        } else {
            units.push_back({at, at + length});
            inWord = kind == Kind::word;
            canJoin = kind != Kind::word;
        }
        at += length;
    }
    return units;
}

} // namespace permina::core
