#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

// The lyric sheet: an ordered list of byte rows, none holding CR, LF or a zero byte.
//
// Rows are never converted: what is read is what is written back. A loaded file stays in one
// buffer and the rows are views into it, so a large file costs little more than its own size;
// rows changed or added later live in storage of their own. Rows may be of any length.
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
    // everything from the first zero byte on is ignored.
    static Sheet fromBytes(std::string bytes);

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

    std::size_t count() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::string_view row(std::size_t index) const { return rows_.at(index); }

    void replace(std::size_t index, std::string_view text);
    void append(std::string_view text);
    // Takes away the last row (an added row being taken back). Does nothing on an empty sheet.
    void removeLast();
    void clear();

private:
    std::string_view keep(std::string_view text);

    // Held behind a pointer so that moving a sheet never moves the bytes its rows point into.
    struct Storage {
        std::string loaded;
        std::deque<std::string> added;
    };
    std::unique_ptr<Storage> storage_;
    std::vector<std::string_view> rows_;
    bool cutAtZeroByte_ = false;
};

} // namespace permina::core
