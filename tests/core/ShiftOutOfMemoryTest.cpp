#include "core/LyricDocument.h"
#include "core/TagEdit.h"
#include "core/TagTimes.h"
#include "core/TimeTag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Allocations on this thread that may still succeed before the next one fails; -1 for no limit.
thread_local long allocationsLeft = -1;

} // namespace

// The program's allocations made to fail on cue, as they do when memory runs out. Large blocks
// (the loaded bytes, the row starts) are mapped apart from these and never fail here.
void* operator new(std::size_t size) {
    // The one that fails leaves the count at -1: the later ones succeed, and the test sees it came.
    if (allocationsLeft == 0) {
        allocationsLeft = -1;
        throw std::bad_alloc();
    }
    if (allocationsLeft > 0) {
        --allocationsLeft;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) { // NOLINT: the allocator itself
        return memory;
    }
    throw std::bad_alloc();
}

// GCC takes the free() inside these for a mismatch with the operator new it inlined: it is the
// pair's own allocator.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
    std::free(memory); // NOLINT: the allocator itself
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory); // NOLINT: the allocator itself
}
#pragma GCC diagnostic pop

namespace {

using namespace permina::core;

// Where two texts of many lines part, for a message of a line or two instead of megabytes.
std::string firstDifference(const std::string& got, const std::string& wanted) {
    const auto [at, other] = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
    if (at == got.end() && other == wanted.end()) {
        return {};
    }
    const auto offset = static_cast<std::size_t>(at - got.begin());
    const std::size_t line = got.rfind('\n', offset);
    const std::size_t begin = line == std::string::npos ? 0 : line + 1;
    return "at byte " + std::to_string(offset) + ": \"" + got.substr(begin, 40) + "\" where \"" +
           wanted.substr(begin, 40) + "\" was wanted";
}

// A shift of rows enough for several parts side by side, with tags that keep their bytes and rows
// that grow, so that it allocates all along its pass. Whichever allocation fails, the shift
// fails whole: every row is as it was, nothing is recorded and the tags by time are those a fresh
// look finds; or, where it could do without, it is made as a shift with memory to spare makes it.
TEST(ShiftOutOfMemory, aShiftThatRunsOutOfMemoryAnywhereLeavesEveryRowAsItWas) {
    std::string bytes;
    for (std::size_t row = 0; row < 140000; ++row) {
        if (row % 79 == 13) {
            bytes += "[99:59:95]wide\r\n"; // the minutes gain a digit: the row grows
        } else if (row % 83 == 11) {
            bytes += "[001:00:00]kept\r\n"; // keeps its bytes in the history
        } else {
            bytes += timeTag(static_cast<std::int32_t>(row * 10)) + "row\r\n";
        }
    }
    Sheet byTag = Sheet::fromBytes(bytes);
    makeEdit(byTag, shiftTags(byTag, 0, 3000, Encoding::Utf8).edit);
    const std::string shifted = byTag.toBytes();

    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(bytes), Encoding::Utf8);
    const auto agreesWithAFreshLook = [&] {
        TagTimes fresh;
        for (const std::int32_t reading : {0, 5000, 700000, 1399990, 99999999}) {
            EXPECT_EQ(document.passedAt(reading), fresh.passedAt(document.sheet(), reading));
        }
    };
    agreesWithAFreshLook();
    std::vector<long> failures;
    failures.reserve(48);
    for (long failure = 0; failure < 32; ++failure) {
        failures.push_back(failure);
    }
    for (long failure = 32; failure < (1L << 20); failure *= 2) {
        failures.push_back(failure);
    }
    bool failedAtTheEnd = true;
    for (const long failure : failures) {
        allocationsLeft = failure;
        bool failed = false;
        try {
            document.shift(0, 3000);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        const bool allocationFailed = allocationsLeft < 0;
        allocationsLeft = -1;
        if (failed) {
            ASSERT_EQ(firstDifference(document.sheet().toBytes(), bytes), "")
                << "failing allocation " << failure;
            EXPECT_FALSE(document.modified());
            EXPECT_EQ(document.undo(), nullptr);
        } else {
            ASSERT_EQ(firstDifference(document.sheet().toBytes(), shifted), "")
                << "failing allocation " << failure;
            ASSERT_NE(document.undo(), nullptr);
            ASSERT_EQ(firstDifference(document.sheet().toBytes(), bytes), "");
        }
        agreesWithAFreshLook();
        if (!allocationFailed) {
            failedAtTheEnd = false;
            break; // the shift no longer reaches the failing allocation
        }
    }
    EXPECT_FALSE(failedAtTheEnd) << "the shift never ran with memory to spare";
}

} // namespace
