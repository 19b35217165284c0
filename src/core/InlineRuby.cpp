/*
 * Takes readings written inside lyric rows out of them and turns them into ruby lines. A row is
 * first cut into pieces, each a character or a whole tag, so that the search for marks can pass
 * over tags. One walk over the pieces then copies them to the new row, leaving out the marks and
 * readings it recognises and noting which output bytes each reading stands over. The version for a
 * whole sheet does this row by row and merges the readings by parent, the first one met giving the
 * line.
 */
#include "InlineRuby.h"

#include "EmptyTag.h"
#include "Kana.h"
#include "TagEdit.h"

#include <algorithm>

namespace permina::core {

namespace {

constexpr char32_t kBar = 0xFF5C;         // ｜
constexpr char32_t kOpenReading = 0x300A; // 《
constexpr char32_t kCloseReading = 0x300B;
constexpr char32_t kOpenParenthesis = 0xFF08; // （
constexpr char32_t kCloseParenthesis = 0xFF09;

// A character of the row, or one of its tags.
struct Piece {
    // A view into the row, which must outlive the pieces.
    std::string_view bytes;
    char32_t c = 0;
    bool tag = false;
    bool kanji = false;
};

// Cuts the text without gaps, so the bytes of the pieces joined in order give it back. A character
// that could open a tag but does not begin one falls through and becomes an ordinary piece.
std::vector<Piece> pieces(std::string_view text, Encoding encoding) {
    std::vector<Piece> result;
    for (std::size_t at = 0; at < text.size();) {
        if (opensTag(text[at])) {
            if (const auto tag = innerTagAt(text.substr(at))) {
                result.push_back({text.substr(at, tag->length), 0, true, false});
                at += tag->length;
                continue;
            }
        }
        const std::string_view bytes = text.substr(at, characterLength(text, at, encoding));
        result.push_back({bytes, codePoint(bytes, encoding), false, isKanji(bytes, encoding)});
        at += bytes.size();
    }
    return result;
}

// The characters of pieces [from, to), without the tags.
std::string textOf(const std::vector<Piece>& all, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        if (!all[i].tag) {
            text += all[i].bytes;
        }
    }
    return text;
}

// The first piece at or after `from` that is `close`, before any piece that is `stop`.
std::optional<std::size_t> closing(const std::vector<Piece>& all, std::size_t from, char32_t close,
                                   char32_t stop = 0, char32_t otherClose = 0) {
    for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i].tag) {
            continue;
        }
        if (all[i].c == close || (otherClose != 0 && all[i].c == otherClose)) {
            return i;
        }
        // With the bar as `stop`, the search from the first bar of ｜a｜b《c》 ends at the second, so
        // the first stays as text and only b becomes the parent.
        if (stop != 0 && all[i].c == stop) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// False when the range holds no characters, so empty parentheses stay in the row.
bool allKana(const std::vector<Piece>& all, std::size_t from, std::size_t to) {
    bool any = false;
    for (std::size_t i = from; i < to; ++i) {
        if (!all[i].tag) {
            if (!isKana(all[i].c)) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

} // namespace

ConvertedRow convertInlineRuby(std::string_view row, Encoding encoding, std::size_t index) {
    const std::size_t start = textStart(row, index);
    if (row.substr(start).starts_with('@')) {
        return {std::string(row), {}};
    }
    const std::vector<Piece> all = pieces(row.substr(start), encoding);
    ConvertedRow converted;
    converted.row = std::string(row.substr(0, start));
    std::string& out = converted.row;
    // The run of kanji just written, which a reading in brackets after it stands over.
    constexpr std::size_t kNoRun = std::string::npos;
    // The start of the run is kept twice: as a byte offset in `out` for the span of the reading,
    // and as a piece index in `all` for the parent's text.
    std::size_t runBegin = kNoRun;
    std::size_t runPiece = 0;

    for (std::size_t i = 0; i < all.size();) {
        const Piece& piece = all[i];
        if (!piece.tag && (piece.c == kBar || piece.c == '|')) {
            const auto open = closing(all, i + 1, kOpenReading, kBar);
            const auto close = open ? closing(all, *open + 1, kCloseReading) : std::nullopt;
            std::string parent = open ? textOf(all, i + 1, *open) : std::string();
            std::string reading = close ? textOf(all, *open + 1, *close) : std::string();
            // An unclosed mark, an empty parent or an empty reading leaves the bar as ordinary
            // text, and the walk goes on with the next piece.
            if (close && !parent.empty() && !reading.empty()) {
                const std::size_t begin = out.size();
                // Tags within the parent stay in the row, so the span can cover more bytes than
                // the parent's text has.
                for (std::size_t p = i + 1; p < *open; ++p) {
                    out += all[p].bytes;
                }
                converted.readings.push_back(
                    {begin, out.size(), std::move(parent), std::move(reading)});
                i = *close + 1;
                runBegin = kNoRun;
                continue;
            }
        } else if (!piece.tag && runBegin != kNoRun &&
                   (piece.c == kOpenReading || piece.c == '(' || piece.c == kOpenParenthesis)) {
            // 《》 takes any reading that is not empty, while parentheses need kana throughout, so
            // 君(Yeah) stays as written. Either closing parenthesis will do, whichever kind opened.
            const bool brackets = piece.c == kOpenReading;
            const auto close = brackets ? closing(all, i + 1, kCloseReading)
                                        : closing(all, i + 1, ')', 0, kCloseParenthesis);
            if (close &&
                (brackets ? !textOf(all, i + 1, *close).empty() : allKana(all, i + 1, *close))) {
                // For 漢字(かんじ) opening a UTF-8 row, the run begins at byte 0 and `out` holds 6
                // bytes: the span is 0 to 6, the parent 漢字 and the reading かんじ.
                converted.readings.push_back(
                    {runBegin, out.size(), textOf(all, runPiece, i), textOf(all, i + 1, *close)});
                i = *close + 1;
                // The run is used up: a second bracket right after the first finds no parent and
                // is copied as text.
                runBegin = kNoRun;
                continue;
            }
        }
        if (piece.kanji) {
            if (runBegin == kNoRun) {
                runBegin = out.size();
                runPiece = i;
            }
        } else {
            runBegin = kNoRun;
        }
        out += piece.bytes;
        ++i;
    }
    if (converted.readings.empty()) {
        converted.row = std::string(row); // untouched, byte for byte
    }
    return converted;
}

ConvertedSheet convertInlineRuby(std::span<const std::string_view> rows, Encoding encoding) {
    ConvertedSheet sheet;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // The index lets a byte-order mark be recognised on the first row.
        ConvertedRow converted = convertInlineRuby(rows[index], encoding, index);
        if (converted.readings.empty()) {
            continue;
        }
        for (InlineReading& reading : converted.readings) {
            const auto known =
                std::find_if(sheet.lines.begin(), sheet.lines.end(),
                             [&](const RubyLine& line) { return line.parent == reading.parent; });
            if (known == sheet.lines.end()) {
                sheet.lines.push_back({reading.parent, reading.reading, {}, {}, {}});
            } else if (known->reading != reading.reading) {
                // When 明日 is first read あす and later あした, the line keeps あす and あした goes here. A
                // repeat of the known reading adds nothing, though its row is still listed as
                // changed.
                sheet.conflicts.push_back(std::move(reading));
            }
        }
        sheet.changedRows.emplace_back(index, std::move(converted.row));
    }
    return sheet;
}

} // namespace permina::core
