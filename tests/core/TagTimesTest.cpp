#include "core/TagTimes.h"
#include "core/EditRecord.h"
#include "core/LyricDocument.h"
#include "core/Sheet.h"
#include "core/TagEdit.h"
#include "core/TagPlacement.h"
#include "core/TimeTag.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>

using namespace permina::core;

namespace {

// The passed row as a fresh look at every row gives it.
std::optional<std::size_t> fresh(const Sheet& sheet, std::int32_t reading) {
    TagTimes times;
    return times.passedAt(sheet, reading);
}

TEST(TagTimes, findsTheLastTagAtOrBeforeAReadingAndOfEqualTagsTheLastRow) {
    const Sheet sheet = Sheet::fromBytes(
        "\xEF\xBB\xBF[00:01:00]a\r\nplain\r\n[00:03:00]b\r\n[]c\r\n[00:03:00]d\r\n[00:02:00]e\r\n");
    TagTimes times;
    const struct {
        std::int32_t reading;
        std::optional<std::size_t> row;
    } cases[] = {{0, std::nullopt}, {999, std::nullopt}, {1000, 0U},
                 {2500, 5U},        {3000, 4U},          {99999, 4U}};
    for (const auto& c : cases) {
        EXPECT_EQ(times.passedAt(sheet, c.reading), c.row) << c.reading;
    }
}

// Kept in step edit by edit (taps that fill and append, nudges, resets, shifts of a few rows and
// of many, undo and redo), the answers are those of a fresh look at every row.
// The time of a row's tag is known without a look at the row once the rows were looked at, and
// kept in step by a shift: what a view of the markers reads after one.
TEST(TagTimes, knowsTheTimesOfTaggedRowsOnceItHasLookedAtThemAndThroughAShift) {
    const std::string bytes = "[00:01:00]a\r\nplain\r\n[00:02.345]b\r\n";
    const Sheet sheet = Sheet::fromBytes(bytes);
    TagTimes times;
    EXPECT_EQ(times.knownTime(0), std::nullopt) << "not looked at yet";
    times.passedAt(sheet, 0);
    EXPECT_EQ(times.knownTime(0), 1000);
    EXPECT_EQ(times.knownTime(1), std::nullopt) << "a row without a tag";
    EXPECT_EQ(times.knownTime(2), 2345);
    EXPECT_EQ(times.knownTime(3), std::nullopt) << "no such row";

    LyricDocument document;
    document.replaceRows(Sheet::fromBytes(bytes), Encoding::Utf8);
    document.passedAt(0);
    ASSERT_TRUE(document.shift(0, 20).moved);
    EXPECT_EQ(document.knownTime(0), 1020);
    EXPECT_EQ(document.knownTime(2), 2365);
    document.undo();
    EXPECT_EQ(document.knownTime(2), 2345);
}

TEST(TagTimes, followsEveryKindOfEditAsAFreshLookWould) {
    std::string bytes;
    for (int row = 0; row < 1500; ++row) {
        bytes += row % 3 == 0 ? "plain\r\n" : "[]row\r\n";
    }
    Sheet sheet = Sheet::fromBytes(bytes);
    TagTimes times;
    EditRecord record;
    EmptyTagFinder finder;
    std::mt19937 random(7);
    std::int32_t reading = 0;
    const auto make = [&](Edit edit) {
        if (edit.empty()) {
            return;
        }
        makeEdit(sheet, edit);
        finder.edited(edit);
        times.edited(sheet, edit);
        record.record(std::move(edit));
    };
    const std::function<void()> steps[] = {
        [&] { make(placeTag(sheet, timeTag(reading += 370), finder)); },
        [&] { make(nudgeTag(sheet, random() % sheet.count(), 10, Encoding::Utf8).edit); },
        [&] { make(nudgeTag(sheet, random() % sheet.count(), -2000, Encoding::Utf8).edit); },
        [&] { make(resetTag(sheet, random() % sheet.count(), Encoding::Utf8)); },
        [&] { make(shiftTags(sheet, sheet.count() - 3, 500, Encoding::Utf8).edit); },
        [&] {
            make(shiftTags(sheet, 0, -100, Encoding::Utf8).edit);
        }, // more rows than are followed one by one
        [&] {
            if (const Edit* edit = record.undo()) {
                takeBackEdit(sheet, *edit);
                finder.edited(*edit);
                times.edited(sheet, *edit);
            }
        },
        [&] {
            if (const Edit* edit = record.redo()) {
                makeEdit(sheet, *edit);
                finder.edited(*edit);
                times.edited(sheet, *edit);
            }
        },
    };
    for (int step = 0; step < 3000; ++step) {
        // Taps most of the time, as in use; every other kind now and then.
        const std::size_t kind = random() % 4 != 0 ? 0 : random() % std::size(steps);
        steps[kind]();
        const auto at =
            static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(reading + 1000));
        ASSERT_EQ(times.passedAt(sheet, at), fresh(sheet, at))
            << "step " << step << " of kind " << kind << ", reading " << at;
    }
}

} // namespace
