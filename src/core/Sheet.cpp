#include "Sheet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace permina::core {

// --- Block and Bytes ---------------------------------------------------------------------------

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
    if (size >= kHugePage) {
        ::munmap(data, size);
        return;
    }
#endif
    ::operator delete(data);
}

} // namespace

Block::Block(std::size_t size) : data_(size != 0 ? allocate(size) : nullptr), size_(size) {}

Block::~Block() {
    if (data_ != nullptr) {
        release(data_, size_);
    }
}

Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Block& Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) {
            release(data_, size_);
        }
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Bytes Bytes::copyOf(std::string_view bytes) {
    Bytes copy(bytes.size());
    if (!bytes.empty()) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
    }
    return copy;
}

void Bytes::shrink(std::size_t size) {
    if (size < size_) {
        size_ = size;
    }
}

void Bytes::append(std::string_view bytes) {
    if (bytes.size() > block_.size() - size_) {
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

// --- Cutting bytes into rows -----------------------------------------------------------------

namespace {

// One bit per byte of the 64 at `p`: set where the byte is CR, LF or zero.
std::uint64_t breaksIn64(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                         _mm_cmpeq_epi8(bytes, zero));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit)))
                << (16 * part);
    }
    return mask;
#else
    // Eight bytes at a time: a byte is CR, LF or zero when x ^ byte has a zero byte there.
    std::uint64_t mask = 0;
    for (int word = 0; word < 8; ++word) {
        std::uint64_t x;
        std::memcpy(&x, p + 8 * word, 8);
        for (int i = 0; i < 8; ++i) {
            const auto byte = static_cast<unsigned char>(x >> (8 * i));
            if (byte == '\r' || byte == '\n' || byte == 0) {
                mask |= std::uint64_t{1} << (8 * word + i);
            }
        }
    }
    return mask;
#endif
}

} // namespace

void Sheet::Starts::pushIntoNewPart(std::size_t offset) {
    if (free_ != 0) {
        throw std::bad_alloc(); // rows of gigabytes each: more than the sheet can address
    }
    const std::size_t block = parts_.size();
    const std::size_t entries = (std::size_t{1} << firstShift_) << block;
    parts_.push_back({offset, Block(entries * sizeof(std::uint32_t))});
    base_ = offset;
    next_ = reinterpret_cast<std::uint32_t*>(parts_.back().offsets.data());
    free_ = entries;
    push(offset);
}

Sheet::Sheet() = default;
Sheet::~Sheet() = default;
Sheet::Sheet(Sheet&&) noexcept = default;
Sheet& Sheet::operator=(Sheet&&) noexcept = default;

Sheet Sheet::fromBytes(Bytes bytes) {
    Sheet sheet;
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    // Lyrics run to some 40 bytes a row: room for rows of 64 bytes at first, more as needed.
    sheet.starts_ = Starts(size / 64);
    Starts& starts = sheet.starts_;

    // One pass finds every CR, LF and the first zero byte, 64 bytes at a time; each line break
    // found ends a row. `rowStart` is where the current row began.
    std::size_t rowStart = 0;
    std::size_t stop = size; // where the rows end: the end of the data, or the first zero byte
    bool cut = false;
    const auto take = [&](std::uint64_t mask, std::size_t base) {
        while (mask != 0) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
            mask &= mask - 1;
            if (at < rowStart) {
                continue; // the LF of a CR LF, already stepped over
            }
            const char byte = data[at];
            if (byte == '\0') {
                stop = at;
                cut = true;
                return false;
            }
            starts.push(rowStart);
            rowStart = at + 1;
            if (byte == '\r' && rowStart < size && data[rowStart] == '\n') {
                ++rowStart;
            }
        }
        return true;
    };

    std::size_t pos = 0;
    bool more = true;
    for (; more && pos + 64 <= size; pos += 64) {
        more = take(breaksIn64(data + pos), pos);
    }
    if (more && pos < size) {
        char tail[64] = {};
        std::memcpy(tail, data + pos, size - pos);
        // Bytes past the end are zero in the copy; they must not count.
        const std::uint64_t inData = (std::uint64_t{1} << (size - pos)) - 1;
        take(breaksIn64(tail) & inData, pos);
    }
    // A last row without a line break, ended by the data or a zero byte.
    if (rowStart < stop) {
        starts.push(rowStart);
        rowStart = stop;
    }
    sheet.loadedRows_ = starts.size();
    starts.push(rowStart);
    sheet.cutAtZeroByte_ = cut;
    sheet.loaded_ = std::move(bytes);
    return sheet;
}

