#include "TagEdit.h"

#include "EmptyTag.h"
#include "Ruby.h"
#include "Sheet.h"
#include "TimeTag.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace permina::core {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `count` digits at `pos`.
std::optional<std::int64_t> digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The change that moves one tag of the row, or nothing when it cannot move further. Only the
// tag's bytes are kept: a row may be megabytes long.
std::optional<RowChange> movedTag(std::string_view row, std::size_t index, const LeadingTag& tag,
                                  std::int32_t delta, TagMove& move) {
    const MovedTime target = movedTime(tag.milliseconds, delta);
    move.clamped = move.clamped || target.clamped;
    const std::string_view before = row.substr(tag.offset, tag.length);
    std::string after = timeTag(target.milliseconds, tag.form);
    if (delta > 0 && after == before) {
        // Already at the largest reading a tag can hold: there is nothing to move.
        move.stuck = true;
        return std::nullopt;
    }
    return RowChange(index, tag.offset, before, after);
}

bool isShiftJisLead(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Whether byte `at` of a Shift-JIS row begins a character, given that byte `from` does: the
// bytes right before it that could lead a character pair up into characters only when they are
// even in number (a byte that can lead none always ends a character).
bool beginsCharacter(std::string_view row, std::size_t from, std::size_t at) {
    std::size_t leads = 0;
    while (at - leads > from && isShiftJisLead(row[at - leads - 1])) {
        ++leads;
    }
    return leads % 2 == 0;
}

// Calls `visit(tag, leading)` with every tag of the row, in order (see rowTags), until it returns
// false; `leading` tells the row's leading tag.
template <typename Visit>
void forEachTag(std::string_view row, std::size_t index, bool utf8, Visit&& visit) {
    std::size_t from = textStart(row, index);
    // A ruby line holds no tag of the song: those of its reading count from an occurrence, and its
    // start and end follow the occurrences they bound (see RubyKeep.h).
    if (from < row.size() && row[from] == '@' && isRubyLine(row, index)) {
        return;
    }
    if (const auto leading = leadingTag(row, index)) {
        if (!visit(*leading, true)) {
            return;
        }
        from = leading->offset + leading->length;
    }
    const std::size_t text = from;
    // The next '[' and the next '<', each found by memchr: a row may be megabytes long.
    std::size_t square = row.find('[', from);
    std::size_t angle = row.find('<', from);
    while (true) {
        const std::size_t at = std::min(square, angle);
        if (at == std::string_view::npos) {
            return;
        }
        std::size_t next = at + 1;
        // "[]" and the like are no tag, and common in text.
        if (at + 1 < row.size() && isDigit(row[at + 1])) {
            auto tag = innerTagAt(row.substr(at));
            if (tag && (utf8 || beginsCharacter(row, text, at))) {
                tag->offset = at;
                if (!visit(*tag, false)) {
                    return;
                }
                next = at + tag->length;
            }
        }
        if (square < next) {
            square = row.find('[', next);
        }
        if (angle < next) {
            angle = row.find('<', next);
        }
    }
}

// "00" to "99" as the two bytes of a little-endian word, so that a tag's digits are written as
// one.
constexpr auto kTwoDigits = [] {
    std::array<std::uint16_t, 100> digits{};
    for (unsigned value = 0; value < digits.size(); ++value) {
        digits[value] = static_cast<std::uint16_t>((('0' + value % 10) << 8) | ('0' + value / 10));
    }
    return digits;
}();

// Eight bytes as a word, the first byte lowest, and back.
std::uint64_t littleEndian(const char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (unsigned at = 0; at < sizeof word; ++at) {
            swapped = swapped << 8 | (word >> (8 * at) & 0xFF);
        }
        word = swapped;
    }
    return word;
}

void storeLittleEndian(char* bytes, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        word = littleEndian(reinterpret_cast<const char*>(&word)); // NOLINT: the swap both ways
    }
    std::memcpy(bytes, &word, sizeof word);
}

// How many bytes that can open a tag ('[' and '<') there are, 16 at a time.
std::size_t countBrackets(const char* bytes, std::size_t size) {
    std::size_t count = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i angle = _mm_set1_epi8('<');
    while (at + 16 <= size) {
        // Each byte counts up to 255 matches before the counts are summed.
        __m128i counts = _mm_setzero_si128();
        const std::size_t blocks = std::min<std::size_t>(255, (size - at) / 16);
        for (std::size_t block = 0; block < blocks; ++block, at += 16) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)); // NOLINT
            counts = _mm_sub_epi8(
                counts, _mm_or_si128(_mm_cmpeq_epi8(chunk, bracket), _mm_cmpeq_epi8(chunk, angle)));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; at < size; ++at) {
        count += opensTag(bytes[at]) ? 1U : 0U;
    }
    return count;
}

