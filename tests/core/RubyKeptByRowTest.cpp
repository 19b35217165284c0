// Random sessions of karaoke timing over sheets with ruby lines, both encodings: each edit's
// ruby changes, found by looking only at the rows the edit changes, are the bytes a look at every
// row of the sheet gives, and taking every edit back gives the loaded bytes.
#include "core/EditRecord.h"
#include "core/LyricDocument.h"
#include "core/LyricTiming.h"
#include "core/MoraTiming.h"
#include "core/RubyKeep.h"
#include "core/TimeTag.h"

#include "ShiftJisText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace core = permina::core;
using core::Encoding;
using core::RowChange;

constexpr const auto& kBoth = permina::test::kBothEncodings;

// Lyric rows of a few parents and kana, untimed, and ruby lines over them, some bounded in time
// (so that moving a row's times moves a reading), some with tags in the reading.
std::vector<std::string> randomRows(std::mt19937& random) {
    const std::vector<std::string> pieces{"夜空", "見上", "島", "を", "げ", "た", "の", "ら", " "};
    const std::vector<std::string> lines{"@Ruby1=夜空,よぞら",
                                         "@Ruby2=島,しま,,[00:04:00]",
                                         "@Ruby3=島,とう,[00:04:00]",
                                         "@Ruby4=見上,み[00:00:30]あ",
                                         "@Ruby5=夜空,そら,[00:02:00],[00:06:00]",
                                         "@ruby6=見上,みあ,[00:08:00]"};
    std::vector<std::string> rows;
    const int count = std::uniform_int_distribution(2, 7)(random);
    for (int row = 0; row < count; ++row) {
        std::string text = "[]";
        const int length = std::uniform_int_distribution(1, 5)(random);
        for (int i = 0; i < length; ++i) {
            text +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        }
        rows.push_back(text);
    }
    rows.emplace_back();
    for (const std::string& line : lines) {
        if (std::bernoulli_distribution(0.6)(random)) {
            rows.push_back(line);
        }
    }
    return rows;
}

std::string describe(const std::vector<RowChange>& changes) {
    std::string text;
    for (const RowChange& change : changes) {
        text += std::to_string(change.row()) + (change.added() ? "+" : ":") +
                std::to_string(change.at()) + " '" + std::string(change.before()) + "' -> '" +
                std::string(change.after()) + "'\n";
    }
    return text;
}

// What the look at every row adds to the edit's changes of lyric rows, against what the document
// added. A mora tap writes its ruby lines itself, as a tap on the sheet just read writes them
// (`place` where it went); the look adds nothing to it.
void expectKeptAsAWholeLook(const core::Sheet& before, Encoding encoding, const core::Edit& edit,
                            std::optional<std::size_t> untimed,
                            const std::optional<core::LyricDocument::UnitPlace>& place = {},
                            const std::string& tag = {}) {
    const core::SheetRuby ruby = core::sheetRuby(before, encoding);
    const auto rubyRow = [&](const RowChange& change) {
        return (change.added() && core::isRubyLine(change.after())) ||
               std::binary_search(ruby.rows.begin(), ruby.rows.end(), change.row());
    };
    core::Edit lyric;
    std::vector<RowChange> kept;
    for (const RowChange& change : edit.changes) {
        (rubyRow(change) ? kept : lyric.changes).push_back(change);
    }
    const RowChange& first = edit.changes.front();
    const bool moraTap = edit.byUnit && first.before().empty() && first.after().empty();
    const core::RubyHeld held(before, encoding, untimed.has_value());
    core::Sheet after = core::Sheet::fromBytes(before.toBytes());
    core::makeEdit(after, lyric);
    const std::vector<RowChange> whole = held.changesAfter(after, untimed);
    if (moraTap) {
        EXPECT_TRUE(whole.empty()) << describe(whole);
        if (place && place->mora && place->next) {
            core::LyricTiming timing;
            const auto& readings = timing.row(before, place->row, encoding).readings;
            const auto reading =
                std::find_if(readings.begin(), readings.end(),
                             [&](const core::Reading& r) { return r.over == *place->next; });
            ASSERT_NE(reading, readings.end());
            const auto tap =
                core::moraTap(before, encoding, ruby, place->row, *reading, *place->mora, tag);
            ASSERT_TRUE(tap.has_value());
            EXPECT_EQ(describe(tap->changes), describe(edit.changes));
        }
    } else {
        EXPECT_EQ(describe(kept), describe(whole));
    }
}

TEST(RubyKeptByRow, theRowsAnEditChangesGiveWhatEveryRowGives) {
    for (const Encoding encoding : kBoth) {
        for (unsigned seed = 1; seed <= 150; ++seed) {
            SCOPED_TRACE((encoding == Encoding::Utf8 ? "utf8 seed " : "sjis seed ") +
                         std::to_string(seed));
            std::mt19937 random(seed);
            const std::string loaded = permina::test::sheetBytes(encoding, randomRows(random));
            core::LyricDocument document;
            document.replaceRows(core::Sheet::fromBytes(loaded), encoding);
            std::int32_t ms = 500;
            std::vector<std::string> seen{loaded};
            for (int step = 0; step < 40; ++step) {
                const core::Sheet before = core::Sheet::fromBytes(document.sheet().toBytes());
                const std::size_t lyricRows = std::min<std::size_t>(document.count(), 8);
                const std::size_t row =
                    std::uniform_int_distribution<std::size_t>(0, lyricRows - 1)(random);
                const int kind = std::uniform_int_distribution(0, 9)(random);
                ms += std::uniform_int_distribution(40, 400)(random);
                const std::string tag = core::timeTag(ms, core::TagForm::Program);
                const core::Edit* edit = nullptr;
                std::optional<std::size_t> untimed;
                std::optional<core::LyricDocument::UnitPlace> place;
                if (kind <= 5) {
                    // The list asks where the next tap goes after most edits, not after all.
                    if (std::bernoulli_distribution(0.7)(random)) {
                        place = document.nextUnitPlace();
                    }
                    edit = &document.tapUnit(tag);
                } else if (kind == 6) {
                    edit = document.endUnit(tag);
                } else if (kind == 7) {
                    const int delta = std::uniform_int_distribution(-3000, 3000)(random);
                    if (document.nudge(row, delta).moved) {
                        document.undo();
                        edit = document.redo(); // the edit the nudge made
                    }
                } else if (kind == 8) {
                    edit = document.setTag(row, 0, std::uniform_int_distribution(0, 12000)(random));
                } else if (document.reset(row)) {
                    document.undo();
                    edit = document.redo();
                    untimed = row;
                }
                if (edit != nullptr) {
                    expectKeptAsAWholeLook(before, encoding, *edit, untimed, place, tag);
                    seen.push_back(document.sheet().toBytes());
                }
            }
            const std::string end = document.sheet().toBytes();
            for (auto bytes = seen.rbegin() + 1; bytes != seen.rend(); ++bytes) {
                ASSERT_NE(document.undo(), nullptr);
                ASSERT_EQ(document.sheet().toBytes(), *bytes);
            }
            while (document.redo() != nullptr) {
            }
            EXPECT_EQ(document.sheet().toBytes(), end);
        }
    }
}

} // namespace
