#include "core/SortedBlocks.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>
#include <vector>

using permina::core::SortedBlocks;

namespace {

// Blocks of two, so that a few dozen values split blocks, empty them and take them away.
using Small = SortedBlocks<int, 2>;

// The last value not after `key` in the reference, as lastNotAfter gives it.
const int* lastNotAfter(const std::multiset<int>& reference, int key) {
    const auto after = reference.upper_bound(key);
    return after == reference.begin() ? nullptr : &*std::prev(after);
}

TEST(SortedBlocks, keepsOrderThroughInsertionsAndRemovalsAsOneSortedListWould) {
    Small blocks;
    std::multiset<int> reference;
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step) {
        const int value = static_cast<int>(random() % 60); // many equal values
        if (random() % 3 != 0) {
            blocks.insert(value);
            reference.insert(value);
        } else {
            const auto found = reference.find(value);
            ASSERT_EQ(blocks.erase(value), found != reference.end()) << "step " << step;
            if (found != reference.end()) {
                reference.erase(found);
            }
        }
        ASSERT_EQ(blocks.size(), reference.size());
        const int key = static_cast<int>(random() % 70) - 5;
        const int* expected = lastNotAfter(reference, key);
        const int* got = blocks.lastNotAfter(key, [](int k, int v) { return k < v; });
        ASSERT_EQ(got == nullptr, expected == nullptr) << "step " << step << ", key " << key;
        if (got != nullptr) {
            ASSERT_EQ(*got, *expected) << "step " << step << ", key " << key;
        }
    }
    EXPECT_EQ(blocks.values(), std::vector<int>(reference.begin(), reference.end()));
}

// Equal keys: the last of them counts, as the passed row is the last of rows tagged alike; the
// pairs tell which one is which.
TEST(SortedBlocks, findsTheLastOfEqualKeysAcrossBlocks) {
    SortedBlocks<std::pair<int, int>, 2> blocks;
    blocks.assign({{1, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {9, 5}});
    blocks.insert({5, 6});
    const auto byKey = [](int key, const std::pair<int, int>& value) { return key < value.first; };
    const struct {
        int key;
        int expected; // -1: none
    } cases[] = {{0, -1}, {1, 0}, {4, 0}, {5, 6}, {8, 6}, {9, 5}, {100, 5}};
    for (const auto& c : cases) {
        const auto* found = blocks.lastNotAfter(c.key, byKey);
        EXPECT_EQ(found != nullptr ? found->second : -1, c.expected) << "key " << c.key;
    }
    EXPECT_TRUE(blocks.erase({5, 6}));
    EXPECT_FALSE(blocks.erase({5, 6}));
    EXPECT_EQ(blocks.lastNotAfter(5, byKey)->second, 4);
    EXPECT_EQ(blocks.take().size(), 6U);
    EXPECT_EQ(blocks.size(), 0U);
    EXPECT_EQ(blocks.lastNotAfter(5, byKey), nullptr);
}

// Values changed where they lie: the blocks say whether the order held, across block ends too.
TEST(SortedBlocks, valuesChangedWhereTheyLieSayWhetherTheyKeptTheirOrder) {
    const struct {
        const char* name;
        int from; // values from this one on change
        int by;   // by this much
        bool inOrder;
    } cases[] = {
        {"all moved on", 0, 5, true},
        {"the later ones moved on", 3, 100, true},
        {"the later ones moved back, still after the others", 3, -1, true},
        {"the later ones moved back past the one before", 3, -3, false},
        {"the last one moved back past the end of the block before", 6, -5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Small blocks;
        blocks.assign({0, 2, 4, 6, 8, 10, 12});
        const bool inOrder = blocks.changeEach([&](int& value) {
            if (value >= 2 * c.from) {
                value += c.by;
            }
        });
        EXPECT_EQ(inOrder, c.inOrder);
        std::vector<int> expected{0, 2, 4, 6, 8, 10, 12};
        for (int& value : expected) {
            if (value >= 2 * c.from) {
                value += c.by;
            }
        }
        EXPECT_EQ(blocks.values(), expected) << "every value changed, none moved";
    }
}

} // namespace
