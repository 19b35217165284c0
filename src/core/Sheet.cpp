#include "Sheet.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

// Memory a sheet let go of, the largest up to a limit, kept for the next sheet that needs no more:
// a reload then writes into pages already in place instead of faulting in and zeroing fresh ones
// (the file's bytes, and the starts of its rows). Never destroyed, so that a sheet may go after
// it would.
struct Spare {
    std::mutex mutex;
    char* data = nullptr;
    std::size_t size = 0;
};

constexpr std::size_t kMostSpareStarts = std::size_t{16} << 20;
// As much as a large lyric file: kept after a clear, it is no more than the file held.
constexpr std::size_t kMostSpareBytes = std::size_t{256} << 20;

Spare& spareStarts() {
    static auto* const spare = new Spare;
    return *spare;
}
Spare& spareBytes() {
    static auto* const spare = new Spare;
    return *spare;
}

void keep(Spare& spare, std::size_t most, char* data, std::size_t size) {
    if (size >= kHugePage && size <= most) {
        const std::lock_guard lock(spare.mutex);
        if (size >= spare.size) {
            std::swap(data, spare.data);
            std::swap(size, spare.size);
        }
    }
    if (data != nullptr) {
        release(data, size);
    }
}
void keepStarts(char* data, std::size_t size) {
    keep(spareStarts(), kMostSpareStarts, data, size);
}
void keepBytes(char* data, std::size_t size) {
    keep(spareBytes(), kMostSpareBytes, data, size);
}

// At least `size` bytes: the spare when it is large enough, else new memory; either goes back
// through `keepIt`.
Block spareBlock(Spare& spare, std::size_t size, Block::Release keepIt) {
    {
        const std::lock_guard lock(spare.mutex);
        if (spare.data != nullptr && spare.size >= size) {
            return Block::adopt(std::exchange(spare.data, nullptr), std::exchange(spare.size, 0),
                                keepIt);
        }
    }
    return Block::adopt(allocate(size), size, keepIt);
}

Block startsBlock(std::size_t size) {
    return spareBlock(spareStarts(), size, keepStarts);
}

} // namespace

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

Bytes::Bytes(std::size_t size)
    : block_(size >= kHugePage ? spareBlock(spareBytes(), size, keepBytes) : Block(size)),
      size_(size) {}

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

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// The position of the lowest set bit of a mask that is not zero.
[[gnu::always_inline]] inline int lowestBit(std::uint64_t mask) {
    return __builtin_ctzll(mask);
}

// Where a zero byte cut the rows short, if one did.
struct Cut {
    std::size_t stop;
    bool cut = false;
};

// What 64 bytes hold, one bit per byte: where a row ends (an LF, or a CR that no LF follows), and
// where a zero byte lies.
struct Marks {
    std::uint64_t ends = 0;
    std::uint64_t zero = 0;
};

namespace plain {

// The bytes looked for, made once for a whole loop and kept in registers: the compiler would
// rather broadcast a known constant anew for every 64 bytes.
struct Needles {
#if defined(__SSE2__)
    __m128i cr = _mm_set1_epi8('\r');
    __m128i lf = _mm_set1_epi8('\n');
    Needles() {
        __asm__("" : "+x"(cr), "+x"(lf));
    }
#endif
};

// The marks of the 64 bytes at `p`; the byte after them is read too. Inlined: called for every
// 64 bytes of a file.
[[gnu::always_inline]] inline Marks marksIn65(const char* p,
                                              [[maybe_unused]] const Needles& needles) {
    Marks marks;
#if defined(__SSE2__)
    const __m128i cr = needles.cr;
    const __m128i lf = needles.lf;
    const auto load = [p](int at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    };
    // The bytes, and the same bytes one further on: a CR ends a row unless an LF comes next.
    const auto endsIn16 = [&](__m128i bytes, int at) {
        const __m128i end = _mm_or_si128(
            _mm_cmpeq_epi8(bytes, lf),
            _mm_andnot_si128(_mm_cmpeq_epi8(load(at + 1), lf), _mm_cmpeq_epi8(bytes, cr)));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(end))) << at;
    };
    const __m128i b0 = load(0);
    const __m128i b1 = load(16);
    const __m128i b2 = load(32);
    const __m128i b3 = load(48);
    marks.ends = endsIn16(b0, 0) | endsIn16(b1, 16) | endsIn16(b2, 32) | endsIn16(b3, 48);
    // A zero byte is rare: one test for all 64 bytes first, through their least byte.
    const __m128i zero = _mm_setzero_si128();
    const __m128i least = _mm_min_epu8(_mm_min_epu8(b0, b1), _mm_min_epu8(b2, b3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0) {
        const auto zeros = [&](__m128i bytes, int at) {
            return static_cast<std::uint64_t>(
                       static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))))
                   << at;
        };
        marks.zero = zeros(b0, 0) | zeros(b1, 16) | zeros(b2, 32) | zeros(b3, 48);
    }
