/*
 * Works out which bytes of a written word get which part of its reading as ruby. Both texts are
 * decoded into characters and compared as hiragana, while each written character keeps its byte
 * range so that results point back into the original text. Matching kana are peeled off both ends,
 * the middle is cut into alternating runs, and a backtracking matcher looks for a single way to
 * share the reading among them. Without one, the whole middle keeps one reading. For a full text
 * this is done word by word, with the offsets moved to the text's own.
 */
#include "ReadingSplit.h"

#include "Kana.h"

#include <algorithm>
#include <optional>

namespace permina::core {

namespace {

// One character of the written form with its bytes [begin, end). Both flags may be false, as for a
// Latin letter, which then falls into a run to be read.
struct Character {
    std::size_t begin = 0;
    std::size_t end = 0;
    char32_t c = 0;
    bool kana = false;
    bool kanji = false;
};

std::vector<Character> characters(std::string_view text) {
    std::vector<Character> result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at, Encoding::Utf8);
        const std::string_view character = text.substr(at, length);
        const char32_t c = codePoint(character, Encoding::Utf8);
        // Only `c` is folded to hiragana, so that it compares equal to the folded reading; the
        // byte range stays that of the text as written.
        result.push_back(
            {at, at + length, hiragana(c), isKana(c), isKanji(character, Encoding::Utf8)});
        at += length;
    }
    return result;
}

// A run of the written form: kanji (anything but kana) to be read, or kana to be matched.
struct Run {
    std::size_t first = 0; // characters [first, last)
    std::size_t last = 0;
    bool kana = false;
};

// The places in the reading where each kanji run's reading ends, when the reading fits the runs
// in exactly one way.
class Matcher {
public:
    Matcher(const std::vector<Character>& written, const std::u32string& reading,
            const std::vector<Run>& runs)
        : written_(written), reading_(reading), runs_(runs), ends_(runs.size()) {}

    // Call it once per object, as count_ is not reset. found_ is the last complete fit, so it is
    // the answer only when the count is exactly 1.
    std::optional<std::vector<std::size_t>> unique() {
        match(0, 0);
        if (count_ != 1) {
            return std::nullopt;
        }
        return found_;
    }

private:
    void match(std::size_t run, std::size_t at) {
        // A second fit already makes the split ambiguous, so the search stops there instead of
        // trying the remaining ends.
        if (count_ > 1) {
            return;
        }
        if (run == runs_.size()) {
            if (at == reading_.size()) {
                ++count_;
                found_ = ends_;
            }
            return;
        }
        const Run& r = runs_[run];
        if (r.kana) {
            // Kana leave no choice: each must stand in the reading at this very place, or the end
            // chosen for the run before was wrong.
            std::size_t pos = at;
            for (std::size_t i = r.first; i < r.last; ++i, ++pos) {
                if (pos >= reading_.size() || reading_[pos] != written_[i].c) {
                    return;
                }
            }
            ends_[run] = pos;
            match(run + 1, pos);
            return;
        }
        // A kanji run reads as one kana at least.
        for (std::size_t end = at + 1; end <= reading_.size(); ++end) {
            // Later tries overwrite this entry, which is why a complete fit is copied to found_.
            // For 取り戻/とりもど, end 1 lets り match and gives ends 1, 2, 4; ends 2, 3 and 4 find no り
            // after them, so the fit is unique.
            ends_[run] = end;
            match(run + 1, end);
        }
    }

    // Held by reference: all three must outlive the matcher.
    const std::vector<Character>& written_;
    const std::u32string& reading_;
    const std::vector<Run>& runs_;
    std::vector<std::size_t> ends_;
    std::vector<std::size_t> found_;
    int count_ = 0;
};

std::string utf8Of(const std::u32string& text, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        appendUtf8(out, text[i]);
    }
    return out;
}

} // namespace

std::vector<SuggestedReading> splitReading(std::string_view written, std::string_view reading) {
    const std::vector<Character> chars = characters(written);
    // Positions in `read` count characters, while `begin` and `end` in `chars` count bytes.
    std::u32string read = decodeUtf8(toHiragana(reading));
    std::size_t first = 0;
    std::size_t last = chars.size();
    std::size_t readFirst = 0;
    std::size_t readLast = read.size();
    while (first < last && chars[first].kana && readFirst < readLast &&
           chars[first].c == read[readFirst]) {
        ++first;
        ++readFirst;
    }
    // Bounded by what the front loop left, so no character is peeled twice.
    while (last > first && chars[last - 1].kana && readLast > readFirst &&
           chars[last - 1].c == read[readLast - 1]) {
        --last;
        --readLast;
    }
    if (first == last || readFirst == readLast || chars[first].kana || chars[last - 1].kana) {
        return {}; // kana only, or a reading that does not fit
    }
    if (std::none_of(chars.begin() + static_cast<std::ptrdiff_t>(first),
                     chars.begin() + static_cast<std::ptrdiff_t>(last),
                     [](const Character& c) { return c.kanji; })) {
        return {}; // a symbol, a space, a word in Latin letters: no ruby over them
    }

    std::vector<Run> runs;
    for (std::size_t i = first; i < last; ++i) {
        if (runs.empty() || runs.back().kana != chars[i].kana) {
            runs.push_back({i, i + 1, chars[i].kana});
        } else {
            runs.back().last = i + 1;
        }
    }
    const std::u32string middle = read.substr(readFirst, readLast - readFirst);
    std::vector<SuggestedReading> result;
    // Both ends are not kana here, so a single run has no kana inside and nothing to split.
    if (runs.size() > 1) {
        if (const auto ends = Matcher(chars, middle, runs).unique()) {
            std::size_t from = 0;
            for (std::size_t run = 0; run < runs.size(); ++run) {
                if (!runs[run].kana) {
                    result.push_back({chars[runs[run].first].begin, chars[runs[run].last - 1].end,
                                      utf8Of(middle, from, (*ends)[run])});
                }
                // Moves past kana runs too, so their part of the reading goes into no ruby.
                from = (*ends)[run];
            }
            return result;
        }
    }
    // Also reached when kana inside fit in no way or in several: kanji, は, kanji read はははは splits
    // after one or after two characters, so the whole middle gets one reading.
    result.push_back({chars[first].begin, chars[last - 1].end, utf8Of(middle, 0, middle.size())});
    return result;
}

std::vector<SuggestedReading> splitReadings(std::string_view text,
                                            std::span<const ReadWord> words) {
    std::vector<SuggestedReading> result;
    for (const ReadWord& word : words) {
        // A range that is empty, reversed or past the text is skipped before the subtraction and
        // the substr below rely on it.
        if (word.reading.empty() || word.end > text.size() || word.begin >= word.end) {
            continue;
        }
        for (SuggestedReading& reading :
             splitReading(text.substr(word.begin, word.end - word.begin), word.reading)) {
            reading.begin += word.begin;
            reading.end += word.begin;
            result.push_back(std::move(reading));
        }
    }
    return result;
}

} // namespace permina::core
