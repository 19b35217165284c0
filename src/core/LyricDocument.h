#pragma once

#include "EditRecord.h"
#include "Encoding.h"
#include "LyricTiming.h"
#include "MoraTiming.h"
#include "Sheet.h"
#include "SheetLoad.h"
#include "TagEdit.h"
#include "TagMarks.h"
#include "TagPlacement.h"
#include "TagTimes.h"
#include "UnitTiming.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace permina::core {

// Hears of every change of a document, after it is made: what a view of the rows, the unsaved
// mark and the song's passed-row mark follow.
class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    // Every row may have changed: a load, a clear.
    virtual void rowsReplaced() = 0;
    // `edit` was made (`takenBack` false) or taken back: only its rows changed, and an added row
    // came or went at the end.
    virtual void rowsEdited(const Edit& edit, bool takenBack) = 0;
    // Whether the rows differ from the file as last read or saved, each time that changes.
    virtual void modifiedChanged(bool modified) = 0;
};

// The lyric rows being timed, with the encoding they are read in and everything their edits keep
// in step: the record of edits (undo, redo, the unsaved state), the row the next tap fills, and
// the tagged rows by time. Every
// change goes through its commands, so none of these can fall out of step with the rows.
class LyricDocument {
public:
    // One observer (nullptr for none); it is told nothing of what happened before.
    void setObserver(DocumentObserver* observer) { observer_ = observer; }

    const Sheet& sheet() const { return sheet_; }
    std::size_t count() const { return sheet_.count(); }
    std::string_view row(std::size_t index) const { return sheet_.row(index); }

    // How the rows' bytes are read as characters: where a sung unit ends, how a row is shown
    // and exported. Set with the rows, by loadSheet for a file's.
    Encoding encoding() const { return encoding_; }

    // The rows of a file just read, or none: a new history with nothing unsaved.
    void replaceRows(LoadedSheet loaded) { replaceRows(std::move(loaded.sheet), loaded.encoding); }
    void replaceRows(Sheet sheet, Encoding encoding);
    // The rows `read` makes (a file's, through loadSheet) in place of these, which go before
    // `read` runs, so that two files are never held at once. The observer hears of it once: when
    // the new rows are in, or, when `read` throws, that there are none; the exception goes on.
    void replaceRows(const std::function<LoadedSheet()>& read);
    void clear() { replaceRows(Sheet(), Encoding::ShiftJis); }

    // Writes `tag` into the first row that begins with "[]", or adds it as a row of its own at the
    // end when none is left. Returns the edit made.
    const Edit& tap(std::string_view tag);
    // Karaoke timing, a tag a sung unit (see UnitTiming.h): writes `tag` as the start of the next
    // unit without one in the row to time (see nextUnitPlace), or, when no row has a unit left to
    // time, as a row of its own at the end. The first tap of a row timed as a line takes the
    // place of its line tag. The units under a reading take a tap a mora of it (see
    // MoraTiming.h). Returns the edit.
    const Edit& tapUnit(std::string_view tag, std::optional<std::size_t> chosen = std::nullopt);
    // Writes `tag` after the last started unit of the row being timed, ending it (a pause, or the
    // row's end); nullptr when there is nothing to end or a tag already stands there.
    const Edit* endUnit(std::string_view tag);

    // Where the next unit tap lands: the row `chosen` by the user when it has a unit left to time,
    // else the first row that has (see hasUnitsToTime; a row under a reading while a mora of it is
    // left); the unit being the row's first without a start, or its first when the tap takes the
    // place of its line tag (`afresh`, every unit then shown as not started). When no row has a
    // unit left, the last row timed (the tap then adds a row of its own). `next` is the text the
    // next tap starts: the unit, or the text under a reading while the tap is one of its morae.
    struct UnitPlace {
        std::size_t row = 0;
        RowUnits units;
        std::optional<TextRange> next;
        bool afresh = false;
        // While `next` is the text under a reading: the byte of the reading's text where the mora
        // the next tap starts begins.
        std::optional<std::size_t> mora = {};
    };
    std::optional<UnitPlace> nextUnitPlace(std::optional<std::size_t> chosen = std::nullopt);

