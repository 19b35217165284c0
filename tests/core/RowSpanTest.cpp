#include "core/RowSpan.h"
#include "core/Sheet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace permina::core;

namespace {

struct SpanCase {
    const char* name;
    std::string file;
    std::size_t row;
    std::optional<RowSpan> span;
    Encoding encoding = Encoding::Utf8;
};

class RowSpans : public testing::TestWithParam<SpanCase> {};

// A row plays from its tag to the next tagged row's; the last one to its end tag or the song's
// end; a row without a tag, or one the next tag does not follow, plays nothing.
TEST_P(RowSpans, runFromTheRowsTagToTheNextOne) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(rowSpan(Sheet::fromBytes(c.file), c.row, c.encoding), c.span);
}

const std::optional<RowSpan> kNone;

INSTANTIATE_TEST_SUITE_P(
    Sheets, RowSpans,
    testing::Values(
        SpanCase{"toTheNextRow", "[00:01:00]a\r\n[00:02:50]b\r\n[00:04:00]c\r\n", 1,
                 RowSpan{2500, 4000}},
        SpanCase{"pastUntaggedRows", "[00:01:00]a\r\n[]b\r\n\r\nc\r\n[00:03:00]d\r\n", 0,
                 RowSpan{1000, 3000}},
        SpanCase{"lrcForms", "[00:01.00]a\n[00:02.505]b\n", 0, RowSpan{1000, 2505}},
        SpanCase{"afterAByteOrderMark", "\xEF\xBB\xBF[00:01:00]a\n[00:02:00]b\n", 0,
                 RowSpan{1000, 2000}},
        SpanCase{"nextRowFirstTagOnly", "[00:01:00]a\n[00:02:00]b[00:02:50]c[00:03:00]\n", 0,
                 RowSpan{1000, 2000}},
        SpanCase{"lastRowToItsEndTag", "[]x\n[00:01:00]あ[00:01:50]い[00:02:00]", 1,
                 RowSpan{1000, 2000}},
        SpanCase{"lastRowWithoutEndTag", "[00:01:00]あ[00:01:50]い", 0, RowSpan{1000, {}}},
        SpanCase{"lastRowTaggedAsALine", "[00:01:00]a\n[00:04:00]b\n[]c\n", 1, RowSpan{4000, {}}},
        // A tag in a row not yet timed is no row start: the row before is the last tagged one.
        SpanCase{"nextRowNotTimed", "[00:01:00]a\n[]b[00:05:00]\n", 0, RowSpan{1000, {}}},
        // 0x5B ("[") as the second byte of a Shift-JIS character begins no tag.
        SpanCase{"shiftJisSecondByte", "[00:01:00]\x83[00:02:00]", 0, RowSpan{1000, {}},
                 Encoding::ShiftJis},
        SpanCase{"untaggedRow", "[]a\n[00:02:00]b\n", 0, kNone},
        SpanCase{"nextTagEarlier", "[00:03:00]a\n[00:02:00]b\n", 0, kNone},
        SpanCase{"nextTagTheSame", "[00:03:00]a\n[00:03:00]b\n", 0, kNone},
        SpanCase{"endTagEarlier", "[00:03:00]あ[00:02:00]", 0, kNone},
        SpanCase{"noSuchRow", "[00:01:00]a\n", 1, kNone}),
    [](const testing::TestParamInfo<SpanCase>& param) { return std::string(param.param.name); });

} // namespace
