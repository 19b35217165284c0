#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

// How a dictionary's reading of a written word becomes ruby: the kana the written form shares
// with its reading are no ruby, so they are peeled off both ends (抱きしめた/だきしめた gives
// 抱 = だ, 夕焼け/ゆうやけ gives 夕焼 = ゆうや); kana inside split it per run of kanji when the
// reading splits only one way (取り戻/とりもど gives 取 = と and 戻 = もど); a reading that
// cannot be split stays on the whole run (明日 = あした). All text is UTF-8; katakana readings
// come back as hiragana.

// A reading over the bytes [begin, end) of the written text.
struct SuggestedReading {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string reading;
    bool operator==(const SuggestedReading&) const = default;
};

// The readings of one written word. None for a word without kanji (kana, symbols, Latin
// letters), or a reading that does not fit it (its kana are not in the reading where the written
// form has them).
std::vector<SuggestedReading> splitReading(std::string_view written, std::string_view reading);

// A word of a text as a dictionary gives it: its bytes in the text and its reading (empty when
// the dictionary knows none).
struct ReadWord {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string reading;
};

// The readings of a whole text, word by word, on the text's bytes.
std::vector<SuggestedReading> splitReadings(std::string_view text, std::span<const ReadWord> words);

} // namespace permina::core
