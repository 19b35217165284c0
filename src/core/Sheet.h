#pragma once

#include "Memory.h"
#include "RowCut.h"
#include "RowStarts.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace permina::core {

// The lyric sheet: an ordered list of byte rows, none holding CR, LF or a zero byte.
//
// Rows are never converted: what is read is what is written back. A loaded file stays in one
// buffer and each of its rows costs four bytes, the offset where it begins; where it ends follows
// from where the next one begins. Rows changed or added later live in storage of their own. Rows
// may be of any length.
class Sheet {
public:
    Sheet();
    ~Sheet();
    Sheet(Sheet&&) noexcept;
    Sheet& operator=(Sheet&&) noexcept;
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // Cuts file bytes into rows. CR LF, a lone LF and a lone CR each end a row; LF CR and
    // CR CR LF leave an empty row between; a final line break makes no empty row after it;
    // everything from the first zero byte on is ignored. Throws std::bad_alloc when memory runs
    // out (or a file is too large to address).
    static Sheet fromBytes(Bytes bytes);
    static Sheet fromBytes(std::string_view bytes) { return fromBytes(Bytes::copyOf(bytes)); }
    static Sheet fromBytes(const std::string& bytes) { return fromBytes(std::string_view(bytes)); }
    static Sheet fromBytes(const char* bytes) { return fromBytes(std::string_view(bytes)); }

    // The file bytes of the sheet: every row followed by CR LF, the last one included.
    std::string toBytes() const;
    // The exact size of toBytes().
    std::size_t byteSize() const;
    // The same bytes as toBytes(), handed to `put` in order as pieces, so that they need not be
    // copied into one buffer first: rows that still lie in the loaded bytes followed by CR LF go
    // out as they lie there, a whole run of them as one piece; other rows go out with a CR LF.
    void forEachPiece(const std::function<void(std::string_view)>& put) const;

    // True when fromBytes met a zero byte and so left part of the bytes out: the sheet is not the
    // whole file, and saving it would drop the rest.
    bool cutAtZeroByte() const { return cutAtZeroByte_; }

    std::size_t count() const { return loadedRows_ + added_.size(); }
    bool empty() const { return count() == 0; }
    // Throws std::out_of_range for a row that does not exist.
    std::string_view row(std::size_t index) const;

    void replace(std::size_t index, std::string_view text);
    // Replaces `length` bytes at byte `at` of the row with `text`. Bytes of the same length (a tag
    // moved) are written where the row lies, whatever its length, so a change costs its own size.
    // Throws std::out_of_range for a row or bytes that do not exist.
    void splice(std::size_t index, std::size_t at, std::size_t length, std::string_view text);
    void append(std::string_view text);
    // Hands rows `from` to `end` (one past the last) in order, each writable where it lies, in one
    // pass with no row looked up alone: what a shift of every row costs. Runs of loaded rows not
    // replaced since go to `visitRun(index, bytes, starts, count)` at once, row index + i lying
    // from bytes + starts[i] to bytes + starts[i + 1], its line break included (see textEnd), so
    // that a run can be looked through as one span; every other row goes to
    // `visit(index, bytes, size)`. Either may overwrite a row's bytes but not change its length,
    // or replace() a row it is handed, and change nothing else.
    template <typename VisitRun, typename Visit>
    void rewriteRows(std::size_t from, std::size_t end, VisitRun&& visitRun, Visit&& visit);
    // Where a loaded row's text ends, given where it begins and where the next row does: before
    // its CR LF, CR or LF, or at `next` when it has none (a zero byte or the end of the data
    // ended it).
    static std::size_t textEnd(const char* bytes, std::size_t begin, std::size_t next) {
        if (next > begin && (bytes[next - 1] == '\n' || bytes[next - 1] == '\r')) {
            const bool crLf =
                bytes[next - 1] == '\n' && next - 1 > begin && bytes[next - 2] == '\r';
            return next - (crLf ? 2 : 1);
        }
        return next;
    }
    // The bytes rows were cut from at the load; a loaded row not replaced since lies in them.
    std::string_view loadedBytes() const { return loaded_.view(); }
    // Takes away the last row (an added row being taken back). Does nothing on an empty sheet.
    void removeLast();
    void clear();

private:
    // Calls `visit(index, begin, next)` for each loaded row in order: where the row starts in the
    // loaded bytes and where the next one does. One pass over the starts, part by part.
    template <typename Visit> void forEachLoadedRow(Visit&& visit) const;
    std::string_view loadedRow(std::size_t index) const;
    // A loaded row's text from where it starts and where the next one does, its break left out.
    std::string_view loadedText(std::size_t begin, std::size_t next) const;
    // The first row from `index` on, and before `end`, that is replaced; `end` when none is.
    std::size_t nextReplaced(std::size_t index, std::size_t end) const;
    bool isReplaced(std::size_t index) const {
        return index / 64 < replacedBits_.size() && (replacedBits_[index / 64] >> (index % 64) & 1);
    }

    Bytes loaded_;
    // loadedRows_ + 1 entries: the last one is where the row after the last loaded one would
    // begin, so that every loaded row's end is known.
    RowStarts starts_;
    std::size_t loadedRows_ = 0;
    // Loaded rows replaced since: one bit per loaded row (made on the first replacement), and
    // their texts.
    std::vector<std::uint64_t> replacedBits_;
    std::unordered_map<std::size_t, std::string> replaced_;
    // Rows after the loaded ones.
    std::deque<std::string> added_;
    bool cutAtZeroByte_ = false;
};

template <typename VisitRun, typename Visit>
void Sheet::rewriteRows(std::size_t from, std::size_t end, VisitRun&& visitRun, Visit&& visit) {
    end = std::min(end, count());
    const std::size_t loadedEnd = std::min(end, loadedRows_);
    char* const loaded = loaded_.data();
    // A loaded row by itself: replaced, or the last of a part of the starts, whose end lies in
    // the next part.
    const auto visitOne = [&](std::size_t row) {
        if (isReplaced(row)) {
            std::string& text = replaced_.at(row);
            visit(row, text.data(), text.size());
        } else {
            const std::size_t begin = starts_[row];
            visit(row, loaded + begin, textEnd(loaded, begin, starts_[row + 1]) - begin);
        }
    };
    std::size_t first = 0; // the index of the part's first entry
    starts_.forEachPart(from < loadedEnd ? loadedEnd + 1 : 0,
                        [&](const std::uint32_t* offsets, std::size_t taken, std::size_t base) {
                            // The rows whose start and end both lie in this part, split where a row
                            // is replaced.
                            const std::size_t stop = std::min(first + taken - 1, loadedEnd);
                            for (std::size_t row = std::max(from, first); row < stop;) {
                                const std::size_t replaced = nextReplaced(row, stop);
                                if (replaced > row) {
                                    visitRun(row, loaded + base, offsets + (row - first),
                                             replaced - row);
                                }
                                if (replaced < stop) {
                                    visitOne(replaced);
                                }
                                row = replaced + 1;
                            }
                            const std::size_t last = first + taken - 1;
                            if (last >= from && last < loadedEnd) {
                                visitOne(last);
                            }
                            first += taken;
                        });
    for (std::size_t index = std::max(from, loadedRows_); index < end; ++index) {
        std::string& text = added_[index - loadedRows_];
        visit(index, text.data(), text.size());
    }
}

} // namespace permina::core