// Adds the changes that move every tag of the row to `move`, the last tag first: a tag whose
// length changes (a minute of three digits) then moves no tag still to be changed.
void moveRow(std::string_view row, std::size_t index, std::int32_t delta, bool utf8, TagMove& move,
             std::vector<LeadingTag>& tags, TagsMoved which = TagsMoved::all) {
    tags.clear();
    forEachTag(row, index, utf8, [&](const LeadingTag& tag, bool /*leading*/) {
        tags.push_back(tag);
        return which == TagsMoved::all;
    });
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
        if (auto change = movedTag(row, index, *tag, delta, move)) {
            move.edit.changes.push_back(std::move(*change));
        }
    }
}

} // namespace

namespace {

// The tag `text` begins with, opened by `open` ('[' or '<'), its offset 0.
std::optional<LeadingTag> tagOpenedBy(std::string_view text, char open) {
    if (text.empty() || text.front() != open) {
        return std::nullopt;
    }
    std::size_t pos = 1;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
    }
    const std::size_t minuteDigits = pos - 1;
    // More than ten digits of minutes cannot be a reading of a 32-bit count.
    if (minuteDigits < 2 || minuteDigits > 10 || pos >= text.size() || text[pos] != ':') {
        return std::nullopt;
    }
    const auto minutes = digits(text, 1, minuteDigits);
    const auto seconds = digits(text, pos + 1, 2);
    if (!minutes || !seconds || *seconds > 59 || text.size() < pos + 7) {
        return std::nullopt;
    }
    // The fraction: ":xx" (the program's own), ".xx" or ".xxx" (LRC's).
    TagForm form = TagForm::Program;
    std::size_t fractionDigits = 2;
    if (text[pos + 3] == '.') {
        const bool thousandths = text.size() > pos + 7 && isDigit(text[pos + 6]);
        form = thousandths ? TagForm::LrcMilliseconds : TagForm::LrcHundredths;
        fractionDigits = thousandths ? 3 : 2;
    } else if (text[pos + 3] != ':') {
        return std::nullopt;
    }
    const std::size_t close = pos + 4 + fractionDigits;
    const auto fraction = digits(text, pos + 4, fractionDigits);
    const bool word = open == '<';
    if (!fraction || text.size() <= close || text[close] != (word ? '>' : ']')) {
        return std::nullopt;
    }
    const std::int64_t ms =
        *minutes * 60000 + *seconds * 1000 + (fractionDigits == 3 ? *fraction : *fraction * 10);
    if (ms > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return LeadingTag{0, close + 1, static_cast<std::int32_t>(ms), word ? wordForm(form) : form};
}

} // namespace

std::optional<LeadingTag> leadingTag(std::string_view row, std::size_t index) {
    const std::size_t start = textStart(row, index);
    auto tag = tagOpenedBy(row.substr(start), '[');
    if (tag) {
        tag->offset = start;
    }
    return tag;
}

std::optional<LeadingTag> innerTagAt(std::string_view text) {
    return text.empty() ? std::nullopt : tagOpenedBy(text, text.front());
}

MovedTime movedTime(std::int32_t milliseconds, std::int64_t delta) {
    const std::int64_t target = std::int64_t{milliseconds} + delta;
    return {static_cast<std::int32_t>(
                std::clamp<std::int64_t>(target, 0, std::numeric_limits<std::int32_t>::max())),
            target < 0};
}

std::int64_t hundredthsDelta(std::int64_t delta) {
    return delta >= 0 ? delta / 10 * 10 : -((-delta + 9) / 10 * 10);
}

std::vector<LeadingTag> rowTags(std::string_view row, std::size_t index, Encoding encoding) {
    const bool utf8 = encoding == Encoding::Utf8;
    std::vector<LeadingTag> tags;
    forEachTag(row, index, utf8, [&](const LeadingTag& tag, bool /*leading*/) {
        tags.push_back(tag);
        return true;
    });
    return tags;
}

bool hasInnerTag(std::string_view row, std::size_t index, Encoding encoding) {
    const bool utf8 = encoding == Encoding::Utf8;
    const std::optional<LeadingTag> leading = leadingTag(row, index);
    bool found = false;
    forEachTag(row, index, utf8, [&](const LeadingTag& tag, bool /*isLeading*/) {
        found = !leading || tag.offset != leading->offset;
        return !found;
    });
    return found;
}

