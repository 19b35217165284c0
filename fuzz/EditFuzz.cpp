// Random sessions of taps, undos, redos, nudges, shifts (tag by tag, and as the document records
// them) and resets on a loaded file. After every
// step the empty-tag finder must agree with a scan from the top; taking back every edit must give
// the loaded bytes back exactly, and making them all again the bytes the session ended with.

#include "FuzzCheck.h"
#include "ShiftCheck.h"
#include "core/EditRecord.h"
#include "core/EmptyTag.h"
#include "core/Sheet.h"
#include "core/TagEdit.h"
#include "core/TagPlacement.h"
#include "core/TimeTag.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using permina::fuzz::check;
namespace core = permina::core;

namespace {

std::optional<std::size_t> scanFromTop(const core::Sheet& sheet) {
    for (std::size_t i = 0; i < sheet.count(); ++i) {
        if (core::beginsWithEmptyTag(sheet.row(i), i)) {
            return i;
        }
    }
    return std::nullopt;
}

// The window's part: every edit made or taken back tells the finder which rows changed.
struct Session {
    core::Sheet sheet;
    core::EditRecord record;
    core::EmptyTagFinder finder;

    void tell(const core::Edit& edit) { finder.edited(edit); }
    // An edit already made on the sheet.
    void made(core::Edit edit) {
        if (edit.empty()) {
            return;
        }
        tell(edit);
        record.record(std::move(edit));
    }
    void make(core::Edit edit) {
        if (edit.empty()) {
            return;
        }
        core::makeEdit(sheet, edit);
        tell(edit);
        record.record(std::move(edit));
    }
    bool undo() {
        const core::Edit* edit = record.undo();
        if (edit == nullptr) {
            return false;
        }
        core::takeBackEdit(sheet, *edit);
        tell(*edit);
        return true;
    }
    bool redo() {
        const core::Edit* edit = record.redo();
        if (edit == nullptr) {
            return false;
        }
        core::makeEdit(sheet, *edit);
        tell(*edit);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Session session;
    session.sheet = core::Sheet::fromBytes(input.ConsumeRandomLengthString(size));
    const std::string loaded = session.sheet.toBytes();
    session.record.restart();

    while (input.remaining_bytes() > 0) {
        const auto step = input.ConsumeIntegralInRange<int>(0, 6);
        const auto row = input.ConsumeIntegral<std::uint8_t>();
        const auto delta = input.ConsumeIntegralInRange<std::int32_t>(-100000, 100000);
        const std::size_t count = session.sheet.count();
        const std::size_t at = count == 0 ? 0 : row % count;
        switch (step) {
        case 0:
        case 1: {
            const std::string tag = core::timeTag(input.ConsumeIntegral<std::int32_t>());
            core::Edit edit = core::placeTag(session.sheet, tag, session.finder);
            check(edit == core::placeTag(session.sheet, tag),
                  "the finder picks the row a scan does");
            session.make(std::move(edit));
            break;
        }
        case 2:
            session.undo();
            break;
        case 3:
            session.redo();
            break;
        case 4:
            session.make(core::nudgeTag(session.sheet, at, delta, core::Encoding::Utf8).edit);
            break;
        case 5:
            if (input.ConsumeBool()) {
                session.make(core::shiftTags(session.sheet, at, delta, core::Encoding::Utf8).edit);
            } else {
                session.made(
                    permina::fuzz::recordedShift(session.sheet, at, delta, input.ConsumeBool())
                        .edit);
            }
            break;
        default:
            session.make(core::resetTag(session.sheet, at, core::Encoding::Utf8));
            break;
        }
        check(session.finder.find(session.sheet) == scanFromTop(session.sheet),
              "the finder agrees with a scan from the top");
    }

    // Taking back every edit, then making as many again, gives the session's end back.
    const std::string ended = session.sheet.toBytes();
    std::size_t undone = 0;
    while (session.undo()) {
        ++undone;
    }
    check(session.sheet.toBytes() == loaded, "undoing everything gives the loaded bytes back");
    check(!session.record.modified(), "nothing is unsaved after undoing everything");
    check(session.finder.find(session.sheet) == scanFromTop(session.sheet), "finder after undo");
    for (std::size_t i = 0; i < undone; ++i) {
        check(session.redo(), "every edit taken back can be made again");
    }
    check(session.sheet.toBytes() == ended, "redoing gives the session's end back");
    check(session.finder.find(session.sheet) == scanFromTop(session.sheet), "finder after redo");
    return 0;
}