#else
    for (int i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const bool end = p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n');
        marks.ends |= end ? bit : 0;
        marks.zero |= p[i] == '\0' ? bit : 0;
    }
#endif
    return marks;
}

#include "RowEnds.inc"

} // namespace plain

#if defined(__x86_64__) && defined(__GNUC__)
// The same for processors of x86-64-v3 (AVX2, BMI, POPCNT), 32 bytes at a time.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt"))),                \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v3")
#endif
namespace v3 {

struct Needles {
    __m256i cr = _mm256_set1_epi8('\r');
    __m256i lf = _mm256_set1_epi8('\n');
    Needles() { __asm__("" : "+x"(cr), "+x"(lf)); }
};

[[gnu::always_inline]] inline Marks marksIn65(const char* p, const Needles& needles) {
    const __m256i cr = needles.cr;
    const __m256i lf = needles.lf;
    const auto load = [p](int at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    };
    const auto endsIn32 = [&](__m256i bytes, int at) {
        const __m256i end = _mm256_or_si256(
            _mm256_cmpeq_epi8(bytes, lf),
            _mm256_andnot_si256(_mm256_cmpeq_epi8(load(at + 1), lf), _mm256_cmpeq_epi8(bytes, cr)));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(end)))
               << at;
    };
    const __m256i b0 = load(0);
    const __m256i b1 = load(32);
    Marks marks;
    marks.ends = endsIn32(b0, 0) | endsIn32(b1, 32);
    const __m256i zero = _mm256_setzero_si256();
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(b0, b1), zero)) != 0) {
        const auto zeros = [&](__m256i bytes, int at) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
                       _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero))))
                   << at;
        };
        marks.zero = zeros(b0, 0) | zeros(b1, 32);
    }
    return marks;
}

#include "RowEnds.inc" // NOLINT(readability-duplicate-include): the same loop, built for v3

} // namespace v3
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

using FindRowEnds = std::size_t (*)(const char*, std::size_t, std::size_t&, std::size_t,
                                    std::uint32_t*, std::size_t, Cut&);

// The loop for the processor the program runs on.
FindRowEnds bestRowEndFinder() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")) {
        return v3::findRowEnds;
    }
#endif
    return plain::findRowEnds;
}

std::atomic<FindRowEnds> chosenRowEndFinder{bestRowEndFinder()};

} // namespace