TagMove nudgeTag(const Sheet& sheet, std::size_t row, std::int32_t delta, Encoding encoding,
                 TagsMoved which) {
    const bool utf8 = encoding == Encoding::Utf8;
    TagMove move;
    if (row < sheet.count()) {
        std::vector<LeadingTag> tags;
        moveRow(sheet.row(row), row, delta, utf8, move, tags, which);
    }
    return move;
}

TagMove shiftTags(const Sheet& sheet, std::size_t from, std::int32_t delta, Encoding encoding) {
    const bool utf8 = encoding == Encoding::Utf8;
    TagMove move;
    // A change a row, as most rows of a timed file have one tag: the record grows once.
    move.edit.changes.reserve(from < sheet.count() ? sheet.count() - from : 0);
    std::vector<LeadingTag> tags;
    for (std::size_t row = from; row < sheet.count(); ++row) {
        moveRow(sheet.row(row), row, delta, utf8, move, tags);
    }
    return move;
}

// The bytes of a span that can open a tag ('[' and '<') in order, found 64 bytes at a time: a shift
// asks for the next one after each row's tag, and a look at every byte of a million rows one row at
// a time costs more than the rest of the shift.
class Brackets {
public:
    explicit Brackets(std::string_view bytes) : bytes_(bytes) {}

    // Where the first of them at or after `at` lies, or the size of the span when none does.
    std::size_t next(std::size_t at) {
        while (at < bytes_.size()) {
            const std::size_t block = at / 64;
            if (block != block_) {
                load(block);
            }
            const std::uint64_t left = mask_ >> (at % 64);
            if (left != 0) {
                return at + static_cast<std::size_t>(std::countr_zero(left));
            }
            at = (block + 1) * 64;
        }
        return bytes_.size();
    }

private:
    void load(std::size_t block) {
        const char* from = bytes_.data() + block * 64;
        const std::size_t size = std::min<std::size_t>(64, bytes_.size() - block * 64);
        mask_ = 0;
        std::size_t at = 0;
#if defined(__SSE2__)
        if (size == 64) {
            const __m128i bracket = _mm_set1_epi8('[');
            const __m128i angle = _mm_set1_epi8('<');
            for (; at < 64; at += 16) {
                const __m128i chunk =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)); // NOLINT
                const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi8(chunk, bracket), _mm_cmpeq_epi8(chunk, angle))));
                mask_ |= std::uint64_t{bits} << at;
            }
        }
#endif
        for (; at < size; ++at) {
            mask_ |= std::uint64_t{opensTag(from[at])} << at;
        }
        block_ = block;
    }

public:
    std::string_view bytes() const {
        return bytes_;
    }

private:
    std::string_view bytes_;
    std::size_t block_ = std::numeric_limits<std::size_t>::max();
    std::uint64_t mask_ = 0;
};

// The shift's passes over its rows: the first one, which makes it and picks the tags that keep
// their bytes, and those that make it again or take it back. A row is rewritten only once all
// its new tags are known, so that running out of memory leaves it as it was.
class TagShiftMaker {
public:
    enum class Pass { make, remake, takeBack };

    TagShiftMaker(const TagShift& shift, Pass pass, std::span<std::int32_t> leadingTimes)
        : shift_(shift), pass_(pass), times_(leadingTimes),
          hundredthsDelta_(hundredthsDelta(shift.delta())),
          commonStep_((pass == Pass::takeBack ? -hundredthsDelta_ : hundredthsDelta_) / 10),
          done_(shift.from()) {}

    // Runs the pass over the shift's rows; the first pass also fills in `made` (its kept tags
    // and the rows it changed) and `move` (whether a tag was clamped or stuck). Returns whether
    // a byte changed.
    bool run(Sheet& sheet, TagShift* made, TagMove* move) {
        made_ = made;
        brackets_ = Brackets(sheet.loadedBytes());
        rewriteCommonRuns(sheet);
        // The rows left, one by one in order: those with kept tags, tags inside them or tags of
        // other forms, and rows that lie elsewhere than in the loaded bytes.
        const auto rewrite = [&](std::size_t index, char* bytes, std::size_t size) {
            if (!rewriteCommonRow(index, bytes, size)) {
                rewriteRow(sheet, index, bytes, size, made, move);
            }
        };
        sheet.rewriteRows(
            shift_.from(), shift_.end(),
            [&](std::size_t index, char* bytes, const std::uint32_t* starts, std::size_t count) {
                const std::size_t end = index + count;
                for (std::size_t row = nextLeft(index, end); row < end;
                     row = nextLeft(row + 1, end)) {
                    const std::size_t begin = starts[row - index];
                    rewrite(row, bytes + begin,
                            Sheet::textEnd(bytes, begin, starts[row - index + 1]) - begin);
                }
            },
            rewrite);
        if (made != nullptr) {
            made->kept_.shrink_to_fit();
        }
        return changed_;
    }

