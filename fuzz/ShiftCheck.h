#pragma once

#include "FuzzCheck.h"
#include "core/EditRecord.h"
#include "core/Sheet.h"
#include "core/TagEdit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace permina::fuzz {

// The time of every row's leading tag, -1 for a row without one.
inline std::vector<std::int32_t> leadingTimes(const core::Sheet& sheet) {
    std::vector<std::int32_t> times(sheet.count(), -1);
    for (std::size_t row = 0; row < sheet.count(); ++row) {
        if (const auto tag = core::leadingTag(sheet.row(row), row)) {
            times[row] = tag->milliseconds;
        }
    }
    return times;
}

// Makes a recorded shift on `sheet` (rows loaded, replaced or added alike) and holds it to the
// shift made tag by tag on a copy: the same bytes, the same clamping, the same first row, the
// leading tags' times told right; taken back it gives every byte back, made again the shifted
// bytes. Returns the move, made, for the caller to record.
inline core::TagMove recordedShift(core::Sheet& sheet, std::size_t from, std::int32_t delta,
                                   bool utf8) {
    const std::string before = sheet.toBytes();
    core::Sheet byTag = core::Sheet::fromBytes(before);
    const core::TagMove expected = core::shiftTags(
        byTag, from, delta, (utf8 ? core::Encoding::Utf8 : core::Encoding::ShiftJis));
    core::makeEdit(byTag, expected.edit);
    const std::string shifted = byTag.toBytes();

    std::vector<std::int32_t> times = leadingTimes(sheet);
    core::TagMove move = core::makeShift(
        sheet, from, delta, (utf8 ? core::Encoding::Utf8 : core::Encoding::ShiftJis), times);
    check(sheet.toBytes() == shifted, "a recorded shift makes the bytes a tag-by-tag one does");
    check(move.clamped == expected.clamped && move.stuck == expected.stuck,
          "a recorded shift is clamped or stuck as a tag-by-tag one is");
    check(move.edit.empty() == expected.edit.empty(),
          "a recorded shift is made when any tag moves");
    if (move.edit.empty()) {
        return move;
    }
    check(move.edit.firstRow() == expected.edit.firstRow(), "it begins at the first changed row");
    // The rows of the edit's changes are looked at again, as by any edit; the shift's rows not.
    const auto followChanges = [&] {
        for (const core::RowChange& change : move.edit.changes) {
            const auto tag = core::leadingTag(sheet.row(change.row()), change.row());
            times[change.row()] = tag ? tag->milliseconds : -1;
        }
    };
    followChanges();
    check(times == leadingTimes(sheet), "a shift tells the times of the tags it moved");
    if (move.edit.shift) {
        check(move.edit.shift->firstChanged() <= move.edit.shift->lastChanged() &&
                  move.edit.shift->lastChanged() < sheet.count(),
              "a shift tells the rows it changed");
    }
    for (int round = 0; round < 2; ++round) {
        core::takeBackEdit(sheet, move.edit, times);
        followChanges();
        check(sheet.toBytes() == before, "a shift taken back gives every byte back");
        check(times == leadingTimes(sheet), "taken back, it tells the times it gave back");
        core::makeEdit(sheet, move.edit, times);
        followChanges();
        check(sheet.toBytes() == shifted, "a shift made again gives the shifted bytes");
        check(times == leadingTimes(sheet), "made again, it tells the times again");
    }
    return move;
}

} // namespace permina::fuzz