    // Makes any edit of the rows (each change's `before` must be what the row holds there) and
    // records it, as one step. Returns the edit made.
    const Edit& apply(Edit edit);
    // The edit taken back or made again, or nullptr when there is none.
    const Edit* undo();
    const Edit* redo();
    // Whether undo() / redo() would find an edit.
    bool canUndo() const { return record_.canUndo(); }
    bool canRedo() const { return record_.canRedo(); }
    // Moves the tags of one row, or of row `from` and every row after it, by `delta` ms; the
    // tags inside a row move with its leading one.
    struct Moved {
        bool moved = false;       // some row changed
        std::size_t firstRow = 0; // the first row that changed, when one did
        bool clamped = false;     // a tag had to stop at [00:00:00]
        bool stuck = false; // a tag is already at the largest reading and could not move later
    };
    Moved nudge(std::size_t row, std::int32_t delta);
    Moved shift(std::size_t from, std::int32_t delta);
    // Sets tag `tag` of the row (0 the leading one, then those inside the text) to `milliseconds`,
    // never past the tags before and after it (see TagMarks.h); nullptr when nothing changed.
    const Edit* setTag(std::size_t row, std::size_t tag, std::int32_t milliseconds);
    // Gives the row's tag back its "[]" and takes out the tags inside it; false when the row has
    // no tag.
    bool reset(std::size_t row);

    // The row the next tap fills, if a row still begins with "[]".
    std::optional<std::size_t> nextEmptyRow() { return emptyTags_.find(sheet_); }
    // The tagged row whose tag is the last at or before `reading`.
    std::optional<std::size_t> passedAt(std::int32_t reading) {
        return tagTimes_.passedAt(sheet_, reading);
    }

    // The time of the row's leading tag, when it is known without a look at the row (see
    // TagTimes::knownTime): after a shift, the times of the rows it moved are.
    std::optional<std::int32_t> knownTime(std::size_t row) const {
        return tagTimes_.knownTime(row);
    }

    // Whether the rows differ from the file as last read or saved.
    bool modified() const { return record_.modified(); }
    // The rows as they now stand are on disk.
    void markSaved();

private:
    void make(Edit edit);
    Moved make(TagMove move);
    // The edit of the rows' times with the changes of the ruby lines that keep every reading on
    // the characters it was on (see RubyKeep.h); `untimed` is a row whose tags it takes out.
    // The next tap of karaoke timing in the row: a unit's start, or a mora of a reading over it
    // (see MoraTiming.h); nothing when every unit and mora has its tag.
    struct RowTap {
        std::optional<Edit> edit;
        std::optional<TextRange> text;        // the unit, or the text under the reading
        std::optional<std::size_t> mora = {}; // the mora of the reading, under one
    };
    RowTap rowTap(std::size_t row, std::string_view tag);
    UnitPlace unitPlace(std::size_t row);
    Edit keepingRuby(Edit edit, std::optional<std::size_t> untimed = std::nullopt);
    void follow(const Edit& edit, bool takenBack, bool wasModified);

    // The row a unit tap goes to, if any row has a unit left to time.
    std::optional<std::size_t> unitTarget(std::optional<std::size_t> chosen);

    // The row being timed unit by unit: the row of the last edit made, taken back or made again;
    // none once the first tap of a row is taken back, so that the next tap starts the row anew.
    std::optional<std::size_t> unitRow_;
    // The rows before this one are known to have no unit left to time (none is "[]").
    std::size_t timedThrough_ = 0;
    // Rows of more than kLongRow bytes known to hold no tag but their leading one, so that a
    // nudge need not look through megabytes for tags each time. A row is forgotten when an edit
    // changes it, and learnt again at its next nudge.
    static constexpr std::size_t kLongRow = std::size_t{64} << 10;
    std::unordered_set<std::size_t> plainLongRows_;

    Sheet sheet_;
    Encoding encoding_ = Encoding::ShiftJis;
    EditRecord record_;
    EmptyTagFinder emptyTags_;
    TagTimes tagTimes_;
    LyricTiming timing_; // the readings over the rows, for the taps by mora
    // What the last mora tap looked at was written from, until the rows change.
    struct KeptMoraBase {
        std::size_t row = 0;
        std::size_t line = 0;
        std::size_t begin = 0;
        std::optional<MoraTapBase> base;
    };
    std::optional<KeptMoraBase> moraBase_;
    DocumentObserver* observer_ = nullptr;
};

} // namespace permina::core
