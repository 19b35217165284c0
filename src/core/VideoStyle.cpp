/*
 * Turns a video style into lines of "key=value" text and reads such text back, and separately
 * checks whether a style name is acceptable. Both directions run on the one table built by keys():
 * the writer goes through it in order, and the reader looks up each line's key in it, so a key
 * entered there is both written and read. Reading starts from the style a fresh result holds and
 * changes a field only when its value passes that key's check. A bad line adds a numbered problem
 * and reading goes on.
 */
#include "VideoStyle.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <string>

namespace permina::core {

namespace {

// Returns a view into the caller's text, so it lives only as long as that text. Dropping '\r' as
// well lets files with CRLF line ends read the same as those with LF; text of blanks alone comes
// back empty.
std::string_view trimmedValue(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Two digits come out even for small values, which colourIn needs because it reads fixed pairs: 10
// gives "0A", 175 gives "AF".
void appendHex(std::string& out, std::uint8_t value) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    out.push_back(kDigits[value >> 4]);
    out.push_back(kDigits[value & 15]);
}

std::string colourText(const VideoColour& colour) {
    std::string out = "#";
    appendHex(out, colour.red);
    appendHex(out, colour.green);
    appendHex(out, colour.blue);
    // Full opacity is left out because colourIn supplies 255 when the alpha pair is absent. Red
    // 255, green 128, blue 0 gives "#FF8000", and with alpha 128 "#FF800080".
    if (colour.alpha != 255) {
        appendHex(out, colour.alpha);
    }
    return out;
}

std::string numberText(double value) {
    // Whole numbers as such; others to a hundredth, enough for pixels.
    if (value == std::floor(value) && std::abs(value) < 1e9) {
        // The bound of 1e9 tested first keeps this cast well within the range of long long.
        return std::to_string(static_cast<long long>(value));
    }
    // std::to_string writes six decimals, so the zeros are stripped, then a point left bare: 2.346
    // becomes "2.350000", then "2.35"; 0.001 becomes "0.000000", then "0.", then "0".
    std::string text = std::to_string(std::round(value * 100) / 100);
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// Each key of the file: its name, how it is written, and how it is read (false: the value is not
// one the key takes; `why` says what it takes).
struct Key {
    // A view, like `takes`: it has to point at text that outlives the table, as the string
    // literals in keys() do.
    std::string_view name;
    std::function<std::string(const VideoStyle&)> write;
    std::function<bool(VideoStyle&, std::string_view)> read;
    std::string_view takes;
    // Whether the style has a value for the key to write (a key that may be left out).
    std::function<bool(const VideoStyle&)> present = {};
};

std::optional<double> numberIn(std::string_view text, double low, double high) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number, so "12px" is refused, as is empty text. from_chars also
    // accepts "inf" and "nan"; the finite test is needed for "nan", which would slip past both
    // range comparisons.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

std::optional<VideoColour> colourIn(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) {
        return std::nullopt;
    }
    if (text.front() != '#') {
        return std::nullopt;
    }
    // The alpha starts at 255 and stays so for the seven-character form: the loop then runs three
    // times, and a fourth time only for nine characters.
    std::uint8_t parts[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        const char* from = text.data() + 1 + i * 2;
        const auto [end, error] = std::from_chars(from, from + 2, parts[i], 16);
        // Both characters of the pair must be hex digits: "0x" parses as 0 but stops at the 'x',
        // so it is refused. Lower-case digits are accepted.
        if (error != std::errc() || end != from + 2) {
            return std::nullopt;
        }
    }
    return VideoColour{parts[0], parts[1], parts[2], parts[3]};
}

// The lambdas capture the member pointer and the limits by value, so the key can be used on
// whichever style it is given. Both limits are themselves allowed, and a refused value leaves the
// field as it was.
Key numberKey(std::string_view name, double VideoStyle::*field, double low, double high,
              std::string_view takes) {
    return {name, [field](const VideoStyle& s) { return numberText(s.*field); },
            [field, low, high](VideoStyle& s, std::string_view text) {
                const auto value = numberIn(text, low, high);
                if (value) {
                    s.*field = *value;
                }
                return value.has_value();
            },
            takes};
}

// A number that may be left out: then the one before the wipe holds after it too.
Key laterNumberKey(std::string_view name, std::optional<double> VideoStyle::*field,
                   std::string_view takes) {
    // The 0 stands in only if this is called on an unset field; writeVideoStyle asks `present`
    // first and skips the key. Writing "0" there would read back as a width that is set to 0, not
    // as one left out.
    return {name, [field](const VideoStyle& s) { return numberText((s.*field).value_or(0)); },
            [field](VideoStyle& s, std::string_view text) {
                const auto value = numberIn(text, 0, 40);
                if (value) {
                    s.*field = value;
                }
                return value.has_value();
            },
            takes, [field](const VideoStyle& s) { return (s.*field).has_value(); }};
}

Key timeKey(std::string_view name, std::int32_t VideoStyle::*field, std::string_view takes) {
    return {name, [field](const VideoStyle& s) { return std::to_string(s.*field); },
            [field](VideoStyle& s, std::string_view text) {
                std::int32_t value = 0;
                const auto [end, error] =
                    std::from_chars(text.data(), text.data() + text.size(), value);
                // A number too big for 32 bits comes back as an error, "1.5" stops at the point,
                // and "-5" parses but fails the range test.
                if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
                    value > 600000) {
                    return false;
                }
                s.*field = value;
                return true;
            },
            takes};
}

Key colourKey(std::string_view name, VideoColour VideoStyle::*field) {
    return {name, [field](const VideoStyle& s) { return colourText(s.*field); },
            [field](VideoStyle& s, std::string_view text) {
                const auto value = colourIn(text);
                if (value) {
                    s.*field = *value;
                }
                return value.has_value();
            },
            "#RRGGBB か #RRGGBBAA の色"};
}

// The order of entries is the order of lines in the written text. Names must differ, since the
// writer would put out both entries while the reader would use only the last.
const std::vector<Key>& keys() {
    // Built once; holds no state that changes.
    static const std::vector<Key> kKeys = {
        {"font", [](const VideoStyle& s) { return s.font; },
         [](VideoStyle& s, std::string_view text) {
             if (text.empty()) {
                 return false;
             }
             s.font = text;
             return true;
         },
         "フォント名"},
        {"bold", [](const VideoStyle& s) { return std::string(s.bold ? "yes" : "no"); },
         [](VideoStyle& s, std::string_view text) {
             if (text != "yes" && text != "no") {
                 return false;
             }
             s.bold = text == "yes";
             return true;
         },
         "yes か no"},
        numberKey("size", &VideoStyle::size, 4, 400, "4 から 400 までの数"),
        numberKey("reading.size", &VideoStyle::readingSize, 4, 400, "4 から 400 までの数"),
        numberKey("title.size", &VideoStyle::titleSize, 4, 400, "4 から 400 までの数"),
        colourKey("before.fill", &VideoStyle::beforeFill),
        colourKey("before.edge", &VideoStyle::beforeEdge),
        colourKey("after.fill", &VideoStyle::afterFill),
        colourKey("after.edge", &VideoStyle::afterEdge),
        numberKey("edge", &VideoStyle::edge, 0, 40, "0 から 40 までの数"),
        numberKey("shadow", &VideoStyle::shadow, 0, 40, "0 から 40 までの数"),
        colourKey("shadow.colour", &VideoStyle::shadowColour),
        laterNumberKey("after.edge-width", &VideoStyle::afterEdgeWidth, "0 から 40 までの数"),
        laterNumberKey("after.shadow", &VideoStyle::afterShadow, "0 から 40 までの数"),
        timeKey("lead-in", &VideoStyle::leadInMs, "0 から 600000 までのミリ秒"),
        timeKey("clear-after", &VideoStyle::clearAfterMs, "0 から 600000 までのミリ秒"),
        timeKey("linger", &VideoStyle::lingerMs, "0 から 600000 までのミリ秒"),
        timeKey("title", &VideoStyle::titleMs, "0 から 600000 までのミリ秒"),
        numberKey("margin", &VideoStyle::margin, 0, 900, "0 から 900 までの数"),
        numberKey("upper.baseline", &VideoStyle::upperBaseline, 0, 1080, "0 から 1080 までの数"),
        numberKey("lower.baseline", &VideoStyle::lowerBaseline, 0, 1080, "0 から 1080 までの数"),
        numberKey("reading.gap", &VideoStyle::readingGap, -100, 100, "-100 から 100 までの数"),
        numberKey("min-scale", &VideoStyle::minScale, 0.1, 1, "0.1 から 1 までの数"),
    };
    return kKeys;
}

} // namespace

