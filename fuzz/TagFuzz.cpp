// Reads tags out of arbitrary rows and moves them by arbitrary amounts, checking that a tag's
// text reads back as its reading and that a move touches nothing but the tag.

#include "FuzzCheck.h"
#include "ShiftCheck.h"
#include "core/EmptyTag.h"
#include "core/Sheet.h"
#include "core/TagEdit.h"
#include "core/TimeTag.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

using permina::fuzz::check;
namespace core = permina::core;

namespace {

// The readings a tag can show: milliseconds with the last digit dropped.
std::int32_t shown(std::int64_t milliseconds) {
    return static_cast<std::int32_t>(milliseconds - milliseconds % 10);
}

std::int64_t movedTarget(std::int32_t from, std::int32_t delta, bool& clamped) {
    std::int64_t target = std::int64_t{from} + delta;
    if (target < 0) {
        clamped = true;
        target = 0;
    }
    if (target > std::numeric_limits<std::int32_t>::max()) {
        target = std::numeric_limits<std::int32_t>::max();
    }
    return target;
}

// The row a change makes of `row`, after checking that it knows the bytes it takes out.
std::string applied(std::string_view row, const core::RowChange& change) {
    check(change.at() <= row.size() &&
              row.substr(change.at(), change.before().size()) == change.before(),
          "the edit knows the bytes it replaces");
    return std::string(row).replace(change.at(), change.before().size(), change.after());
}

// Makes the changes of `edit` from `next` on that are for row `index`, checking each one: a whole
// tag taken out and the same tag moved by `delta` put in, in its own form, the row's tags from the
// last one back. Returns the row as they leave it; `next` steps over them.
std::string movedRow(std::string_view row, std::size_t index, const core::Edit& edit,
                     std::size_t& next, std::int32_t delta, bool& clamped) {
    std::string moved(row);
    std::size_t lastAt = std::string_view::npos;
    for (; next < edit.changes.size() && edit.changes[next].row() == index; ++next) {
        const core::RowChange& change = edit.changes[next];
        check(!change.added() && change.at() < lastAt, "a row's tags move from the last one back");
        lastAt = change.at();
        // A tag inside the text may be a word tag, "<mm:ss.xx>".
        const auto from = core::innerTagAt(change.before());
        const auto to = core::innerTagAt(change.after());
        check(from && from->offset == 0 && from->length == change.before().size(),
              "a move takes out a whole tag");
        check(to && to->offset == 0 && to->length == change.after().size(),
              "a move puts in a whole tag");
        check(to->form == from->form, "the tag keeps its form");
        const std::int64_t target = movedTarget(from->milliseconds, delta, clamped);
        check(to->milliseconds == (core::inMilliseconds(to->form) ? target : shown(target)),
              "the tag shows the moved reading");
        moved = applied(moved, change);
    }
    return moved;
}

// The row's leading tag, when it could move, moved to `target` and stayed where it was.
void checkLeadingMoved(std::string_view before, std::string_view after, std::size_t index,
                       std::int64_t target) {
    const auto old = core::leadingTag(before, index);
    const auto now = core::leadingTag(after, index);
    check(old.has_value() && now.has_value(), "a moved row had and keeps a tag");
    check(now->offset == old->offset, "the tag stays where it was");
    check(after.substr(0, now->offset) == before.substr(0, old->offset), "bytes before the tag");
    check(now->milliseconds == (core::inMilliseconds(now->form) ? target : shown(target)),
          "the leading tag shows the moved reading");
}

// A row whose only tag moved: the old one with nothing but its leading tag replaced by the new
// reading, in the form the tag had.
void checkMoved(std::string_view before, std::string_view after, std::size_t index,
                std::int64_t target) {
    checkLeadingMoved(before, after, index, target);
    const auto old = core::leadingTag(before, index);
    const auto now = core::leadingTag(after, index);
    check(after.substr(now->offset + now->length) == before.substr(old->offset + old->length),
          "bytes after the tag");
    check(now->milliseconds >= 0, "never below zero");
    check(now->form == old->form, "the tag keeps its form");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto reading = input.ConsumeIntegral<std::int32_t>();
    const auto delta = input.ConsumeIntegral<std::int32_t>();
    const auto row = input.ConsumeIntegral<std::uint8_t>();
    const auto from = input.ConsumeIntegral<std::uint8_t>();

    // Every reading's text reads back as that reading, without its last digit but in the forms
    // of milliseconds, in every form.
    if (reading >= 0) {
        for (const core::TagForm form :
             {core::TagForm::Program, core::TagForm::LrcHundredths, core::TagForm::LrcMilliseconds,
              core::TagForm::WordProgram, core::TagForm::WordHundredths,
              core::TagForm::WordMilliseconds}) {
            const std::string tag = core::timeTag(reading, form);
            const auto parsed = core::innerTagAt(tag);
            check(parsed.has_value(), "a reading's tag is a tag");
            check(parsed->offset == 0 && parsed->length == tag.size(), "the whole text is the tag");
            check(parsed->form == form, "the tag reads in its form");
            check(parsed->milliseconds == (core::inMilliseconds(form) ? reading : shown(reading)),
                  "parse(format(x)) == x");
            check(core::leadingTag(tag, 1).has_value() == !core::isWordForm(form),
                  "a word tag never leads a row");
        }
    }

    const core::Sheet sheet = core::Sheet::fromBytes(input.ConsumeRemainingBytesAsString());

    for (std::size_t i = 0; i < sheet.count(); ++i) {
        const std::string_view text = sheet.row(i);
        if (const auto tag = core::leadingTag(text, i)) {
            check(tag->offset == core::textStart(text, i), "a tag starts the row's text");
            check(tag->offset + tag->length <= text.size(), "the tag lies inside the row");
            check(tag->milliseconds >= 0, "a tag is never negative");
            // A tag says the same when written anew in its form.
            const std::string again = core::timeTag(tag->milliseconds, tag->form);
            check(core::leadingTag(again, 1)->milliseconds == tag->milliseconds,
                  "a tag's reading writes back to the same reading");
        }
    }

    if (sheet.empty()) {
        return 0;
    }

    const std::size_t one = row % sheet.count();
    const core::TagMove nudge = core::nudgeTag(sheet, one, delta, core::Encoding::Utf8);
    const auto tag = core::leadingTag(sheet.row(one), one);
    // Every tag of the row moves, the ones inside the text too, even in a row without a leading
    // tag; a leading tag that can move always does.
    check(!nudge.edit.empty() || !tag || nudge.stuck, "a row with a tag that can move is nudged");
    std::size_t nudged = 0;
    bool anyClamped = false;
    const std::string nudgedRow =
        movedRow(sheet.row(one), one, nudge.edit, nudged, delta, anyClamped);
    check(nudged == nudge.edit.changes.size(), "only that row is nudged");
    check(nudge.clamped == anyClamped, "clamped exactly when a reading went below zero");
    if (tag && !nudge.stuck) {
        bool clamped = false;
        const std::int64_t target = movedTarget(tag->milliseconds, delta, clamped);
        checkLeadingMoved(sheet.row(one), nudgedRow, one, target);
        if (nudge.edit.changes.size() == 1) {
            checkMoved(sheet.row(one), nudgedRow, one, target);
        }
    }

    const std::size_t first = from % sheet.count();
    const core::TagMove shift = core::shiftTags(sheet, first, delta, core::Encoding::Utf8);
    bool clamped = false;
    std::size_t next = 0;
    for (std::size_t i = first; i < sheet.count(); ++i) {
        const std::size_t rowFirst = next;
        const std::string after = movedRow(sheet.row(i), i, shift.edit, next, delta, clamped);
        const auto rowTag = core::leadingTag(sheet.row(i), i);
        if (!rowTag) {
            continue;
        }
        bool rowClamped = false;
        const std::int64_t target = movedTarget(rowTag->milliseconds, delta, rowClamped);
        if (delta > 0 && core::timeTag(static_cast<std::int32_t>(target), rowTag->form) ==
                             sheet.row(i).substr(rowTag->offset, rowTag->length)) {
            continue; // already as late as a tag can be
        }
        check(next > rowFirst, "every tagged row from the first one shifts");
        checkLeadingMoved(sheet.row(i), after, i, target);
    }
    check(next == shift.edit.changes.size(), "no other row shifts");
    check(shift.clamped == clamped, "a shift is clamped when any of its tags is");
    // Recorded as the document records it, in either encoding, the shift is the same.
    for (const bool utf8 : {true, false}) {
        core::Sheet copy = core::Sheet::fromBytes(sheet.toBytes());
        permina::fuzz::recordedShift(copy, first, delta, utf8);
    }
    // The rows over and over, enough for the shift to take them a batch at a time.
    const std::string once = sheet.toBytes();
    std::string repeated;
    for (std::size_t copies = 0; copies * sheet.count() < 100 && repeated.size() < 65536;
         ++copies) {
        repeated += once;
    }
    core::Sheet many = core::Sheet::fromBytes(repeated);
    permina::fuzz::recordedShift(many, first, delta, first % 2 == 0);

    const core::Edit reset = core::resetTag(sheet, one, core::Encoding::Utf8);
    check(reset.empty() == !tag.has_value(), "a row is reset exactly when it has a tag");
    if (tag) {
        std::string after(sheet.row(one));
        for (const core::RowChange& change : reset.changes) {
            after = applied(after, change);
        }
        for (std::size_t i = 0; i + 1 < reset.changes.size(); ++i) {
            const core::RowChange& inner = reset.changes[i];
            const auto removed = core::innerTagAt(inner.before());
            check(removed && removed->length == inner.before().size() && inner.after().empty(),
                  "the tags inside the text go whole");
        }
        check(core::beginsWithEmptyTag(after, one), "a reset row awaits a tap");
        check(reset.changes.size() > 1 ||
                  core::fillEmptyTag(after, core::timeTag(tag->milliseconds), one) ==
                      std::string(sheet.row(one))
                          .replace(tag->offset, tag->length, core::timeTag(tag->milliseconds)),
              "filling a reset row puts a tag where the old one was");
    }
    return 0;
}
