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
    // Hands `visit(index, bytes, size)` rows `from` to `end` (one past the last) in order, each
    // writable where it lies: `visit` may overwrite a row's bytes but not change its length, or
    // replace() the row it is handed, and change nothing else. One pass, with no row looked up
    // alone: what a shift of every row costs.
    template <typename Visit> void rewriteRows(std::size_t from, std::size_t end, Visit&& visit);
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

template <typename Visit>
void Sheet::rewriteRows(std::size_t from, std::size_t end, Visit&& visit) {
    end = std::min(end, count());
    const std::size_t loadedEnd = std::min(end, loadedRows_);
    if (from < loadedEnd) {
        char* const loaded = loaded_.data();
        std::size_t begin = 0;
        // Each row from where it starts to where the next one does, less its line break.
        starts_.forEachFrom(from, loadedEnd + 1, [&](std::size_t index, std::size_t next) {
            if (index != from) {
                const std::size_t row = index - 1;
                if (isReplaced(row)) {
                    std::string& text = replaced_.at(row);
                    visit(row, text.data(), text.size());
                } else {
                    std::size_t stop = next;
                    if (stop > begin && (loaded[stop - 1] == '\n' || loaded[stop - 1] == '\r')) {
                        const bool crLf = loaded[stop - 1] == '\n' && stop - 1 > begin &&
                                          loaded[stop - 2] == '\r';
                        stop -= crLf ? 2 : 1;
                    }
                    visit(row, loaded + begin, stop - begin);
                }
            }
            begin = next;
        });
    }
    for (std::size_t index = std::max(from, loadedRows_); index < end; ++index) {
        std::string& text = added_[index - loadedRows_];
        visit(index, text.data(), text.size());
    }
}

} // namespace permina::core
