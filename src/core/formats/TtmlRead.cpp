// Reading TTML lyrics into rows of the sheet: a small reader of the XML that lyric TTML uses
// (elements, attributes, character data, entities, comments, CDATA), with no library behind it.
#include "Ttml.h"

#include "ReadText.h"
#include "Writing.h"
#include "core/Ruby.h"
#include "core/TagEdit.h"
#include "core/TextGuess.h"
#include "core/TimeTag.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace permina::core::formats {

namespace {

// Files of lyrics are small; a nesting deeper than this is no lyrics file but a trap.
constexpr std::size_t kDeepestNesting = 256;

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up count as name characters, so a UTF-8 name passes through whole without being
// decoded. There is no separate rule for the first character of a name.
bool isNameChar(char c) {
    return c == ':' || c == '_' || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
           (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The part of a name after its prefix: "tts:ruby" is "ruby". Prefixes are not looked up; lyric
// files use the usual ones.
std::string_view localName(std::string_view name) {
    // The cut is at the last colon. A name without one comes back whole, so "begin" and "x:begin"
    // are the same to the callers.
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The caller has to rule out surrogates and codes past 0x10FFFF first, as readCharacters does.
// U+3042 falls in the three-byte range: 0xE0 | 3, 0x80 | 1 and 0x80 | 2 give the bytes E3 81 82.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The name is a view into the file's bytes, which must outlive it. The value is a string of its
// own, because reading its entities can make it differ from the bytes in the file.
struct Attribute {
    std::string_view name;
    std::string value; // entities read
};

struct Element {
    std::string_view name;
    std::vector<Attribute> attributes;
    bool empty = false; // "<x/>"

    // Finds an attribute by its local name, whatever its prefix; the first match wins. The pointer
    // points into `attributes`, so for the reader's own element it holds just until the next start
    // tag is read.
    const std::string* attribute(std::string_view local) const {
        for (const Attribute& a : attributes) {
            if (localName(a.name) == local) {
                return &a.value;
            }
        }
        return nullptr;
    }
};

// The file's markup one piece at a time: a start tag, an end tag or character data. Malformed
// markup is refused on the line it stands on.
class XmlPieces {
public:
    enum class Kind { start, end, text, done };

    explicit XmlPieces(std::string_view file) : text_(file) {}

    // Moves to the next piece and fills the member that belongs to its kind; a later call may
    // overwrite it. Comments, declarations and processing instructions are passed over inside the
    // loop, so text with a comment in the middle arrives as two text pieces. An element written
    // "<x/>" gives a start with `element.empty` set and no end.
    Kind next() {
        while (at_ < text_.size()) {
            if (text_[at_] != '<') {
                readText();
                return Kind::text;
            }
            const std::string_view rest = text_.substr(at_);
            // The comment and CDATA tests must stand before the general "<!" one, which stops at
            // the first ">" and would cut either of them short at a ">" in its content.
            if (rest.starts_with("<!--")) {
                skipPast("-->", "a comment that does not end");
            } else if (rest.starts_with("<![CDATA[")) {
                // 9 is the length of "<![CDATA[" and 3 that of "]]>". For "<![CDATA[a&b]]>" at 0,
                // begin is 9 and at_ ends at 15, so 15 - 3 - 9 = 3 characters are taken: "a&b".
                // They go in as they stand, with no entities read.
                const std::size_t begin = at_ + 9;
                skipPast("]]>", "a CDATA section that does not end");
                text.assign(text_.substr(begin, at_ - 3 - begin));
                return Kind::text;
            } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
                skipPast(">", "markup that does not end");
            } else if (rest.starts_with("</")) {
                at_ += 2;
                name = readName();
                skipSpaces();
                expect('>');
                return Kind::end;
            } else {
                readStart();
                return Kind::start;
            }
        }
        return Kind::done;
    }

    // The line the reader has come to, counted from 1.
    std::size_t line() {
        // Counting goes on from where the last call stopped, so repeated calls do not scan the
        // file again. The "\r" of a "\r\n" pair is passed over and its "\n" counted, which makes
        // the pair one line break; a lone "\r" counts by itself.
        for (; counted_ < at_ && counted_ < text_.size(); ++counted_) {
            const char c = text_[counted_];
            if (c == '\n' ||
                (c == '\r' && (counted_ + 1 == text_.size() || text_[counted_ + 1] != '\n'))) {
                ++line_;
            }
        }
        return line_;
    }

    // Callers rely on this not returning: after a failed check they go straight on to use the
    // value that was checked.
    [[noreturn]] void fail(const std::string& why) { throw LyricReadError(line(), why); }

    Element element;       // after a start
    std::string_view name; // after an end
    std::string text;      // after text

private:
    // Searches from the start of the markup and leaves at_ just behind the closing mark. If there
    // is none, at_ has not moved yet, so the error names the line on which the markup begins.
    void skipPast(std::string_view end, const char* why) {
        const std::size_t found = text_.find(end, at_);
        if (found == std::string_view::npos) {
            fail(why);
        }
        at_ = found + end.size();
    }

    void skipSpaces() {
        while (at_ < text_.size() && isXmlSpace(text_[at_])) {
            ++at_;
        }
    }

    void expect(char c) {
        if (at_ >= text_.size() || text_[at_] != c) {
            fail(std::string("a tag that is not closed by \"") + c + "\"");
        }
        ++at_;
    }

    std::string_view readName() {
        const std::size_t begin = at_;
        while (at_ < text_.size() && isNameChar(text_[at_])) {
            ++at_;
        }
        if (at_ == begin) {
            fail("a tag without a name");
        }
        return text_.substr(begin, at_ - begin);
    }

    // Characters up to `stop` with entities and character references read.
    void readCharacters(std::string& out, std::size_t stop) {
        // Copies the run up to the next "&" in one go, then reads one entity, until at_ is exactly
        // `stop`. `stop` is the "<" or the closing quote, so an entity cannot reach past the text
        // or value it is in.
        while (at_ < stop) {
            const std::size_t found = text_.substr(at_, stop - at_).find('&');
            const std::size_t amp = found == std::string_view::npos ? stop : at_ + found;
            out.append(text_.substr(at_, amp - at_));
            at_ = amp;
            if (at_ == stop) {
                break;
            }
            // The ";" must come within 16 bytes of the "&", so that a stray "&" is reported rather
            // than paired with a semicolon far behind it. The index counts from the "&": for
            // "&amp;" it is 4, the name is the 3 characters before it, and at_ moves on by 5.
            const std::size_t semicolon =
                text_.substr(at_, std::min<std::size_t>(stop - at_, 16)).find(';');
            if (semicolon == std::string_view::npos) {
                fail("an \"&\" that begins no entity");
            }
            const std::string_view entity = text_.substr(at_ + 1, semicolon - 1);
            at_ += semicolon + 1;
            static constexpr std::pair<std::string_view, char> kNamed[] = {
                {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
            const auto* named = std::find_if(std::begin(kNamed), std::end(kNamed),
                                             [&](const auto& e) { return e.first == entity; });
            if (named != std::end(kNamed)) {
                out.push_back(named->second);
                continue;
            }
            // What is not one of the five names must be a number, "#12354" or "#x3042". For any
            // other name `number` is empty, so `valid` starts out false and the entity is refused
            // below.
            std::uint32_t code = 0;
            const bool hex = entity.starts_with("#x");
            const std::string_view number =
                entity.starts_with('#') ? entity.substr(hex ? 2 : 1) : std::string_view();
            bool valid = !number.empty();
            for (const char c : number) {
                // c | 0x20 turns "A" to "F" into lower case, so hex digits are taken in both
                // cases. Letters count as digits only after "#x".
                const int digit = c >= '0' && c <= '9' ? c - '0'
                                  : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f'
                                      ? (c | 0x20) - 'a' + 10
                                      : -1;
                // Testing the code before it is multiplied keeps it within 32 bits however many
                // digits follow: at most 0x10FFFF * 16 + 15 is reached before the next digit stops
                // the loop.
                if (digit < 0 || code > 0x10FFFF) {
                    valid = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            }
            // Zero, surrogate halves and codes past the end of Unicode are no characters that
            // could be written as UTF-8. This check is what lets appendUtf8 go without one.
            if (!valid || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                fail("an entity that is not XML's: &" + std::string(entity) + ";");
            }
            appendUtf8(out, code);
        }
    }

    void readText() {
        text.clear();
        // Without another "<", find gives npos, and the smaller of the two is the end of the file,
        // so trailing text is still read.
        const std::size_t stop = std::min(text_.find('<', at_), text_.size());
        readCharacters(text, stop);
    }

    // Starts on the "<". `element` is used again from tag to tag, so its attributes and its
    // `empty` flag must be reset here, or they would carry over from the tag before.
    void readStart() {
        ++at_;
        element.name = readName();
        element.attributes.clear();
        element.empty = false;
        for (;;) {
            // Remembers where the last name or value ended. If skipSpaces does not move on from
            // there and the tag does not end either, two attributes touch, as in a="1"b="2", and
            // the tag is refused.
            const std::size_t before = at_;
            skipSpaces();
            if (at_ >= text_.size()) {
                fail("a tag that does not end");
            }
            if (text_[at_] == '>') {
                ++at_;
                return;
            }
            if (text_.substr(at_).starts_with("/>")) {
                at_ += 2;
                element.empty = true;
                return;
            }
            if (at_ == before) {
                fail("attributes without a space between them");
            }
            Attribute attribute;
            attribute.name = readName();
            skipSpaces();
            expect('=');
            skipSpaces();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
                fail("an attribute value without quotes");
            }
            const char quote = text_[at_++];
            // The value ends at the same kind of quote that opened it, so the other kind may stand
            // inside. A "<" before the closing quote is refused: XML does not allow it there, and
            // it is the usual sign of a missing quote, where the search has run on into a later
            // tag.
            const std::size_t close = text_.find(quote, at_);
            if (close == std::string_view::npos ||
                text_.substr(at_, close - at_).find('<') != std::string_view::npos) {
                fail("an attribute value that does not end");
            }
            readCharacters(attribute.value, close);
            at_ = close + 1;
            element.attributes.push_back(std::move(attribute));
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t counted_ = 0;
    std::size_t line_ = 1;
};

// The rates frames and ticks are counted in, from the root's parameters.
struct TimeBase {
    std::int64_t frameRate = 30;
    std::int64_t tickRate = 1;
};

// Digits with an optional fraction, as a count of `unit`-ths: "12.5" at unit 1000 is 12500.
// Nothing for text that is no such number.
std::optional<std::int64_t> scaled(std::string_view text, std::int64_t unit, std::int64_t per = 1) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Nine digits at most keep the products below within 64 bits: 999999999 hours are about 3.6e15
    // milliseconds. A sign is no digit, so a result is never negative. Both "5." and ".5" are
    // refused.
    if (whole.empty() || whole.size() > 9 ||
        (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    const auto allDigits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!allDigits(whole) || !allDigits(fraction)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : whole) {
        value = value * 10 + (c - '0');
    }
    // The fraction to the nearest unit, read to nine digits.
    std::int64_t numerator = 0;
    // The denominator grows with the digits read, and adding half of it rounds to the nearest
    // unit. "1.0006" at unit 1000 has numerator 6 and denominator 10000: 1000 + (6000 + 5000) /
    // 10000 = 1001.
    std::int64_t denominator = 1;
    for (std::size_t i = 0; i < fraction.size() && i < 9; ++i) {
        numerator = numerator * 10 + (fraction[i] - '0');
        denominator *= 10;
    }
    if (per == 1) { // the most times: no division by the rate
        return value * unit + (numerator * unit + denominator / 2) / denominator;
    }
    // The whole units are divided off first and only the remainder is scaled by the denominator,
    // which keeps the numbers within 64 bits. 20 frames at 30 a second: 20000 / 30 is 666 with 20
    // left over, and (20 + 15) / 30 adds 1, giving 667 ms.
    const std::int64_t whole_units = value * unit / per;
    const std::int64_t rest = (value * unit % per) * denominator + numerator * unit;
    return whole_units + (rest + per * denominator / 2) / (per * denominator);
}

// A time expression in milliseconds: a clock time "hh:mm:ss", "hh:mm:ss.fff", "hh:mm:ss:ff"
// (frames), the shorter "mm:ss.fff" and "ss.fff" of lyric files, or an offset "12.5s", "250ms",
// "2m", "1h", "30f", "100t".
std::optional<std::int64_t> ttmlTime(std::string_view text, const TimeBase& base) {
    while (!text.empty() && isXmlSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isXmlSpace(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // A colon means a clock time, and the metrics further down are then not tried. The parts are
    // counted from the right, so two parts are minutes and seconds and three are hours, minutes
    // and seconds.
    if (text.find(':') != std::string_view::npos) {
        // At most four parts: a time is read for every span, so no list is made for them.
        std::array<std::string_view, 4> parts;
        std::size_t count = 0;
        for (std::size_t from = 0;;) {
            // A fifth part is refused before it is stored, so the array cannot overflow. For the
            // last part colon is npos, and substr then takes the rest of the text.
            const std::size_t colon = text.find(':', from);
            if (count == parts.size()) {
                return std::nullopt;
            }
            parts[count++] = text.substr(from, colon - from);
            if (colon == std::string_view::npos) {
                break;
            }
            from = colon + 1;
        }
        std::optional<std::int64_t> frames;
        const bool framed = count == 4;
        // The fourth part is frames. It is turned into milliseconds by the frame rate and taken
        // off the count, so that the seconds are the last part again: "00:00:01:15" at 30 frames
        // is 1000 + 500 = 1500 ms.
        if (framed) {
            frames = scaled(parts[3], 1000, base.frameRate);
            --count;
        }
        const std::string_view last = parts[count - 1];
        std::int64_t ms = 0;
        // Until the return `ms` counts whole minutes, not milliseconds. "1:02:03.5" makes 1, then
        // 1 * 60 + 2 = 62, and at the end 62 * 60000 + 3500 = 3723500. The first part may pass 59,
        // so "75:03" is 75 minutes and 3 seconds; a later one may not.
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const auto value = scaled(parts[i], 1);
            if (!value || parts[i].find('.') != std::string_view::npos || (i > 0 && *value > 59)) {
                return std::nullopt;
            }
            ms = ms * 60 + *value;
        }
        const auto seconds = scaled(last, 1000);
        if (!seconds || *seconds >= 60000 || (frames && last.find('.') != std::string_view::npos)) {
            return std::nullopt;
        }
        return ms * 60000 + *seconds + frames.value_or(0);
    }
    // "ms" must stand before "s" in this table: "250ms" also ends with "s", and taking off that
    // letter alone would leave "250m", which is no number.
    static constexpr struct {
        std::string_view metric;
        std::int64_t ms;
    } kMetrics[] = {{"ms", 1}, {"h", 3600000}, {"m", 60000}, {"s", 1000}};
    for (const auto& metric : kMetrics) {
        if (text.ends_with(metric.metric)) {
            return scaled(text.substr(0, text.size() - metric.metric.size()), metric.ms);
        }
    }
    if (text.ends_with('f')) {
        return scaled(text.substr(0, text.size() - 1), 1000, base.frameRate);
    }
    if (text.ends_with('t')) {
        return scaled(text.substr(0, text.size() - 1), 1000, base.tickRate);
    }
    return scaled(text, 1000); // lyric files write plain seconds too
}

// A row as it is put together: its pieces, each sung from its start when it has one.
struct RowMaker {
    // Just the first piece of a row can lack a start: it holds the text before any timed span. The
    // pieces after it are made by startPiece and have one.
    struct Piece {
        std::optional<std::int64_t> start;
        std::optional<std::int64_t> end; // where the span it came from ends
        std::string text;
    };
    std::optional<std::int64_t> begin;
    std::optional<std::int64_t> end;
    // There is one piece from the beginning, so front() and back() are valid at any time. rowOf
    // keeps that first piece even when it is empty.
    std::vector<Piece> pieces = std::vector<Piece>(1);
    // Set by the reading loop before text is added, from the innermost open element, so it can
    // change within one row.
    bool preserve = false;

    // Character data, its runs of spaces made one as XML reads them unless told to keep them.
    void add(std::string_view text) {
        for (const char c : text) {
            if ((static_cast<unsigned char>(c) < 0x20 && !isXmlSpace(c)) || c == 0x7F) {
                continue; // control characters, which XML does not allow and no reader shows
            }
            if (!preserve && isXmlSpace(c)) {
                // The look back goes across pieces, so a space that ends one span and a space that
                // begins the next become one, and it stays with the earlier span.
                if (!lastIsSpace()) {
                    pieces.back().text.push_back(' ');
                }
            } else {
                pieces.back().text.push_back(c);
            }
        }
    }
    bool lastIsSpace() const {
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            if (!piece->text.empty()) {
                return piece->text.back() == ' ';
            }
        }
        return true; // nothing yet: spaces at the start are dropped
    }
    // A span timed from `start` begins: its text is a piece of its own unless it would be sung
    // before the piece it follows (tags out of order), then it is sung on in that one.
    void startPiece(std::int64_t start, std::optional<std::int64_t> spanEnd) {
        // Finds the start of the piece that is being sung now. As pieces are only added when they
        // start later than this, the starts in a row rise strictly, which the tags written by
        // rowOf depend on.
        std::optional<std::int64_t> last;
        if (pieces.size() == 1 && !pieces.front().text.empty()) {
            last = begin; // the text before the span is sung from the line's begin
        }
        for (const Piece& piece : pieces) {
            if (piece.start) {
                last = piece.start;
            }
        }
        // An equal start is also no new piece. In a line that begins at 1000 with "Oh " before a
        // span timed at 1000, the span's text joins the first piece, and the span's own end is not
        // kept.
        if (last && start <= *last) {
            return;
        }
        pieces.push_back({start, spanEnd, {}});
    }
    bool anyText() const {
        return std::any_of(pieces.begin(), pieces.end(),
                           [](const Piece& p) { return !p.text.empty(); });
    }
};

// The row a maker holds; empty when it has no text. A background row's text is put in
// parentheses, the way lyric players show it, unless it already is.
std::string rowOf(RowMaker& maker, bool background) {
    // Spaces at the ends of the row are not shown.
    auto& pieces = maker.pieces;
    // Trims the maker in place, so a maker is good for one call. Empty spans are taken out, which
    // would otherwise leave tags with no text between them; the first piece is spared, since its
    // place marks the text before the spans.
    pieces.erase(std::remove_if(pieces.begin() + 1, pieces.end(),
                                [](const RowMaker::Piece& p) { return p.text.empty(); }),
                 pieces.end());
    if (!pieces.front().text.empty() && pieces.front().text.front() == ' ') {
        pieces.front().text.erase(0, 1);
    }
    // Stops at the last piece that has text and takes one space off it. If the space was all it
    // held, that piece is now empty but stays in the list, and so the loops for the parentheses
    // have to step over empty pieces.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        if (!piece->text.empty()) {
            if (piece->text.back() == ' ') {
                piece->text.pop_back();
            }
            break;
        }
    }
    // Beyond this point at least one piece has text. The two loops below have no bounds check and
    // end because of it.
    if (!maker.anyText()) {
        return {};
    }
    if (background) {
        std::size_t first = 0;
        while (pieces[first].text.empty()) {
            ++first;
        }
        std::size_t last = pieces.size() - 1;
        while (pieces[last].text.empty()) {
            --last;
        }
        // The opening and the closing sign must be of the same kind, ASCII or the full-width pair
        // U+FF08 and U+FF09. Added ones go into the outermost pieces with text, so they take those
        // pieces' times.
        const bool inParentheses =
            (pieces[first].text.starts_with('(') && pieces[last].text.ends_with(')')) ||
            (pieces[first].text.starts_with("\xEF\xBC\x88") &&
             pieces[last].text.ends_with("\xEF\xBC\x89"));
        if (!inParentheses) {
            pieces[first].text.insert(0, "(");
            pieces[last].text.push_back(')');
        }
    }
    // The text before the first timed span, if any, is sung from the line's start; a line whose
    // text begins in a span begins when that span does.
    std::optional<std::int64_t> start = maker.begin;
    // When the first piece is empty it is passed over and the row takes the first span's start: a
    // line that begins at 1000 with its first span at 1500 is tagged 1500. That piece's tag is the
    // row's own, which is why the loop writes tags only for i > from.
    std::size_t from = 0;
    if (pieces.front().text.empty() && pieces.size() > 1) {
        from = 1;
        start = pieces[1].start;
    }
    std::string row;
    if (start) {
        // The narrowing to 32 bits here and below rests on timesOf, which refuses times past
        // kLatestMs.
        row = timeTag(static_cast<std::int32_t>(*start), TagForm::LrcMilliseconds);
    }
    std::optional<std::int64_t> sung = start;
    for (std::size_t i = from; i < pieces.size(); ++i) {
        const RowMaker::Piece& piece = pieces[i];
        if (i > from && piece.start && start) {
            // A span that ended before this one begins leaves a pause.
            const RowMaker::Piece& before = pieces[i - 1];
            // Spans of 1000 to 1400 and of 2000 onward give
            // "[00:01.000]la[00:01.400][00:02.000]la": the first extra tag ends the sound and the
            // next begins the new piece. When the spans touch or overlap, the second start alone
            // parts them.
            if (before.end && before.start && *before.end > *before.start &&
                *before.end < *piece.start) {
                row += timeTag(static_cast<std::int32_t>(*before.end), TagForm::LrcMilliseconds);
            }
            row += timeTag(static_cast<std::int32_t>(*piece.start), TagForm::LrcMilliseconds);
            sung = piece.start;
        }
        appendLyricText(row, piece.text);
    }
    // The end of the last span counts before the line's own: with a line to 5000 and a last span
    // from 3000 to 4200, the row ends at 4200. An end that is not later than the last start is
    // left out, which keeps the row's tags rising.
    std::optional<std::int64_t> end = maker.end;
    if (pieces.size() > 1 && pieces.back().end) {
        end = pieces.back().end;
    }
    if (start && end && sung && *end > *sung) {
        row += timeTag(static_cast<std::int32_t>(*end), TagForm::LrcMilliseconds);
    }
    return row;
}

// What an open element of the body is to the line being read.
struct Open {
    // The full name with its prefix, as a view into the file. An end tag must match it exactly.
    std::string_view name;
    enum class Role {
        none,
        line,
        timed,
        background,
        skipped,
        rubyContainer,
        rubyBase,
        rubyText
    } role = Role::none;
    bool preserve = false;
};

struct Times {
    std::optional<std::int64_t> begin;
    std::optional<std::int64_t> end;
};

// Each of the three attributes is read even when it will not be used, so an unreadable "dur" stops
// the reading also where there is an "end". XmlPieces is passed in for its line number.
Times timesOf(const Element& element, const TimeBase& base, XmlPieces& xml) {
    Times times;
    const auto read = [&](const char* name) -> std::optional<std::int64_t> {
        const std::string* value = element.attribute(name);
        if (!value) {
            return std::nullopt;
        }
        const auto ms = ttmlTime(*value, base);
        if (!ms) {
            xml.fail(std::string("a time that cannot be read: ") + name + "=\"" + *value + "\"");
        }
        if (*ms > kLatestMs) {
            xml.fail(std::string("a time too late: ") + name + "=\"" + *value + "\"");
        }
        return ms;
    };
    times.begin = read("begin");
    times.end = read("end");
    // "dur" counts only with a begin and without an end. Both numbers may be in range while their
    // sum is not, so the sum is capped at kLatestMs instead of refused.
    if (const auto dur = read("dur"); dur && times.begin && !times.end) {
        times.end = std::min(*times.begin + *dur, kLatestMs);
    }
    return times;
}

// Reads a whole number above zero. Zero must not get through, because scaled divides by the rate.
std::int64_t rateOf(const Element& root, const char* name, std::int64_t fallback, XmlPieces& xml) {
    const std::string* value = root.attribute(name);
    if (!value) {
        return fallback;
    }
    const auto rate = scaled(*value, 1);
    if (!rate || *rate <= 0 || value->find('.') != std::string::npos) {
        xml.fail(std::string("a rate that cannot be read: ") + name + "=\"" + *value + "\"");
    }
    return *rate;
}

} // namespace

bool TtmlReader::recognises(std::string_view bytes) const {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    // The root element "tt" (with or without a prefix) first, after the declaration, comments and
    // spaces.
    std::string_view head = bytes.substr(0, 4096);
    for (;;) {
        while (!head.empty() && isXmlSpace(head.front())) {
            head.remove_prefix(1);
        }
        // As in XmlPieces, "<!--" is tried before "<!", so that a ">" inside a comment does not
        // end it. An empty `close` means that no prologue is left.
        const std::string_view close = head.starts_with("<?")     ? "?>"
                                       : head.starts_with("<!--") ? "-->"
                                       : head.starts_with("<!")   ? ">"
                                                                  : "";
        if (close.empty()) {
            break;
        }
        const std::size_t end = head.find(close);
        if (end == std::string_view::npos) {
            return false;
        }
        head.remove_prefix(end + close.size());
    }
    if (!head.starts_with('<')) {
        return false;
    }
    std::size_t end = 1;
    while (end < head.size() && isNameChar(head[end])) {
        ++end;
    }
    // The character after the name must be there and must end it. Since the name has been read as
    // far as it goes, "<ttx>" gives "ttx" and is refused, while "<a:tt>" passes.
    return localName(head.substr(1, end - 1)) == "tt" && end < head.size() &&
           (isXmlSpace(head[end]) || head[end] == '>' || head[end] == '/');
}

std::string TtmlReader::read(std::string_view bytes, ReadReport& /*report*/) const {
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    // The whole file is tested once, and the walk over its lines is done just to find the number
    // for the error. It runs to at == bytes.size() so that a last line without a break is tested
    // too.
    if (!isValidUtf8(bytes)) {
        std::size_t line = 1;
        std::size_t begin = 0;
        for (std::size_t at = 0; at <= bytes.size(); ++at) {
            if (at == bytes.size() || bytes[at] == '\n' ||
                (bytes[at] == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n'))) {
                if (!isValidUtf8(bytes.substr(begin, at - begin))) {
                    throw LyricReadError(line, "not UTF-8 text");
                }
                ++line;
                begin = at + 1;
            }
        }
    }
    XmlPieces xml(bytes);
    TimeBase base;
    // The elements open now, outermost first. What a piece of text means is decided from the roles
    // on this stack, and the names in it point into `bytes`.
    std::vector<Open> open;
    bool rootSeen = false;
    std::size_t body = 0; // how deep the body is open, 0 outside it
    struct LineRows {
        std::int32_t start = 0;
        std::size_t order = 0; // equal begins keep the file's order
        std::string rows;
    };
    std::vector<LineRows> lines(1); // the first holds the untimed lines before any timed one
    RowMaker line;
    std::vector<RowMaker> background; // the background rows of the line being read
    // The vector keeps the order in which the readings were first met, for the ruby lines at the
    // end; the set beside it is there to tell repeats.
    std::vector<std::pair<std::string, std::string>> readings; // parent and reading, each once
    std::set<std::pair<std::string, std::string>> readingsSeen;
    std::string rubyBase;
    std::string rubyReading;
    bool anyLine = false;
    bool anyTimed = false;

    // The row that text and spans go to now. back() is the right background row, because a
    // background span inside another does not open a row of its own, so the one that is open is
    // the last one added.
    const auto maker = [&]() -> RowMaker& {
        for (auto o = open.rbegin(); o != open.rend(); ++o) {
            if (o->role == Open::Role::background) {
                return background.back();
            }
        }
        return line;
    };
    // Looks through the whole stack, so a role holds for everything nested in its element. The
    // limit on nesting also bounds this search.
    const auto inside = [&](Open::Role role) {
        return std::any_of(open.begin(), open.end(),
                           [role](const Open& o) { return o.role == role; });
    };
    for (;;) {
        const XmlPieces::Kind kind = xml.next();
        if (kind == XmlPieces::Kind::done) {
            break;
        }
        if (kind == XmlPieces::Kind::text) {
            // The order of these tests matters. Skipped text must be dropped before the ruby
            // tests, so that a ruby container within a translation gathers no base and makes no
            // ruby line.
            const bool inLine = inside(Open::Role::line);
            if (!inLine || inside(Open::Role::skipped)) {
                if (!inLine && !open.empty() && body == 0 &&
                    !std::all_of(xml.text.begin(), xml.text.end(), isXmlSpace) &&
                    localName(open.back().name) == "tt") {
                    xml.fail("text outside the elements of the file");
                }
                continue;
            }
            // A reading is kept apart from the row and comes back as a ruby line. The base below
            // goes both ways: into rubyBase and on into the row, where it is sung.
            if (inside(Open::Role::rubyText)) {
                rubyReading += xml.text;
                continue;
            }
            if (inside(Open::Role::rubyContainer) && !inside(Open::Role::rubyBase) &&
                std::all_of(xml.text.begin(), xml.text.end(), isXmlSpace)) {
                continue; // spaces between the parts of a container
            }
            if (inside(Open::Role::rubyBase)) {
                rubyBase += xml.text;
            }
            RowMaker& row = maker();
            row.preserve = !open.empty() && open.back().preserve;
            row.add(xml.text);
            continue;
        }
        if (kind == XmlPieces::Kind::end) {
            if (open.empty() || open.back().name != xml.name) {
                xml.fail(open.empty()
                             ? "an end tag with nothing open: </" + std::string(xml.name) + ">"
                             : "</" + std::string(xml.name) + "> where </" +
                                   std::string(open.back().name) + "> belongs");
            }
            const Open closed = open.back();
            open.pop_back();
            // `body` is the stack's size with the body on it. With the root open, the body makes
            // it 2; once the body's end tag leaves one element, 2 > 1 and the reader is outside
            // again.
            if (body > open.size()) {
                body = 0;
            }
            if (closed.role == Open::Role::rubyContainer) {
                // A container's base and reading are a ruby line. A ruby line parts its fields
                // with commas: a parent or reading that holds one, or a bracket, stays without.
                std::string parent;
                appendShownText(parent, rubyBase);
                std::string reading;
                appendShownText(reading, rubyReading);
                const auto unfit = [](char c) { return c == ',' || c == '[' || isXmlSpace(c); };
                if (!parent.empty() && !reading.empty() &&
                    std::none_of(parent.begin(), parent.end(), unfit) &&
                    std::none_of(reading.begin(), reading.end(), unfit)) {
                    std::pair<std::string, std::string> found(std::move(parent),
                                                              std::move(reading));
                    // insert copies the pair and tells whether it was new, so `found` may still be
                    // moved into the list afterwards.
                    if (readingsSeen.insert(found).second) {
                        readings.push_back(std::move(found));
                    }
                }
                rubyBase.clear();
                rubyReading.clear();
            }
            if (closed.role == Open::Role::line) {
                // The line's rows go in order of their begins; an untimed line stays after the
                // line before it.
                std::string made;
                std::optional<std::int32_t> start;
                // The first tagged row gives the group its start. If the line itself is untimed
                // but a background row has a time, the group is sorted by the background row's.
                const auto add = [&](const std::string& row) {
                    if (row.empty()) {
                        return;
                    }
                    if (const auto tag = leadingTag(row, 1); tag && !start) {
                        start = tag->milliseconds;
                    }
                    made += row + "\r\n";
                };
                add(rowOf(line, false));
                for (RowMaker& bg : background) {
                    add(rowOf(bg, true));
                }
                if (start) {
                    // A line and its background rows are one entry, so sorting cannot part them.
                    // lines.size() is taken before the entry is added and grows with each one,
                    // which gives `order`.
                    lines.push_back({*start, lines.size(), std::move(made)});
                } else {
                    // An untimed line hangs on to the entry before it and moves with it when the
                    // entries are sorted. Before the first timed line, that is the entry made at
                    // the start.
                    lines.back().rows += made;
                }
                background.clear();
                line = RowMaker();
            }
            continue;
        }
        // A start tag.
        const Element& element = xml.element;
        if (open.size() >= kDeepestNesting) {
            xml.fail("elements nested too deep");
        }
        const std::string_view local = localName(element.name);
        if (!rootSeen) {
            if (local != "tt") {
                xml.fail("no TTML: the file's first element is <" + std::string(element.name) +
                         ">");
            }
            rootSeen = true;
            base.frameRate = rateOf(element, "frameRate", 30, xml);
            // Without a tick rate of its own, a file that gives a frame rate counts ticks at that
            // rate: with frameRate="25", "50t" is 2000 ms. With neither given, a tick is a second.
            base.tickRate = rateOf(element, "tickRate",
                                   element.attribute("frameRate") ? base.frameRate : 1, xml);
        } else if (open.empty()) {
            xml.fail("a second root element <" + std::string(element.name) + ">");
        }
        Open entry{element.name};
        // Taken over from the parent and then replaced by the element's own "space", so any value
        // but "preserve" turns the keeping of spaces off again for what is inside.
        entry.preserve = !open.empty() && open.back().preserve;
        if (const std::string* space = element.attribute("space")) {
            entry.preserve = *space == "preserve";
        }
        if (local == "body" && body == 0) {
            // The body is not on the stack yet, hence the 1. Lines count only while this is set,
            // so a "<p>" in the head is no line.
            body = open.size() + 1;
        }
        const bool inLine = inside(Open::Role::line);
        if (body != 0 && local == "p" && !inLine) {
            entry.role = Open::Role::line;
            const Times times = timesOf(element, base, xml);
            line = RowMaker();
            line.begin = times.begin;
            line.end = times.end;
            anyLine = true;
            anyTimed = anyTimed || times.begin.has_value();
        } else if (inLine && local == "br") {
            // A line break within a line becomes a space, since a row is a single line. It goes
            // through add, so it joins the spaces around it unless they are being kept.
            maker().add(" ");
        } else if (inLine && local == "span") {
            const std::string* role = element.attribute("role");
            const std::string* ruby = element.attribute("ruby");
            const Times times = timesOf(element, base, xml);
            // The first branch that fits decides the role, so a translation stays out even if it
            // is timed. Timed spans inside a reading fall through all of them, and the reading's
            // times do not split the row.
            if (role && (*role == "x-translation" || *role == "x-roman")) {
                entry.role = Open::Role::skipped; // another language's text, not the one sung
            } else if (role && *role == "x-bg" && !inside(Open::Role::background)) {
                entry.role = Open::Role::background;
                background.emplace_back();
                background.back().begin = times.begin;
                background.back().end = times.end;
                anyTimed = anyTimed || times.begin.has_value();
            } else if (ruby && *ruby == "container" && !inside(Open::Role::rubyContainer)) {
                entry.role = Open::Role::rubyContainer;
                rubyBase.clear();
                rubyReading.clear();
            } else if (ruby && *ruby == "base") {
                entry.role = Open::Role::rubyBase;
            } else if (ruby && (*ruby == "text" || *ruby == "textContainer")) {
                entry.role = Open::Role::rubyText;
            } else if (!inside(Open::Role::rubyText) && times.begin) {
                entry.role = Open::Role::timed;
                RowMaker& row = maker();
                // A line without a begin takes that of its first timed span. This must come before
                // startPiece, which compares with it: text that stands before the span is then
                // sung together with it, from the same start.
                if (!row.begin) {
                    row.begin = times.begin;
                }
                row.startPiece(*times.begin, times.end);
                anyTimed = true;
            }
        } else if (inLine) {
            entry.role = Open::Role::skipped; // markup lyric files do not use
        }
        // An element that closes itself has no end tag to come, so it is not put on the stack, and
        // a line or background row opened for it is taken back here. A timed one keeps the piece
        // it started, and text after it goes into that piece.
        if (!element.empty) {
            open.push_back(entry);
        } else if (entry.role == Open::Role::line) {
            line = RowMaker();
        } else if (entry.role == Open::Role::background) {
            background.pop_back();
        }
    }
    if (!rootSeen) {
        throw LyricReadError(0, "no TTML: no element");
    }
    if (!open.empty()) {
        // The file has run out, so the error names its last line and the innermost element still
        // open.
        xml.fail("<" + std::string(open.back().name) + "> is not closed");
    }
    if (!anyLine) {
        throw LyricReadError(0, "no line (<p>)");
    }
    // Lines without any time are refused as a whole; untimed lines are accepted just beside timed
    // ones.
    if (!anyTimed) {
        throw LyricReadError(0, "no timed line");
    }
    std::string rows;
    // Ruby lines are numbered from 1 and stand above all the rows.
    std::uint32_t rubyNumber = 0;
    for (const auto& [parent, reading] : readings) {
        RubyLine ruby;
        ruby.parent = parent;
        ruby.reading = reading;
        rows += writeRubyLine(ruby, ++rubyNumber) + "\r\n";
    }
    // The first entry, with the untimed lines from the top, stays where it is. std::sort does not
    // keep equal elements in order, so `order` settles ties: begins of 5000, 2000 and 5000 come
    // out as the second, first and third entry.
    std::sort(lines.begin() + 1, lines.end(), [](const LineRows& a, const LineRows& b) {
        return a.start != b.start ? a.start < b.start : a.order < b.order;
    });
    for (const LineRows& each : lines) {
        rows += each.rows;
    }
    return rows;
}

} // namespace permina::core::formats
