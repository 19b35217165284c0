#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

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
    // `size` bytes of undefined content.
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

// Memory for row starts. Nothing is kept between sheets: core holds no state of the process (a
// reload of 1M rows faults its pages in afresh, some 3 ms in huge pages).
Block startsBlock(std::size_t size);

} // namespace permina::core
