#pragma once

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

// Memory for large data: not zero-filled when made, and for large sizes taken straight from the
// system in huge pages where it offers them. A fresh page costs a fault when first touched (on
// some virtual machines a costly one), so a large file loads many times faster in pages of 2 MiB
// than in pages of 4 KiB.
class Block {
public:
    Block() = default;
    explicit Block(std::size_t size);
    ~Block();
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // Memory made elsewhere (a mapped file, say), handed back to `release` when the block goes.
    using Release = void (*)(char* data, std::size_t size);
    static Block adopt(char* data, std::size_t size, Release release);

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void free();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    Release release_ = nullptr; // null: memory of our own
};

// An owned block of bytes that is not zero-filled when made: a file is read straight into it,
// so loading a large file never writes its memory twice.
class Bytes {
public:
    Bytes() = default;
    // `size` bytes of undefined content. A large block may be memory an earlier sheet let go of.
    explicit Bytes(std::size_t size);
    // All the bytes of a block.
    explicit Bytes(Block block) : block_(std::move(block)), size_(block_.size()) {}
    static Bytes copyOf(std::string_view bytes);

    char* data() { return block_.data(); }
    const char* data() const { return block_.data(); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {block_.data(), size_}; }
    operator std::string_view() const { return view(); }

    // Keeps only the first `size` bytes; the memory stays as it is.
    void shrink(std::size_t size);
    // Adds bytes at the end, moving the block to a larger one when it is full.
    void append(std::string_view bytes);

private:
    Block block_;
    std::size_t size_ = 0;
};

// The instructions that cutting bytes into rows uses: the best the processor has, or those of
// every x86-64 processor. Tests choose each in turn, so that both are checked on any machine.
enum class CutInstructions { best, plain };
void useCutInstructions(CutInstructions which);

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
    // Takes away the last row (an added row being taken back). Does nothing on an empty sheet.
    void removeLast();
    void clear();

private:
    // Row starts as offsets into the loaded bytes, in blocks that double in size, so that
    // growing them never copies and a small file takes little; each block keeps the offset its
    // entries count from, so files past 4 GiB work.
    class Starts {
    public:
        // Room for about `expected` entries in the first block, so that a large file's offsets
        // lie in few large blocks.
        explicit Starts(std::size_t expected = 0)
            : firstShift_(std::max<unsigned>(12, static_cast<unsigned>(std::bit_width(expected)))) {
        }

        void push(std::size_t offset) {
            const std::size_t relative = offset - base_;
            if (free_ == 0 || relative > UINT32_MAX) {
                pushIntoNewPart(offset);
                return;
            }
            *next_++ = static_cast<std::uint32_t>(relative);
            --free_;
            ++size_;
        }
        std::size_t operator[](std::size_t index) const {
            const std::size_t first = std::size_t{1} << firstShift_;
            const std::size_t at = index + first;
            const auto block = static_cast<std::size_t>(std::bit_width(at)) - 1 - firstShift_;
            const Part& part = parts_[block];
            return part.base + reinterpret_cast<const std::uint32_t*>(
                                   part.offsets.data())[at - (first << block)];
        }
        std::size_t size() const { return size_; }

        // Hands `visit` the first `count` entries in order, a part at a time: the part's offsets,
        // how many of them to take, and the offset they count from. Every part but the last is
        // full, so that entry `index` of the whole is the sum of the counts before it.
        template <typename Visit> void forEachPart(std::size_t count, Visit&& visit) const {
            std::size_t length = std::size_t{1} << firstShift_;
            for (const Part& part : parts_) {
                if (count == 0) {
                    break;
                }
                const std::size_t taken = std::min(count, length);
                visit(reinterpret_cast<const std::uint32_t*>(part.offsets.data()), taken,
                      part.base);
                count -= taken;
                length *= 2;
            }
        }

        // Entries written straight at next(), each an offset from base(): room() of them fit
        // in the last part, and fits() says whether an offset does; used() counts them in.
        std::uint32_t* next() const { return next_; }
        std::size_t room() const { return free_; }
        std::size_t base() const { return base_; }
        bool fits(std::size_t offset) const { return offset - base_ <= UINT32_MAX; }
        void used(std::size_t count) {
            next_ += count;
            free_ -= count;
            size_ += count;
        }

    private:
        unsigned firstShift_;
        struct Part {
            std::size_t base;
            Block offsets;
        };
        void pushIntoNewPart(std::size_t offset);

        std::vector<Part> parts_;
        std::size_t size_ = 0;
        // Where the next entry goes in the last part, and the room left there.
        std::uint32_t* next_ = nullptr;
        std::size_t free_ = 0;
        std::size_t base_ = 0;
    };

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
    Starts starts_;
    std::size_t loadedRows_ = 0;
    // Loaded rows replaced since: one bit per loaded row (made on the first replacement), and
    // their texts.
    std::vector<std::uint64_t> replacedBits_;
    std::unordered_map<std::size_t, std::string> replaced_;
    // Rows after the loaded ones.
    std::deque<std::string> added_;
    bool cutAtZeroByte_ = false;
};

} // namespace permina::core