    // The rows before this one are rewritten, this one and those after it are not, but for those
    // rewritten first, together (see takeBackCommonRowsFrom).
    std::size_t done() const { return done_; }

    // After the pass failed part way (memory ran out): the rows it rewrote first, together, from
    // `done` on are given back; takeBackPart gives back those before.
    void takeBackCommonRowsFrom(std::size_t done) noexcept {
        for (const Run& run : runs_) {
            for (std::size_t row = std::max(done, run.index); row < run.index + run.count; ++row) {
                const std::size_t begin = run.starts[row - run.index];
                if (isWritten(row) && run.starts[row - run.index + 1] > begin &&
                    run.bytes[begin] == '[') {
                    noteTime(row, moveCommonTag(run.bytes + begin, -commonStep_));
                }
            }
        }
    }

    // After the first pass failed part way (memory ran out): the rows it rewrote are given back.
    static void takeBackPart(Sheet& sheet, TagShift& made, std::size_t done,
                             std::span<std::int32_t> leadingTimes) {
        made.end_ = done;
        std::erase_if(made.kept_, [&](const RowChange& kept) { return kept.row() >= done; });
        TagShiftMaker(made, Pass::takeBack, leadingTimes).run(sheet, nullptr, nullptr);
    }

private:
    static constexpr std::size_t kCommonLength = 10; // "[mm:ss:xx]"

    struct NewTag {
        std::size_t offset;
        std::size_t length;
        std::size_t size = 0;
        const char* kept = nullptr; // the bytes of a kept tag, which may be longer than any written
        char written[kLongestTimeTag] = {};
        const char* data() const { return kept != nullptr ? kept : written; }
        std::string_view text() const { return {data(), size}; }
    };