std::string_view Sheet::loadedRow(std::size_t index) const {
    const std::size_t begin = starts_[index];
    const std::size_t next = starts_[index + 1];
    std::size_t end = next;
    // The next row begins right after this one's line break: CR LF, CR, LF, or none at all
    // when this row was ended by a zero byte or the end of the data.
    if (end > begin && (loaded_.data()[end - 1] == '\n' || loaded_.data()[end - 1] == '\r')) {
        const bool crLf =
            loaded_.data()[end - 1] == '\n' && end - 1 > begin && loaded_.data()[end - 2] == '\r';
        end -= crLf ? 2 : 1;
    }
    return {loaded_.data() + begin, end - begin};
}

std::string_view Sheet::row(std::size_t index) const {
    if (index < loadedRows_) {
        if (isReplaced(index)) {
            return replaced_.at(index);
        }
        return loadedRow(index);
    }
    return added_.at(index - loadedRows_);
}

std::size_t Sheet::byteSize() const {
    std::size_t size = 0;
    for (std::size_t i = 0, n = count(); i < n; ++i) {
        size += row(i).size() + 2;
    }
    return size;
}

std::string Sheet::toBytes() const {
    std::string bytes;
    bytes.resize(byteSize());
    char* out = bytes.data();
    for (std::size_t i = 0, n = count(); i < n; ++i) {
        const std::string_view text = row(i);
        if (!text.empty()) {
            std::memcpy(out, text.data(), text.size());
        }
        out += text.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return bytes;
}

void Sheet::forEachPiece(const std::function<void(std::string_view)>& put) const {
    constexpr std::string_view kLineEnd = "\r\n";
    const std::string_view loaded = loaded_.view();
    // The run of loaded bytes not yet handed out, as offsets into them.
    std::size_t runBegin = 0;
    std::size_t runEnd = 0;
    const auto flush = [&] {
        if (runEnd != runBegin) {
            put(loaded.substr(runBegin, runEnd - runBegin));
        }
        runBegin = runEnd = 0;
    };
    for (std::size_t i = 0; i < loadedRows_; ++i) {
        if (!isReplaced(i)) {
            const std::string_view text = loadedRow(i);
            const auto offset = static_cast<std::size_t>(text.data() - loaded.data());
            // Followed by CR LF where it lies: it goes out with the run.
            if (starts_[i + 1] == offset + text.size() + 2 &&
                loaded.substr(offset + text.size(), 2) == kLineEnd) {
                if (offset != runEnd || runEnd == runBegin) {
                    flush();
                    runBegin = offset;
                }
                runEnd = offset + text.size() + 2;
                continue;
            }
        }
        flush();
        put(row(i));
        put(kLineEnd);
    }
    flush();
    for (const std::string& text : added_) {
        put(text);
        put(kLineEnd);
    }
}

void Sheet::replace(std::size_t index, std::string_view text) {
    if (index >= count()) {
        throw std::out_of_range("Sheet::replace: no such row");
    }
    std::string copy(text); // `text` may be this very row
    if (index >= loadedRows_) {
        added_[index - loadedRows_] = std::move(copy);
        return;
    }
    if (replacedBits_.empty()) {
        replacedBits_.assign((loadedRows_ + 63) / 64, 0);
    }
    replaced_[index] = std::move(copy);
    replacedBits_[index / 64] |= std::uint64_t{1} << (index % 64);
}

void Sheet::append(std::string_view text) {
    added_.emplace_back(text);
}

void Sheet::removeLast() {
    if (!added_.empty()) {
        added_.pop_back();
        return;
    }
    if (loadedRows_ == 0) {
        return;
    }
    // The removed row's start now marks where the last row's line break ends.
    --loadedRows_;
    if (isReplaced(loadedRows_)) {
        replaced_.erase(loadedRows_);
        replacedBits_[loadedRows_ / 64] &= ~(std::uint64_t{1} << (loadedRows_ % 64));
    }
}

void Sheet::clear() {
    *this = Sheet();
}

} // namespace permina::core
