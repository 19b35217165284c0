// Random sessions of karaoke timing on a loaded file, Shift-JIS or UTF-8, with or without ruby
// lines over its characters: unit and mora taps, ends, line taps, undos, redos, nudges, shifts and
// resets through the document, and the unit edits (split, at a place or after the first mora,
// join, the spread of a row or of a run). A tag always goes between
// characters, where a unit begins or ends; taking back every edit gives the loaded bytes back
// exactly, and making them all again the bytes the session ended with.

#include "FuzzCheck.h"
#include "core/Kana.h"
#include "core/LyricDocument.h"
#include "core/LyricTiming.h"
#include "core/Ruby.h"
#include "core/SungUnits.h"
#include "core/TagEdit.h"
#include "core/TagTimes.h"
#include "core/TimeTag.h"
#include "core/UnitTiming.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using permina::fuzz::check;
namespace core = permina::core;

namespace {

// Whether a tag written at byte `at` of the row stands where a unit of it begins or ends, or in
// the row's "[]".
bool betweenUnits(std::string_view row, std::size_t index, bool utf8, std::size_t at) {
    const std::vector<core::SungUnit> units =
        core::sungUnits(row, (utf8 ? core::Encoding::Utf8 : core::Encoding::ShiftJis), index);
    return std::any_of(units.begin(), units.end(), [&](const core::SungUnit& unit) {
        return unit.begin == at || unit.end == at;
    });
}

// A tag just written by a unit tap or an end: one change that adds bytes (a row added at the end,
// a "[]" filled, or a tag put in before a unit or after one).
// With ruby lines the tap's ruby changes come after it, and a mora tap's first change only names
// its row.
void checkPlace(const core::LyricDocument& document, bool utf8, bool ruby, const core::Edit& edit) {
    check(ruby || edit.changes.size() == 1, "a unit tap is one change");
    const core::RowChange& change = edit.changes.front();
    if (change.added() || !change.before().empty() || change.after().empty()) {
        return; // a row of its own, the row's "[]" filled, or a mora of a reading
    }
    std::string before(document.row(change.row()));
    before.erase(change.at(), change.after().size());
    check(betweenUnits(before, change.row(), utf8, change.at()),
          "a unit tag goes between characters");
}

// A shift through the document makes the bytes a tag-by-tag shift makes, its undo gives every
// byte back and its redo the shifted bytes again, and the row a song passed last stays the one a
// fresh look at the rows finds.
void checkShift(core::LyricDocument& document, std::size_t from, std::int32_t delta, bool utf8,
                std::int32_t reading) {
    const std::string before = document.sheet().toBytes();
    core::Sheet byTag = core::Sheet::fromBytes(before);
    const core::TagMove expected = core::shiftTags(
        byTag, from, delta, (utf8 ? core::Encoding::Utf8 : core::Encoding::ShiftJis));
    core::makeEdit(byTag, expected.edit);
    const std::string shifted = byTag.toBytes();
    const bool wasModified = document.modified();

    const auto moved = document.shift(from, delta);
    // With ruby lines the shift also writes those whose times would take in other occurrences.
    if (core::sheetRuby(document.sheet(), document.encoding()).empty()) {
        check(document.sheet().toBytes() == shifted,
              "the document shifts as a tag-by-tag shift does");
    }
    const std::string made = document.sheet().toBytes();
    check(moved.moved == !expected.edit.empty() && moved.clamped == expected.clamped,
          "the document tells what the shift did");
    const auto passed = [&] {
        core::TagTimes fresh;
        check(document.passedAt(reading) == fresh.passedAt(document.sheet(), reading),
              "the passed row follows a shift, its undo and its redo");
    };
    passed();
    if (!moved.moved) {
        return;
    }
    check(document.undo() != nullptr && document.sheet().toBytes() == before,
          "a shift's undo gives every byte back");
    check(document.modified() == wasModified, "undone, the unsaved state is as before");
    passed();
    check(document.redo() != nullptr && document.sheet().toBytes() == made,
          "a shift's redo gives the shifted bytes");
    check(document.modified(), "a shift is unsaved");
    passed();
}

// A split, join or spread of row `row` as the unit cursor makes them. The row's tags make its
// units: after a split a unit begins right after its tag, which goes between the unit's
// characters; after a join none begins where the tag taken out stood.
void unitEdit(core::LyricDocument& document, std::size_t row, FuzzedDataProvider& input) {
    const core::Encoding encoding = document.encoding();
    const std::string before(document.row(row));
    const std::size_t units = core::rowTiming(before, row, encoding).units.size();
    const std::size_t unit = units == 0 ? 0 : input.ConsumeIntegral<std::uint8_t>() % units;
    const auto kind = input.ConsumeIntegralInRange<int>(0, 3);
    std::optional<core::Edit> edit;
    switch (kind) {
    case 0: {
        const auto places = core::splitPlaces(before, row, encoding, unit);
        std::optional<std::size_t> at;
        if (!places.empty() && input.ConsumeBool()) {
            at = places[input.ConsumeIntegral<std::uint8_t>() % places.size()];
        }
        edit = core::splitUnit(document.sheet(), row, unit, encoding, at);
        check(edit.has_value() == !places.empty(), "a unit of two morae or more splits");
        break;
    }
    case 1:
        edit = core::joinUnits(document.sheet(), row, unit, encoding);
        break;
    case 2:
        edit = core::spreadUnits(document.sheet(), row, encoding);
        break;
    default: {
        const std::size_t last = units == 0 ? 0 : input.ConsumeIntegral<std::uint8_t>() % units;
        edit = core::spreadRun(document.sheet(), row, {unit, last}, encoding);
        break;
    }
    }
    if (!edit) {
        return;
    }
    document.apply(*edit);
    const auto now = core::rowTiming(document.row(row), row, encoding).units;
    const auto beginsAt = [&](std::size_t at) {
        return std::any_of(now.begin(), now.end(),
                           [&](const auto& one) { return one.text.begin == at; });
    };
    if (kind == 0) {
        check(beginsAt(edit->changes[0].at() + edit->changes[0].after().size()),
              "a unit begins after a split's tag");
        const core::TextRange range = core::rowTiming(before, row, encoding).units[unit].text;
        const std::size_t at = edit->changes[0].at();
        std::size_t character = range.begin;
        while (character < at) {
            character += core::characterLength(before, character, encoding);
        }
        check(range.begin < at && at < range.end && character == at,
              "a split's tag goes between the unit's characters");
    } else if (kind == 1) {
        check(!beginsAt(edit->changes[0].at()), "no unit begins where a joined tag stood");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool utf8 = input.ConsumeBool();
    core::LyricDocument document;
    const core::Encoding encoding = utf8 ? core::Encoding::Utf8 : core::Encoding::ShiftJis;
    std::string text = input.ConsumeRandomLengthString(size);
    // Ruby lines over characters the rows hold: "@RubyN=parent,reading[,start[,end]]".
    const auto lines = input.ConsumeIntegralInRange<int>(0, 3);
    for (int line = 0; line < lines; ++line) {
        const core::Sheet rows = core::Sheet::fromBytes(text);
        if (rows.count() == 0) {
            break;
        }
        const std::size_t index = input.ConsumeIntegral<std::uint8_t>() % rows.count();
        const std::vector<core::SungUnit> units = core::sungUnits(rows.row(index), encoding, index);
        if (units.empty()) {
            break;
        }
        const std::size_t first = input.ConsumeIntegral<std::uint8_t>() % units.size();
        const std::size_t last =
            std::min(units.size() - 1, first + input.ConsumeIntegralInRange<std::size_t>(0, 2));
        std::string row = "@Ruby" + std::to_string(line + 1) + "=" +
                          std::string(rows.row(index).substr(
                              units[first].begin, units[last].end - units[first].begin)) +
                          "," + (utf8 ? "よぞら" : "\x82\xE6\x82\xBC\x82\xE7");
        if (input.ConsumeBool()) {
            row += "," + core::timeTag(input.ConsumeIntegralInRange<std::int32_t>(0, 600000),
                                       core::TagForm::Program);
        }
        text += "\r\n" + row;
    }
    document.replaceRows(core::Sheet::fromBytes(text), encoding);
    const bool ruby = !core::sheetRuby(document.sheet(), encoding).empty();
    const std::string loaded = document.sheet().toBytes();

    while (input.remaining_bytes() > 0) {
        const auto step = input.ConsumeIntegralInRange<int>(0, 9);
        const auto row = input.ConsumeIntegral<std::uint8_t>();
        const auto delta = input.ConsumeIntegralInRange<std::int32_t>(-100000, 100000);
        const std::string tag = core::timeTag(
            input.ConsumeIntegralInRange<std::int32_t>(0, 1 << 30),
            input.ConsumeBool() ? core::TagForm::Program : core::TagForm::LrcHundredths);
        const std::size_t count = document.count();
        const std::size_t at = count == 0 ? 0 : row % count;
        switch (step) {
        case 0:
        case 1:
        case 2: {
            // Now and then a row the user chose, which the tap takes while it has a unit left.
            const std::optional<std::size_t> chosen =
                step == 2 && count > 0 ? std::optional(at) : std::nullopt;
            const auto place = document.nextUnitPlace(chosen);
            const core::Edit& edit = document.tapUnit(tag, chosen);
            if (place && !edit.changes.front().added()) {
                check(edit.firstRow() == place->row, "the tap lands where the marks say");
            }
            checkPlace(document, utf8, ruby, edit);
            break;
        }
        case 3:
            if (const core::Edit* edit = document.endUnit(tag); edit != nullptr) {
                checkPlace(document, utf8, ruby, *edit);
            }
            break;
        case 4:
            document.tap(tag);
            break;
        case 5:
            document.undo();
            break;
        case 6:
            document.redo();
            break;
        case 7:
            if (input.ConsumeBool()) {
                document.nudge(at, delta);
            } else {
                checkShift(document, at, delta, utf8, input.ConsumeIntegral<std::int32_t>());
            }
            break;
        case 8:
            document.reset(at);
            break;
        default:
            if (count > 0) {
                unitEdit(document, at, input);
            }
            break;
        }
    }

    const std::string ended = document.sheet().toBytes();
    std::size_t undone = 0;
    while (document.undo() != nullptr) {
        ++undone;
    }
    check(document.sheet().toBytes() == loaded, "undoing everything gives the loaded bytes back");
    check(!document.modified(), "nothing is unsaved after undoing everything");
    for (std::size_t i = 0; i < undone; ++i) {
        check(document.redo() != nullptr, "every edit taken back can be made again");
    }
    check(document.sheet().toBytes() == ended, "redoing gives the session's end back");
    return 0;
}
