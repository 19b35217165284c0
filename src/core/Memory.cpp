/*
 * Gives out and takes back raw memory for Block, and builds the growable Bytes on top of it. A
 * Block is freed by its own release function when it was adopted, else by the counterpart of what
 * allocated it, which is worked out from the size alone. Bytes counts the bytes in use apart from
 * the block's size, so it can shrink in place and later grow into the spare room.
 */
#include "Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace permina::core {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

char* allocate(std::size_t size) {
#if defined(__linux__)
    if (size >= kHugePage) {
        void* memory =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // Huge pages for the whole 2 MiB spans only: a partly used one at the end would cost
        // up to 2 MiB for a few bytes. A hint: without it, small pages do.
        const auto begin = reinterpret_cast<std::uintptr_t>(memory);
        // Rounds the start up and the end down to 2 MiB: 4 MiB mapped at 3 MiB gives 4 MiB and 6
        // MiB, one whole span. Only 2 MiB mapped there gives 4 MiB for both, and no hint.
        const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
        if (first < last) {
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
        return static_cast<char*>(memory);
    }
#endif
    return static_cast<char*>(::operator new(size));
}

void release(char* data, std::size_t size) {
#if defined(__linux__)
    // The same test as in allocate, so `size` must be the size asked for there: mapped memory
    // cannot go to operator delete, nor the other way round.
    if (size >= kHugePage) {
        ::munmap(data, size);
        return;
    }
#endif
    ::operator delete(data);
}

} // namespace

Block startsBlock(std::size_t size) {
    return Block(size);
}

Block::Block(std::size_t size) : data_(size != 0 ? allocate(size) : nullptr), size_(size) {}

Block Block::adopt(char* data, std::size_t size, Release release) {
    Block block;
    block.data_ = data;
    block.size_ = size;
    block.release_ = release;
    return block;
}

void Block::free() {
    if (release_ != nullptr) {
        release_(data_, size_);
    } else if (data_ != nullptr) {
        release(data_, size_);
    }
}

Block::~Block() {
    free();
}

Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      release_(std::exchange(other.release_, nullptr)) {}

Block& Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        release_ = std::exchange(other.release_, nullptr);
    }
    return *this;
}

Bytes::Bytes(std::size_t size) : block_(size), size_(size) {}

Bytes Bytes::copyOf(std::string_view bytes) {
    Bytes copy(bytes.size());
    if (!bytes.empty()) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
    }
    return copy;
}

// A larger `size` is ignored. The block keeps its own size, which release needs whole.
void Bytes::shrink(std::size_t size) {
    if (size < size_) {
        size_ = size;
    }
}

void Bytes::append(std::string_view bytes) {
    if (bytes.size() > block_.size() - size_) {
        // Grows by at least half, so that many small appends copy little: with 90 of 100 bytes
        // used, adding 20 makes 150, while adding 100 makes 190.
        Block larger(std::max(size_ + bytes.size(), block_.size() + block_.size() / 2));
        if (size_ != 0) {
            std::memcpy(larger.data(), block_.data(), size_);
        }
        block_ = std::move(larger);
    }
    if (!bytes.empty()) {
        std::memcpy(block_.data() + size_, bytes.data(), bytes.size());
    }
    size_ += bytes.size();
}

} // namespace permina::core
