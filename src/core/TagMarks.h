#pragma once

#include "EditRecord.h"
#include "Encoding.h"
#include "LyricTiming.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace permina::core {

class Sheet;

// One time tag of the sheet where a view of the song marks it: the row, which of the row's tags
// (0 the leading one, then the tags inside the text, see rowTags) and its time.
struct TagMark {
    std::size_t row = 0;
    std::size_t tag = 0;
    std::int32_t milliseconds = 0;
    bool operator==(const TagMark&) const = default;
};

// The tags of one row, and of every row in order.
std::vector<TagMark> rowMarks(std::string_view row, std::size_t index, Encoding encoding);
std::vector<TagMark> tagMarks(const Sheet& sheet, Encoding encoding);

// A mora of a reading that its ruby line times (the first mora of each is its parent's tag in the
// row, a TagMark): the row under the reading and the mora's time in the song.
struct MoraMark {
    std::size_t row = 0;
    std::int32_t milliseconds = 0;
    bool operator==(const MoraMark&) const = default;
};

// Every tag of a sheet as a mark, by row and then by tag, kept in step with edits row by row: what
// a view of the song draws. It also knows where the marks' times go backwards: between two such
// places the marks run in time order, and a view finds those of a stretch of time by a search.
// Beside them, the morae the readings time, in time order, read from the rows' timing (see
// LyricTiming.h) again after each edit while the sheet has ruby.
class TagMarkIndex {
public:
    // Hears of marks that went (`step` -1) or came (+1), while the index changes.
    using Counted = std::function<void(std::span<const TagMark> marks, int step)>;
    // The time of a row's leading tag when it is known without a look at the row.
    using KnownTime = std::function<std::optional<std::int32_t>(std::size_t row)>;

    // Reads every row of the sheet.
    void rebuild(const Sheet& sheet, Encoding encoding);
    void clear() { *this = TagMarkIndex(); }

    // After `edit` was made or taken back on `sheet`: its rows' marks are read again. A shift's
    // rows keep their tags in number and order, so their marks take the new times in place.
    struct Followed {
        std::vector<TagMark> changed; // the marks that went and came, when not rebuilt
        bool rebuilt = false;         // every row was read again (many rows, or tags that came)
        bool movedMany = false;    // a shift's rows took new times: marks moved all over the song
        bool moraeChanged = false; // the morae's marks were read again
    };
    Followed follow(const Sheet& sheet, const Edit& edit, Encoding encoding,
                    const KnownTime& knownTime, const Counted& counted);

    const std::vector<TagMark>& marks() const { return marks_; }
    // Where a row's marks lie in marks(): [first, last).
    std::pair<std::size_t, std::size_t> marksOfRow(std::size_t row) const;
    // Each i with marks()[i] later than marks()[i + 1], in order.
    const std::vector<std::size_t>& descents() const { return descents_; }
    // The morae the readings time, by time (and row).
    const std::vector<MoraMark>& moraMarks() const { return moraMarks_; }

private:
    bool followShift(const Sheet& sheet, const TagShift& shift, Encoding encoding,
                     const KnownTime& knownTime);
    // forgetDescents drops those of the pairs from the one before `begin` to the one at `end`;
    // noteDescents finds them again there.
    void forgetDescents(std::size_t begin, std::size_t end);
    void noteDescents(std::size_t begin, std::size_t end);
    // The places of marks from `at` on move by `by` (marks went or came before them).
    void moveDescents(std::size_t at, std::ptrdiff_t by);
    // Reads the morae's marks of every row again; false when there were and are none.
    bool readMorae(const Sheet& sheet, Encoding encoding);

    // An edit of more rows than this is cheaper to follow by reading every row again.
    static constexpr std::size_t kMostRowsInStep = 1024;
    std::vector<TagMark> marks_;
    std::vector<std::size_t> descents_;
    LyricTiming timing_;
    std::vector<MoraMark> moraMarks_;
};

// The times tag `tag` of row `row` may take without passing the tag before it or the tag after it
// in the sheet (the row's own tags, or the nearest tagged rows above and below). A tag already
// past a neighbour may move back towards it but no further past it. Nothing when there is no
// such tag.
struct TagRange {
    std::int32_t earliest = 0;
    std::int32_t latest = 0;
    bool operator==(const TagRange&) const = default;
};
std::optional<TagRange> tagRange(const Sheet& sheet, std::size_t row, std::size_t tag,
                                 Encoding encoding);

// The edit that sets tag `tag` of row `row` to `milliseconds`, held within its range, in the form
// the tag has (a form of hundredths is rounded up where rounding down would pass the tag before);
// nothing when there is no such tag or it already reads that.
std::optional<Edit> setTagEdit(const Sheet& sheet, std::size_t row, std::size_t tag,
                               std::int32_t milliseconds, Encoding encoding);

} // namespace permina::core
