#include "RowCut.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace permina::core {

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

void useCutInstructions(CutInstructions which) {
    chosenRowEndFinder = which == CutInstructions::plain ? plain::findRowEnds : bestRowEndFinder();
}

std::size_t cutIntoRows(const char* data, std::size_t size, RowStarts& starts, bool& cutAtZero) {
    // One pass over the bytes, 64 at a time.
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
    cutAtZero = cut.cut;
    return cut.stop;
}

} // namespace permina::core
