#include "RowStarts.h"

#include <new>

namespace permina::core {

void RowStarts::pushIntoNewPart(std::size_t offset) {
    if (free_ != 0) {
        throw std::bad_alloc(); // rows of gigabytes each: more than the sheet can address
    }
    const std::size_t block = parts_.size();
    const std::size_t entries = (std::size_t{1} << firstShift_) << block;
    parts_.push_back({offset, startsBlock(entries * sizeof(std::uint32_t))});
    base_ = offset;
    next_ = reinterpret_cast<std::uint32_t*>(parts_.back().offsets.data());
    free_ = entries;
    push(offset);
}

} // namespace permina::core
