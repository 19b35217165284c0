#pragma once

#include "Encoding.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace permina::core {

// Characters of a row as readings see them. Rows stay bytes; these look at one character at a
// time, in the row's own encoding.

// The length of the character at `at`, never past the text's end.
std::size_t characterLength(std::string_view text, std::size_t at, Encoding encoding);

// The code point of one character. Shift-JIS is read only as far as readings need: ASCII, kana,
// the prolonged sound mark and the full-width marks that ruby notations and lyrics use; any
// other character (a kanji) gives kOtherCharacter. A broken UTF-8 character gives a value that
// is no kana.
inline constexpr char32_t kOtherCharacter = 0xFFFF;
char32_t codePoint(std::string_view character, Encoding encoding);

// A kanji (々 and 〆 with them), in either encoding: the characters a reading stands over.
bool isKanji(std::string_view character, Encoding encoding);

// Hiragana and katakana (small ones included) and the prolonged sound mark ー.
bool isKana(char32_t c);
// ぁぃぅぇぉゃゅょゎ, their katakana forms, ヵヶ: they join the kana before them.
bool isSmallKana(char32_t c);
// The hiragana of a katakana (ヴ gives ゔ); any other character is given back.
char32_t hiragana(char32_t c);

// UTF-8, one code point at a time.
std::u32string decodeUtf8(std::string_view text);
void appendUtf8(std::string& out, char32_t c);
// A UTF-8 text with its katakana turned into hiragana.
std::string toHiragana(std::string_view utf8);

} // namespace permina::core