std::string writeVideoStyle(const VideoStyle& style) {
    std::string out = "# カラオケ動画のスタイル (Permina)\n";
    for (const Key& key : keys()) {
        // `present` is empty for keys that are always written, and calling an empty std::function
        // throws, so it is tested before it is called.
        if (key.present && !key.present(style)) {
            continue;
        }
        out.append(key.name);
        out.push_back('=');
        out.append(key.write(style));
        out.push_back('\n');
    }
    return out;
}

VideoStyleRead readVideoStyle(std::string_view text) {
    VideoStyleRead result;
    // A UTF-8 byte order mark would otherwise become part of the first line, hiding its '#' or
    // spoiling its key.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::size_t lineNumber = 0;
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const std::size_t stop = text.find('\n');
        const std::string_view line = trimmedValue(text.substr(0, stop));
        // Without the npos case, stop + 1 would wrap to 0 and the last line would be read again
        // without end.
        text = stop == std::string_view::npos ? std::string_view() : text.substr(stop + 1);
        // A '#' opens a comment only at the start of a line, so colour values such as "#FF8000"
        // stay whole.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The split is at the first '=', so a value may contain more of them.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            result.problems.push_back({lineNumber, "「キー=値」の形ではありません"});
            continue;
        }
        const std::string_view name = trimmedValue(line.substr(0, equals));
        const std::string_view value = trimmedValue(line.substr(equals + 1));
        // Points into the static table, so it stays valid after the loop. When a key is repeated
        // in the text, the later readable value wins.
        const Key* found = nullptr;
        for (const Key& key : keys()) {
            if (key.name == name) {
                found = &key;
            }
        }
        if (found == nullptr) {
            result.problems.push_back(
                {lineNumber, "知らないキー「" + std::string(name) + "」は読み飛ばしました"});
        } else if (!found->read(result.style, value)) {
            result.problems.push_back({lineNumber, std::string(name) + " の値「" +
                                                       std::string(value) + "」が読めません（" +
                                                       std::string(found->takes) + "）"});
        }
    }
    return result;
}

// The limit counts bytes, not characters: in UTF-8, at three bytes each, 33 kana fit. Refusing a
// leading dot also rules out "." and "..", while "a.b" passes.
bool videoStyleNameUsable(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.' || trimmedValue(name) != name) {
        return false;
    }
    for (const char c : name) {
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would count as
        // below 0x20; the cast keeps Japanese names usable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

} // namespace permina::core
