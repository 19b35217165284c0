// Where the next tap goes under a reading: the mora it starts, as the list underlines it.
#include "core/LyricDocument.h"

#include "ShiftJisText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using permina::core::Encoding;
using permina::core::LyricDocument;
using permina::core::Sheet;

// 夜空 read よぞら, then を without a reading; taps from the row's line tag on.
TEST(NextMora, followsTheTapsThroughTheReadingAndEndsWithIt) {
    for (const Encoding encoding : permina::test::kBothEncodings) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "utf8" : "sjis");
        const std::size_t kana = encoding == Encoding::Utf8 ? 3 : 2; // bytes a kana
        LyricDocument document;
        document.replaceRows(Sheet::fromBytes(permina::test::sheetBytes(
                                 encoding, {"[00:01:00]夜空を", "", "@Ruby1=夜空,よぞら"})),
                             encoding);
        const std::vector<std::optional<std::size_t>> expected = {0, kana, 2 * kana, std::nullopt};
        const char* tags[] = {"[00:01:10]", "[00:01:20]", "[00:01:30]", "[00:01:40]"};
        for (std::size_t tap = 0; tap < expected.size(); ++tap) {
            SCOPED_TRACE(tap);
            const auto place = document.nextUnitPlace();
            ASSERT_TRUE(place);
            ASSERT_TRUE(place->next);
            EXPECT_EQ(place->mora, expected[tap]);
            // Under the reading the next text is the whole of 夜空; after it, を alone.
            EXPECT_EQ(place->next->begin, tap < 3 ? 10U : 10U + 2 * kana);
            document.tapUnit(tags[tap]);
        }
    }
}

} // namespace