    // Whether moving the tag back by the delta gives its bytes back: its minutes are written as
    // the time writes them, and its time moved by the whole delta, neither stopped at
    // [00:00:00] nor at the largest reading.
    static bool givenBack(const LeadingTag& tag, std::int64_t target) {
        if (target < 0 || target > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        std::uint32_t minutes = static_cast<std::uint32_t>(tag.milliseconds) / 60000;
        std::size_t minuteDigits = 0;
        for (; minutes != 0; minutes /= 10) {
            ++minuteDigits;
        }
        const std::size_t rest = inMilliseconds(tag.form) ? 9 : 8; // "[:ss:xx]"
        return tag.length == std::max<std::size_t>(minuteDigits, 2) + rest;
    }

    // The tag's text after the pass, written into `tag`; returns the reading it shows.
    std::int32_t newTag(std::size_t index, std::size_t ordinal, const LeadingTag& tag,
                        std::string_view before, NewTag& written, TagShift* made, TagMove* move) {
        const std::vector<RowChange>& kept = shift_.kept();
        if (pass_ != Pass::make && kept_ < kept.size() && kept[kept_].row() == index &&
            kept[kept_].at() == ordinal) {
            const RowChange& change = kept[kept_++];
            const std::string_view text =
                pass_ == Pass::takeBack ? change.before() : change.after();
            written.size = text.size();
            written.kept = text.data();
            return innerTagAt(text)->milliseconds;
        }
        if (pass_ == Pass::takeBack) {
            const std::int64_t delta = inMilliseconds(tag.form) ? shift_.delta() : hundredthsDelta_;
            const std::int32_t time = movedTime(tag.milliseconds, -delta).milliseconds;
            written.size = writeTimeTag(written.written, time, tag.form);
            return time;
        }
        const std::int64_t target = std::int64_t{tag.milliseconds} + shift_.delta();
        const MovedTime moved = movedTime(tag.milliseconds, shift_.delta());
        const std::int32_t reading = moved.milliseconds;
        written.size = writeTimeTag(written.written, reading, tag.form);
        const std::string_view after = written.text();
        if (move != nullptr) {
            move->clamped = move->clamped || moved.clamped;
            move->stuck = move->stuck || (shift_.delta() > 0 && after == before);
        }
        if (made != nullptr && !givenBack(tag, target)) {
            made->kept_.emplace_back(index, ordinal, before, after);
        }
        return inMilliseconds(tag.form) ? reading : reading / 10 * 10;
    }

    // Whether the bytes hold a '[' or a '<': found in the loaded bytes once for all rows, elsewhere
    // by a look at the row's own.
    bool holdsBracket(const char* bytes, std::size_t size) {
        const std::string_view loaded = brackets_.bytes();
        if (bytes >= loaded.data() && size <= loaded.size() &&
            static_cast<std::size_t>(bytes - loaded.data()) <= loaded.size() - size) {
            const auto at = static_cast<std::size_t>(bytes - loaded.data());
            return brackets_.next(at) < at + size;
        }
        return std::memchr(bytes, '[', size) != nullptr || std::memchr(bytes, '<', size) != nullptr;
    }

    static unsigned digit(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

    // A row without a '[' or '<', or the row most rows of a timed file are: a tag of two-digit
    // minutes in the program's form or LRC's hundredths at its very start, no other '[' or '<' in
    // it (a word tag may be one), and a move that keeps the minutes at two digits and the reading
    // above zero (so no bytes are kept). The tag's digits are rewritten where they lie; returns
    // false for any other row, left as it was.
    bool rewriteCommonRow(std::size_t index, char* bytes, std::size_t size) {
        if (size == 0 || (bytes[0] != '[' && !holdsBracket(bytes, size))) {
            done_ = index + 1; // no tag at all
            return true;
        }
        const std::vector<RowChange>& kept = shift_.kept();
        if (size < kCommonLength || index == 0 ||
            (kept_ < kept.size() && kept[kept_].row() == index) ||
            holdsBracket(bytes + kCommonLength, size - kCommonLength)) {
            return false; // row 0 may begin with a byte-order mark
        }
        return rewriteCommonTag(index, bytes);
    }

    // The same for a row of at least kCommonLength bytes that begins with '[' and holds no other,
    // not row 0, and with no kept tag.
    bool rewriteCommonTag(std::size_t index, char* bytes) {
        const std::int64_t moved = moveCommonTag(bytes, commonStep_);
        if (moved == kNoCommonTag) {
            return false;
        }
        if (commonStep_ != 0) {
            changedRow(index);
        }
        noteTime(index, moved);
        done_ = index + 1;
        return true;
    }

    // Moves the tag "[mm:ss:xx]" or "[mm:ss.xx]" the bytes begin with by `step` hundredths where
    // it lies, when it is one and the minutes stay at two digits and the reading above zero; the
    // bytes must run to the tag's end or further. Returns the time it then shows in hundredths,
    // or kNoCommonTag.
    static constexpr std::int64_t kNoCommonTag = -1;
    static std::int64_t moveCommonTag(char* bytes, std::int64_t step) noexcept {
        // "mm:ss:xx" as one word, its first byte lowest: the digits looked at and read together.
        constexpr std::uint64_t kDigits = 0xFFFF00FFFF00FFFF;
        constexpr std::uint64_t kZeros = 0x3030003030003030 & kDigits;
        constexpr std::uint64_t kHigh = 0x8080008080008080;
        const std::uint64_t word = littleEndian(bytes + 1);
        const std::uint64_t digits = word & kDigits;
        // A digit neither borrows below '0' nor passes 0x7F above '9'; the lowest byte that is no
        // digit sets its high bit whatever the bytes above it do.
        const bool allDigits =
            (((digits + (0x4646004646004646 & kDigits)) | (digits - kZeros) | digits) & kHigh) == 0;
        const auto separator = [&](unsigned at) { return static_cast<char>(word >> (8 * at)); };
        if (!allDigits || bytes[0] != '[' || bytes[9] != ']' || separator(2) != ':' ||
            (separator(5) != ':' && separator(5) != '.') || separator(3) > '5') {
            return kNoCommonTag;
        }
        // Each pair of digits as its number, in the byte of its first digit.
        const std::uint64_t values = digits - kZeros;
        const std::uint64_t pairs = values * 10 + (values >> 8);
        const std::int64_t time = (std::int64_t{static_cast<std::uint8_t>(pairs)} * 60 +
                                   static_cast<std::uint8_t>(pairs >> 24)) *
                                      100 +
                                  static_cast<std::uint8_t>(pairs >> 48);
        const std::int64_t moved = time + step;
        constexpr std::int64_t kHundredMinutes = 600000;
        if (moved < 0 || moved >= kHundredMinutes) {
            return kNoCommonTag;
        }
        if (moved != time) {
            const auto minute = static_cast<unsigned>(moved) / 6000;
            const auto rest = static_cast<unsigned>(moved) - minute * 6000;
            const unsigned second = rest / 100;
            const std::uint64_t written = (word & ~kDigits) | kTwoDigits[minute] |
                                          std::uint64_t{kTwoDigits[second]} << 24 |
                                          std::uint64_t{kTwoDigits[rest - second * 100]} << 48;
            storeLittleEndian(bytes + 1, written);
        }
        return moved;
    }

    void noteTime(std::size_t index, std::int64_t hundredths) noexcept {
        if (hundredths != kNoCommonTag && index < times_.size()) {
            times_[index] = static_cast<std::int32_t>(hundredths * 10);
        }
    }

    // --- The common rows, rewritten first and together -----------------------------------------
    //
    // Most rows of a timed file are common rows (see rewriteCommonRow) that lie in the loaded
    // bytes. They are rewritten first, in parts of the rows side by side on worker threads where
    // there are cores, with nothing allocated and nothing shared but the bytes and times of their
    // own rows; each one rewritten is marked, and the rows left are rewritten after, in order.

    static constexpr std::size_t kBatch = 32;
    // Rows for a worker: fewer cost more to hand over than they take to rewrite.
    static constexpr std::size_t kPartRows = std::size_t{1} << 16;
    // As for the export: more workers win little on a loaded machine.
    static constexpr std::size_t kMostParts = 4;

    // Loaded rows not replaced, in one run of starts (see Sheet::rewriteRows).
    struct Run {
        std::size_t index;
        char* bytes;
        const std::uint32_t* starts;
        std::size_t count;
    };
    // A part's rows, from `begin` to `end` (a multiple of 64 but at the ends, so that no two parts
    // mark rows in the same word), and the rows it changed.
    struct Part {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::optional<std::size_t> firstChanged;
        std::size_t lastChanged = 0;
    };

    void rewriteCommonRuns(Sheet& sheet) {
        const std::size_t from = shift_.from();
        const std::size_t end = std::min(shift_.end(), sheet.count());
        std::array<Part, kMostParts> parts{};
        std::size_t partCount = 0;
        try {
            sheet.rewriteRows(
                from, end,
                [&](std::size_t index, char* bytes, const std::uint32_t* starts,
                    std::size_t count) {
                    if (count >= kBatch) {
                        runs_.push_back({index, bytes, starts, count});
                    }
                },
                [](std::size_t /*index*/, char* /*bytes*/, std::size_t /*size*/) {});
            if (runs_.empty()) {
                return;
            }
            written_.assign(end / 64 - from / 64 + 1, 0);
        } catch (const std::bad_alloc&) {
            // No memory for the marks: every row goes one by one, which needs none.
            runs_.clear();
            written_.clear();
            return;
        }
        partCount = std::clamp<std::size_t>((end - from) / kPartRows, 1, kMostParts);
        for (std::size_t part = 0; part < partCount; ++part) {
            parts[part].begin = part == 0 ? from : parts[part - 1].end;
            parts[part].end =
                part + 1 == partCount
                    ? end
                    : std::max(parts[part].begin,
                               (from + (end - from) * (part + 1) / partCount) / 64 * 64);
        }
        std::array<std::thread, kMostParts> workers;
        const bool cores = std::thread::hardware_concurrency() > 1;
        // Whether a worker took the part; with no thread to be had (or no memory for one), this
        // thread rewrites it.
        const auto handOver = [&](std::size_t part) {
            if (!cores) {
                return false;
            }
            try {
                workers[part] =
                    std::thread([this, &parts, part] { rewriteCommonPart(parts[part]); });
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        for (std::size_t part = 1; part < partCount; ++part) {
            if (!handOver(part)) {
                rewriteCommonPart(parts[part]);
            }
        }
        rewriteCommonPart(parts[0]);
        for (std::thread& worker : workers) {
            if (worker.joinable()) {
                worker.join();
            }
        }
        for (std::size_t part = 0; part < partCount; ++part) {
            if (parts[part].firstChanged) {
                changedRow(*parts[part].firstChanged);
                changedRow(parts[part].lastChanged);
            }
        }
    }

    void rewriteCommonPart(Part& part) noexcept {
        // Kept here until the end: parts lie side by side, and a write a row to one would take the
        // memory it shares with its neighbours away from their threads.
        Part mine = part;
        for (const Run& run : runs_) {
            const std::size_t begin = std::max(mine.begin, run.index);
            const std::size_t end = std::min(mine.end, run.index + run.count);
            for (std::size_t first = begin; first < end; first += kBatch) {
                rewriteCommonBatch(run, first, std::min(kBatch, end - first), mine);
            }
        }
        part = mine;
    }

    // A batch in which every row either begins with '[' or holds none, and the '[' and '<' bytes
    // are as many as the rows that begin with '[', has no '[' or '<' but those: its rows need no
    // look for tags inside them. Row 0 may begin with a byte-order mark, and rows with kept tags
    // take them in order: both are left for the rows after.
    void rewriteCommonBatch(const Run& run, std::size_t first, std::size_t rows,
                            Part& part) noexcept {
        if (first == 0 || keptWithin(first, first + rows)) {
            return;
        }
        const std::uint32_t* const starts = run.starts + (first - run.index);
        char* const bytes = run.bytes;
        std::size_t tagged = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            tagged += starts[row + 1] > starts[row] && bytes[starts[row]] == '[' ? 1 : 0;
        }
        if (countBrackets(bytes + starts[0], starts[rows] - starts[0]) != tagged) {
            return;
        }
        // The batch's rows rewritten, and those of them with a tag, a bit each from `first` on.
        std::uint64_t written = 0;
        std::uint64_t moved = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            char* const text = bytes + starts[row];
            // The row's line break is no part of a tag: a tag found runs to the row's end or less.
            const std::size_t span = starts[row + 1] - starts[row];
            if (span != 0 && text[0] == '[') {
                const std::int64_t time =
                    span >= kCommonLength ? moveCommonTag(text, commonStep_) : kNoCommonTag;
                if (time == kNoCommonTag) {
                    continue; // left for later
                }
                noteTime(first + row, time);
                moved |= std::uint64_t{1} << row;
            }
            written |= std::uint64_t{1} << row;
        }
        if (commonStep_ != 0 && moved != 0) {
            part.firstChanged = part.firstChanged.value_or(
                first + static_cast<std::size_t>(std::countr_zero(moved)));
            part.lastChanged = first + 63 - static_cast<std::size_t>(std::countl_zero(moved));
        }
        const std::size_t word = first / 64 - shift_.from() / 64;
        written_[word] |= written << (first % 64);
        if (first % 64 + rows > 64) {
            written_[word + 1] |= written >> (64 - first % 64);
        }
    }

    // Whether a tag of the rows from `first` to `end` keeps its bytes (known in the passes after
    // the first).
    bool keptWithin(std::size_t first, std::size_t end) const {
        if (pass_ == Pass::make) {
            return false;
        }
        const std::vector<RowChange>& kept = shift_.kept();
        const auto at =
            std::partition_point(kept.begin(), kept.end(),
                                 [&](const RowChange& change) { return change.row() < first; });
        return at != kept.end() && at->row() < end;
    }

    bool isWritten(std::size_t index) const {
        const std::size_t word = index / 64 - shift_.from() / 64;
        return word < written_.size() && (written_[word] >> (index % 64) & 1) != 0;
    }

    // The first row from `index` on, and before `end`, not rewritten yet; `end` when none is.
    std::size_t nextLeft(std::size_t index, std::size_t end) const {
        while (index < end) {
            const std::size_t word = index / 64 - shift_.from() / 64;
            if (word >= written_.size()) {
                return index;
            }
            const std::uint64_t left = ~written_[word] >> (index % 64);
            if (left != 0) {
                return std::min(end, index + static_cast<std::size_t>(std::countr_zero(left)));
            }
            index = (index / 64 + 1) * 64;
        }
        return end;
    }

    // The span of rows a byte changed in: the common rows are rewritten before the rest.
    void changedRow(std::size_t index) {
        if (made_ != nullptr) {
            made_->firstChanged_ = changed_ ? std::min(made_->firstChanged_, index) : index;
            made_->lastChanged_ = changed_ ? std::max(made_->lastChanged_, index) : index;
        }
        changed_ = true;
    }

    void rewriteRow(Sheet& sheet, std::size_t index, char* bytes, std::size_t size, TagShift* made,
                    TagMove* move) {
        const std::string_view row(bytes, size);

        std::size_t ordinal = 0;
        bool widened = false;
        std::optional<std::int32_t> leadingTime;
        newTags_.clear();
        forEachTag(row, index, shift_.encoding() == Encoding::Utf8,
                   [&](const LeadingTag& tag, bool leading) {
                       const std::string_view before = row.substr(tag.offset, tag.length);
                       NewTag written{tag.offset, tag.length};
                       const std::int32_t time =
                           newTag(index, ordinal++, tag, before, written, made, move);
                       if (leading) {
                           leadingTime = time;
                       }
                       if (written.text() != before) {
                           widened = widened || written.size != tag.length;
                           newTags_.push_back(written);
                       }
                       return true;
                   });
        if (!newTags_.empty()) {
            if (widened) {
                std::string text(row);
                for (auto tag = newTags_.rbegin(); tag != newTags_.rend(); ++tag) {
                    text.replace(tag->offset, tag->length, tag->data(), tag->size);
                }
                sheet.replace(index, text);
            } else {
                for (const NewTag& tag : newTags_) {
                    std::memcpy(bytes + tag.offset, tag.data(), tag.size);
                }
            }
            changedRow(index);
        }
        if (leadingTime && index < times_.size()) {
            times_[index] = *leadingTime;
        }
        done_ = index + 1;
    }

    const TagShift& shift_;
    Pass pass_;
    std::span<std::int32_t> times_;
    std::int64_t hundredthsDelta_;
    // What a common row's tag moves by in this pass, in hundredths.
    std::int64_t commonStep_;
    std::size_t done_;
    std::size_t kept_ = 0; // the next kept tag
    bool changed_ = false;
    std::vector<NewTag> newTags_;
    TagShift* made_ = nullptr;
    Brackets brackets_{{}};
    std::vector<Run> runs_;
    // A bit a row from the word of row from() on: rewritten with the common rows.
    std::vector<std::uint64_t> written_;
};

TagMove makeShift(Sheet& sheet, std::size_t from, std::int32_t delta, Encoding encoding,
                  std::span<std::int32_t> leadingTimes) {
    const bool utf8 = encoding == Encoding::Utf8;
    TagMove move;
    // The first row that changes is kept as changes, as a nudge is: the edit then tells its row
    // and its first tag as any other does.
    std::vector<LeadingTag> tags;
    std::size_t row = from;
    for (; row < sheet.count() && move.edit.empty(); ++row) {
        moveRow(sheet.row(row), row, delta, utf8, move, tags);
    }
    if (move.edit.empty()) {
        return move;
    }
    makeEdit(sheet, move.edit);
    if (row < sheet.count()) {
        std::unique_ptr<TagShift> shift;
        std::optional<TagShiftMaker> maker;
        try {
            shift = std::make_unique<TagShift>(row, sheet.count(), delta, encoding);
            maker.emplace(*shift, TagShiftMaker::Pass::make, leadingTimes);
            if (maker->run(sheet, shift.get(), &move)) {
                move.edit.shift = std::move(shift);
            }
        } catch (...) {
            // Out of memory part way: the rows are given back as they were, and no edit is made.
            if (maker) {
                maker->takeBackCommonRowsFrom(maker->done());
                TagShiftMaker::takeBackPart(sheet, *shift, maker->done(), leadingTimes);
            }
            takeBackEdit(sheet, move.edit);
            throw;
        }
    }
    return move;
}

void remakeShift(Sheet& sheet, const TagShift& shift, std::span<std::int32_t> leadingTimes) {
    TagShiftMaker(shift, TagShiftMaker::Pass::remake, leadingTimes).run(sheet, nullptr, nullptr);
}

void takeBackShift(Sheet& sheet, const TagShift& shift, std::span<std::int32_t> leadingTimes) {
    TagShiftMaker(shift, TagShiftMaker::Pass::takeBack, leadingTimes).run(sheet, nullptr, nullptr);
}

Edit resetTag(const Sheet& sheet, std::size_t row, Encoding encoding) {
    if (row >= sheet.count()) {
        return {};
    }
    const std::string_view text = sheet.row(row);
    if (!leadingTag(text, row)) {
        return {};
    }
    const std::vector<LeadingTag> tags = rowTags(text, row, encoding);
    // The tags inside the text go from the last one back, then the leading one becomes "[]": each
    // change's place is still where it was found.
    Edit edit;
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
        const bool leading = tag == std::prev(tags.rend());
        edit.changes.emplace_back(row, tag->offset, text.substr(tag->offset, tag->length),
                                  leading ? kEmptyTag : std::string_view{});
    }
    return edit;
}

} // namespace permina::core
