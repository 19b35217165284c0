#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace permina::core {

// Values kept in order in blocks of at most 2 * kBlock, so that an insertion or a removal moves
// the values of one block and a few block handles, however many values there are: one sorted
// vector of a million would move them all for a value that goes near its front.
template <typename T, std::size_t kBlock = 1024> class SortedBlocks {
    static_assert(kBlock > 0);

public:
    // Takes values already in order.
    void assign(std::vector<T> sorted) {
        blocks_.clear();
        size_ = sorted.size();
        for (std::size_t at = 0; at < sorted.size(); at += kBlock) {
            const std::size_t end = std::min(sorted.size(), at + kBlock);
            blocks_.emplace_back(std::make_move_iterator(sorted.begin() + difference(at)),
                                 std::make_move_iterator(sorted.begin() + difference(end)));
        }
    }

    // Every value, in order.
    std::vector<T> values() const {
        std::vector<T> all;
        all.reserve(size_);
        for (const std::vector<T>& block : blocks_) {
            all.insert(all.end(), block.begin(), block.end());
        }
        return all;
    }

    // Every value, in order, moved out: none is left.
    std::vector<T> take() {
        std::vector<T> all = values();
        blocks_.clear();
        size_ = 0;
        return all;
    }

    std::size_t size() const { return size_; }

    // Lets `change` alter every value where it lies, in order; true when they are still in order
    // after it. When not, they must be taken out and sorted before any other use.
    template <typename Change> bool changeEach(Change change) {
        const T* previous = nullptr;
        bool inOrder = true;
        for (std::vector<T>& block : blocks_) {
            for (T& value : block) {
                change(value);
                inOrder = inOrder && (previous == nullptr || !(value < *previous));
                previous = &value;
            }
        }
        return inOrder;
    }

    // After the values equal to it.
    void insert(const T& value) {
        ++size_;
        if (blocks_.empty()) {
            blocks_.push_back({value});
            return;
        }
        // The first block with a value after it; values equal to it may end the block before.
        auto block =
            std::upper_bound(blocks_.begin(), blocks_.end(), value,
                             [](const T& v, const std::vector<T>& b) { return v < b.back(); });
        if (block == blocks_.end()) {
            block = std::prev(blocks_.end());
        }
        block->insert(std::upper_bound(block->begin(), block->end(), value), value);
        if (block->size() >= 2 * kBlock) {
            std::vector<T> upper(std::make_move_iterator(block->begin() + difference(kBlock)),
                                 std::make_move_iterator(block->end()));
            block->resize(kBlock);
            blocks_.insert(std::next(block), std::move(upper));
        }
    }

    // Takes away one value equal to `value`; false when there is none.
    bool erase(const T& value) {
        const auto block =
            std::lower_bound(blocks_.begin(), blocks_.end(), value,
                             [](const std::vector<T>& b, const T& v) { return b.back() < v; });
        if (block == blocks_.end()) {
            return false;
        }
        const auto found = std::lower_bound(block->begin(), block->end(), value);
        if (found == block->end() || value < *found) {
            return false;
        }
        block->erase(found);
        --size_;
        if (block->empty()) {
            blocks_.erase(block);
        }
        return true;
    }

    // The last value not after `key`, where less(key, value) says that the value is after it
    // (as for std::upper_bound); nullptr when every value is after it.
    template <typename Key, typename Less> const T* lastNotAfter(const Key& key, Less less) const {
        const auto block = std::upper_bound(
            blocks_.begin(), blocks_.end(), key,
            [&](const Key& k, const std::vector<T>& b) { return less(k, b.back()); });
        if (block != blocks_.end()) {
            const auto after = std::upper_bound(block->begin(), block->end(), key, less);
            if (after != block->begin()) {
                return &*std::prev(after);
            }
        }
        return block == blocks_.begin() ? nullptr : &std::prev(block)->back();
    }

private:
    static std::ptrdiff_t difference(std::size_t at) { return static_cast<std::ptrdiff_t>(at); }

    std::vector<std::vector<T>> blocks_; // none empty
    std::size_t size_ = 0;
};

} // namespace permina::core
