#pragma once

#include "Memory.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace permina::core {

// Row starts as offsets into the loaded bytes, in blocks that double in size, so that
// growing them never copies and a small file takes little; each block keeps the offset its
// entries count from, so files past 4 GiB work.
class RowStarts {
public:
    // Room for about `expected` entries in the first block, so that a large file's offsets
    // lie in few large blocks.
    explicit RowStarts(std::size_t expected = 0)
        : firstShift_(std::max<unsigned>(12, static_cast<unsigned>(std::bit_width(expected)))) {}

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
        return part.base +
               reinterpret_cast<const std::uint32_t*>(part.offsets.data())[at - (first << block)];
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
            visit(reinterpret_cast<const std::uint32_t*>(part.offsets.data()), taken, part.base);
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

} // namespace permina::core