void Sheet::Starts::pushIntoNewPart(std::size_t offset) {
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

Sheet::Sheet() = default;
Sheet::~Sheet() = default;
Sheet::Sheet(Sheet&&) noexcept = default;
Sheet& Sheet::operator=(Sheet&&) noexcept = default;

void useCutInstructions(CutInstructions which) {
    chosenRowEndFinder = which == CutInstructions::plain ? plain::findRowEnds : bestRowEndFinder();
}

Sheet Sheet::fromBytes(Bytes bytes) {
    Sheet sheet;
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    // Lyrics run to some 40 bytes a row: room for rows of 64 bytes at first, more as needed.
    sheet.starts_ = Starts(size / 64);
    Starts& starts = sheet.starts_;

    // One pass over the bytes, 64 at a time. A row ends at each LF and at each CR that no LF
    // follows, so CR LF, LF and CR each end one; the next row starts right after. Everything
    // from the first zero byte on is left out.
    starts.push(0);
    const FindRowEnds findRowEnds = chosenRowEndFinder.load(std::memory_order_relaxed);
    Cut cut{size};
    std::size_t pos = 0;
    while (pos < size && !cut.cut) {
        // As many blocks as surely fit in the room left, 64 entries at most each.
        const std::size_t blocks = starts.room() / 64;
        if (blocks != 0 && starts.fits(pos + 64 * blocks)) {
            starts.used(findRowEnds(data, size, pos, blocks, starts.next(), starts.base(), cut));
            continue;
        }
        // Into the next part of the starts, one block the slow way.
        std::vector<std::uint32_t> entries(64);
        const std::size_t from = pos;
        entries.resize(findRowEnds(data, size, pos, 1, entries.data(), from, cut));
        for (const std::uint32_t entry : entries) {
            starts.push(from + entry);
        }
    }
    // Each line break ended a row; a last row without one ends at the stop.
    sheet.loadedRows_ = starts.size() - 1;
    if (starts[sheet.loadedRows_] < cut.stop) {
        starts.push(cut.stop);
        ++sheet.loadedRows_;
    }
    sheet.cutAtZeroByte_ = cut.cut;
    sheet.loaded_ = std::move(bytes);
    return sheet;
}

std::string_view Sheet::loadedRow(std::size_t index) const {
    return loadedText(starts_[index], starts_[index + 1]);
}

std::string_view Sheet::loadedText(std::size_t begin, std::size_t next) const {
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

template <typename Visit> void Sheet::forEachLoadedRow(Visit&& visit) const {
    std::size_t index = 0;
    std::size_t begin = 0;
    bool first = true;
    // loadedRows_ + 1 entries: each row's start, and where the one after the last would start.
    starts_.forEachPart(loadedRows_ != 0 ? loadedRows_ + 1 : 0,
                        [&](const std::uint32_t* offsets, std::size_t count, std::size_t base) {
                            std::size_t at = 0;
                            if (first) {
                                begin = base + offsets[0];
                                at = 1;
                                first = false;
                            }
                            for (; at < count; ++at) {
                                const std::size_t next = base + offsets[at];
                                visit(index++, begin, next);
                                begin = next;
                            }
                        });
}

std::size_t Sheet::byteSize() const {
    // Each row with its CR LF.
    std::size_t size = 2 * count();
    forEachLoadedRow([&](std::size_t index, std::size_t begin, std::size_t next) {
        size += isReplaced(index) ? replaced_.at(index).size() : loadedText(begin, next).size();
    });
    for (const std::string& text : added_) {
        size += text.size();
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
    const char* const loaded = loaded_.data();
    // The loaded rows lie one after another, so the run of them not yet handed out only grows at
    // its end: the bytes from runBegin to runEnd, every row in it ended by CR LF where it lies.
    std::size_t runBegin = loadedRows_ != 0 ? starts_[0] : 0;
    std::size_t runEnd = runBegin;
    forEachLoadedRow([&](std::size_t index, std::size_t begin, std::size_t next) {
        if (next - begin >= 2 && loaded[next - 2] == '\r' && loaded[next - 1] == '\n' &&
            !isReplaced(index)) {
            runEnd = next;
            return;
        }
        if (runEnd != runBegin) {
            put({loaded + runBegin, runEnd - runBegin});
        }
        put(isReplaced(index) ? std::string_view(replaced_.at(index)) : loadedText(begin, next));
        put(kLineEnd);
        runBegin = runEnd = next;
    });
    if (runEnd != runBegin) {
        put({loaded + runBegin, runEnd - runBegin});
    }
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

void Sheet::splice(std::size_t index, std::size_t at, std::size_t length, std::string_view text) {
    if (index >= count()) {
        throw std::out_of_range("Sheet::splice: no such row");
    }
    const auto check = [&](std::size_t size) {
        if (at > size || length > size - at) {
            throw std::out_of_range("Sheet::splice: no such bytes");
        }
    };
    if (index >= loadedRows_) {
        std::string& row = added_[index - loadedRows_];
        check(row.size());
        row.replace(at, length, text);
        return;
    }
    if (isReplaced(index)) {
        std::string& row = replaced_.at(index);
        check(row.size());
        row.replace(at, length, text);
        return;
    }
    const std::string_view row = loadedRow(index);
    check(row.size());
    if (text.size() == length) {
        // The loaded bytes are the program's own: written in place, they go out with the rest.
        std::memcpy(loaded_.data() + (row.data() - loaded_.data()) + at, text.data(), length);
        return;
    }
    std::string changed(row);
    changed.replace(at, length, text);
    replace(index, changed);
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
