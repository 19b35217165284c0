/*
 * Carries out the edits of the selected row or unit. The document makes each change inside
 * changingRows(), after which the changed row is selected and the status line told. unit_ holds
 * the unit cursor: stepUnit() sets it, extendRun() and stepSplitPlace() refine it, and
 * selectedUnit() hands it out while it still fits the list's selection. Splitting, joining and
 * spreading first compute an Edit from the sheet and then share applyUnitEdit(). Selections made
 * by an edit are flagged, so that chosenRow_ keeps the row the user picked.
 */
#include "RowEdits.h"

#include "Messages.h"
#include "core/EditRecord.h"
#include "core/LyricTiming.h"
#include "core/TagEdit.h"
#include "core/UnitTiming.h"
#include "platform/Failure.h"
#include "platform/ListBox.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace permina::app {

RowEdits::RowEdits(Services services) : services_(std::move(services)) {
    if (services_.list != nullptr) {
        // The connection's context is the list, not this object, so the destructor has to cut it;
        // otherwise the lambda could run with a dangling this.
        selection_ = QObject::connect(services_.list, &permina::platform::ListBox::selectionChanged,
                                      services_.list, [this] {
                                          if (!selectingEdited_) {
                                              chosenRow_ = services_.list->selected();
                                          }
                                          // The cursor goes whenever the selection leaves its row,
                                          // also when an edit moved the selection or nothing is
                                          // selected any more.
                                          if (unit_ && services_.list->selected() != unit_->row) {
                                              unit_.reset();
                                              unitChanged();
                                          }
                                      });
    }
}

RowEdits::~RowEdits() {
    QObject::disconnect(selection_);
}

// The flag is up while select() runs, so the handler in the constructor leaves chosenRow_ alone.
void RowEdits::selectEdited(std::size_t row) {
    const permina::core::LyricDocument& document = *services_.document;
    // An empty document has no row to select, and count() - 1 would wrap around. With 5 rows left
    // and row 5 asked for, min() gives 4, the last one.
    if (document.count() > 0) {
        selectingEdited_ = true;
        services_.list->select(std::min(row, document.count() - 1));
        selectingEdited_ = false;
    }
    // The row the next tap fills stays in sight while the clock runs.
    const auto next = services_.document->nextEmptyRow();
    if (next && services_.clockRuns()) {
        services_.list->scrollToRow(*next);
    }
}

// Hands back the pointer it was given, so undo() can pass the edit on to its caller; null means
// nothing was changed and leaves the selection alone.
const permina::core::Edit* RowEdits::showEdit(const permina::core::Edit* edit, const QString& none,
                                              const QString& done) {
    if (edit == nullptr) {
        services_.status(none);
        return nullptr;
    }
    selectEdited(edit->firstRow());
    services_.status(done);
    return edit;
}

const permina::core::Edit* RowEdits::undo() {
    // The undo is complete before showEdit() is entered, so selectEdited() clamps against the new
    // row count.
    return showEdit(permina::platform::changingRows([this] { return services_.document->undo(); }),
                    texts::kNothingToUndo, texts::kUndone);
}

void RowEdits::redo() {
    showEdit(permina::platform::changingRows([this] { return services_.document->redo(); }),
             texts::kNothingToRedo, texts::kRedone);
}

// The callback changes the document and reports back; the selection moves afterwards, and not at
// all when `select` is empty.
void RowEdits::editSelectedRow(const std::function<RowEdit(std::size_t row)>& edit) {
    const auto row = services_.list->selected();
    if (!row) {
        services_.status(texts::kNoRowSelected);
        return;
    }
    const RowEdit done = permina::platform::changingRows([&] { return edit(*row); });
    if (done.select) {
        selectEdited(*done.select);
    }
    services_.status(done.said);
}

// Tells three outcomes apart: nothing moved because a tag is stuck at the largest time, nothing
// moved for the caller's reason `none`, or some moved, with a note added when a time was clamped
// at zero.
RowEdits::RowEdit RowEdits::tagsMoved(const permina::core::LyricDocument::Moved& move,
                                      const QString& none, const QString& done) {
    if (!move.moved) {
        return {std::nullopt, move.stuck ? texts::kTagAtLargest : none};
    }
    return {move.firstRow, move.clamped ? done + texts::kClampedAtZero : done};
}

// This callback may be left empty; status and clockRuns are called unchecked and have to be set.
void RowEdits::unitChanged() const {
    if (services_.unitChanged) {
        services_.unitChanged();
    }
}

// Checks the row on every read, but not the unit's index: after an edit the row may have fewer
// units, so the stepping methods clamp the index themselves.
std::optional<RowEdits::UnitCursor> RowEdits::selectedUnit() const {
    if (!unit_ || services_.list->selected() != unit_->row ||
        unit_->row >= services_.document->count()) {
        return std::nullopt;
    }
    return unit_;
}

void RowEdits::stepUnit(int step, bool byUnit) {
    const auto row = services_.list->selected();
    if (!row) {
        services_.status(texts::kNoRowSelected);
        return;
    }
    const permina::core::LyricDocument& document = *services_.document;
    const auto timing = permina::core::rowTiming(document.row(*row), *row, document.encoding());
    const std::size_t units = timing.units.size();
    // Units without tags between them can be chosen only when byUnit is set. The zero test also
    // protects units - 1 below.
    if (units == 0 || !(byUnit || timing.byUnit())) {
        services_.status(texts::kNoUnitsInRow);
        return;
    }
    // With 4 units and no cursor, a step forward chooses 0 and a step back 3. From 3, a step
    // forward stays at 3. A stale index of 6 is first cut to 3, so a step back gives 2.
    std::size_t unit = step > 0 ? 0 : units - 1;
    if (const auto cursor = selectedUnit()) {
        unit = std::min(cursor->unit, units - 1);
        if (step > 0 && unit + 1 < units) {
            ++unit;
        } else if (step < 0 && unit > 0) {
            --unit;
        }
    }
    // A fresh cursor: the run and the split place belonged to the unit just left.
    unit_ = UnitCursor{*row, unit, std::nullopt, std::nullopt};
    unitChanged();
    services_.status(texts::unitSelected(unit, units));
}

// With no unit chosen, this press merely chooses one, and the next press starts the run.
void RowEdits::extendRun(int step, bool byUnit) {
    const auto cursor = selectedUnit();
    if (!cursor) {
        stepUnit(step, byUnit);
        return;
    }
    const permina::core::LyricDocument& document = *services_.document;
    const std::size_t units =
        permina::core::rowTiming(document.row(cursor->row), cursor->row, document.encoding())
            .units.size();
    if (units == 0) {
        stepUnit(step, byUnit); // the row lost its units under the cursor: says why
        return;
    }
    // The run starts at the cursor's unit and its end may cross to the other side. From unit 2,
    // two steps forward give an end of 4; from there three steps back give 1, and the message
    // names units 1 to 2.
    std::size_t end = std::min(cursor->runEnd.value_or(cursor->unit), units - 1);
    if (step > 0 && end + 1 < units) {
        ++end;
    } else if (step < 0 && end > 0) {
        --end;
    }
    unit_->runEnd = end;
    // A run and a split place exclude each other; stepSplitPlace() clears the run in the same way.
    unit_->splitAt.reset();
    unitChanged();
    services_.status(
        texts::runSelected(std::min(end, cursor->unit), std::max(end, cursor->unit), units));
}

// splitAt is an index into the list of places, not a byte offset. Of three places, the first step
// forward chooses 0 and the first step back 2; further steps stop at the ends.
void RowEdits::stepSplitPlace(int step) {
    const auto cursor = selectedUnit();
    if (!cursor) {
        services_.status(texts::kNoUnitSelected);
        return;
    }
    const permina::core::LyricDocument& document = *services_.document;
    const auto places = permina::core::splitPlaces(document.row(cursor->row), cursor->row,
                                                   document.encoding(), cursor->unit);
    if (places.empty()) {
        services_.status(texts::kCannotSplit);
        return;
    }
    std::size_t place = step > 0 ? 0 : places.size() - 1;
    if (cursor->splitAt) {
        place = std::min(*cursor->splitAt, places.size() - 1);
        if (step > 0 && place + 1 < places.size()) {
            ++place;
        } else if (step < 0 && place > 0) {
            --place;
        }
    }
    unit_->splitAt = place;
    unit_->runEnd.reset();
    unitChanged();
    services_.status(texts::splitPlaceChosen(place, places.size()));
}

// Reads the row's timing afresh and returns indexes and values, not views into the text, so the
// result outlives an edit of the row.
std::optional<RowEdits::UnitTag> RowEdits::selectedUnitTag() {
    const auto cursor = selectedUnit();
    if (!cursor) {
        return std::nullopt;
    }
    const permina::core::LyricDocument& document = *services_.document;
    const std::string_view text = document.row(cursor->row);
    const auto timing = permina::core::rowTiming(text, cursor->row, document.encoding());
    const auto tag = permina::core::unitStartTag(timing, cursor->unit);
    if (!tag) {
        return std::nullopt;
    }
    return UnitTag{cursor->row, *tag, timing.tags[*tag].milliseconds, timing.tags[*tag].form};
}

void RowEdits::setSelectedUnitTag(std::int32_t milliseconds, const QString& done) {
    const auto tag = selectedUnitTag();
    if (!tag) {
        services_.status(texts::kUnitHasNoTag);
        return;
    }
    permina::core::LyricDocument& document = *services_.document;
    const permina::core::Edit* edit = permina::platform::changingRows(
        [&] { return document.setTag(tag->row, tag->tag, milliseconds); });
    // Null means the document left the tag as it was; the cursor and the selection then stay
    // untouched.
    if (edit == nullptr) {
        services_.status(texts::kUnitTagAtNeighbour);
        return;
    }
    selectEdited(tag->row);
    // The cursor is still on the same unit, so selecting the row may signal nothing; the views
    // have to be told that its time changed.
    unitChanged();
    services_.status(done);
}

// `edit` was computed from the sheet as it stands and has to be applied before anything else
// changes the document.
void RowEdits::applyUnitEdit(const std::optional<permina::core::Edit>& edit, const QString& none,
                             const QString& done) {
    if (!edit) {
        services_.status(none);
        return;
    }
    permina::core::LyricDocument& document = *services_.document;
    // The return type keeps the result of apply() a reference; a plain lambda would return a copy
    // of the Edit.
    const permina::core::Edit& made =
        permina::platform::changingRows([&]() -> const auto& { return document.apply(*edit); });
    if (unit_) {
        // The row's units are counted anew: the unit stays chosen, alone.
        unit_->runEnd.reset();
        unit_->splitAt.reset();
    }
    selectEdited(made.firstRow());
    unitChanged();
    services_.status(done);
}

void RowEdits::splitSelectedUnit() {
    const auto cursor = selectedUnit();
    if (!cursor) {
        services_.status(texts::kNoUnitSelected);
        return;
    }
    const permina::core::LyricDocument& document = *services_.document;
    std::optional<std::size_t> at;
    if (cursor->splitAt) {
        const auto places = permina::core::splitPlaces(document.row(cursor->row), cursor->row,
                                                       document.encoding(), cursor->unit);
        // If the stored index no longer fits the places, `at` stays empty and splitUnit() runs
        // without a chosen place.
        if (*cursor->splitAt < places.size()) {
            at = places[*cursor->splitAt];
        }
    }
    applyUnitEdit(permina::core::splitUnit(document.sheet(), cursor->row, cursor->unit,
                                           document.encoding(), at),
                  texts::kCannotSplit, texts::kUnitSplit);
}

// joinUnits() decides whether the join can be made; the tests here merely pick the message in case
// it returns nothing.
void RowEdits::joinSelectedUnit() {
    const auto cursor = selectedUnit();
    if (!cursor) {
        services_.status(texts::kNoUnitSelected);
        return;
    }
    const permina::core::LyricDocument& document = *services_.document;
    const auto timing =
        permina::core::rowTiming(document.row(cursor->row), cursor->row, document.encoding());
    // Why a join cannot be made: no tag between the two, or none after the next.
    const bool hasNext = timing.timed() && cursor->unit + 1 < timing.units.size();
    // hasNext comes first, so the next unit is looked up only if it exists. If that unit's text
    // ends at offset 20, a last tag at 20 counts as after it and one at 14 does not.
    const bool tagAfter =
        hasNext && timing.tags.back().offset >= timing.units[cursor->unit + 1].text.end;
    applyUnitEdit(
        permina::core::joinUnits(document.sheet(), cursor->row, cursor->unit, document.encoding()),
        !hasNext    ? texts::kCannotJoin
        : !tagAfter ? texts::kJoinNeedsTagAfter
                    : texts::kJoinWouldLeaveALine,
        texts::kUnitsJoined);
}

void RowEdits::spreadSelectedRow() {
    const auto row = services_.list->selected();
    if (!row) {
        services_.status(texts::kNoRowSelected);
        return;
    }
    const permina::core::LyricDocument& document = *services_.document;
    const auto cursor = selectedUnit();
    // A run that has shrunk back to its own unit counts as none, and the whole row is spread. From
    // unit 2, an end of 4 passes {2, 4} and an end of 0 passes {2, 0}, unsorted.
    if (cursor && cursor->runEnd && *cursor->runEnd != cursor->unit) {
        applyUnitEdit(permina::core::spreadRun(document.sheet(), *row,
                                               {cursor->unit, *cursor->runEnd},
                                               document.encoding()),
                      texts::kCannotSpreadRun, texts::kRunSpread);
        return;
    }
    applyUnitEdit(permina::core::spreadUnits(document.sheet(), *row, document.encoding()),
                  texts::kCannotSpread, texts::kUnitsSpread);
}

void RowEdits::nudgeSelectedTag(std::int32_t delta) {
    // A chosen unit without a tag of its own ends the nudge with a message; it does not fall back
    // to the row's tag.
    if (selectedUnit()) {
        const auto tag = selectedUnitTag();
        if (!tag) {
            services_.status(texts::kUnitHasNoTag);
            return;
        }
        const auto moved = permina::core::movedTime(tag->milliseconds, delta);
        setSelectedUnitTag(moved.milliseconds, texts::tagNudged(delta));
        return;
    }
    editSelectedRow([&](std::size_t row) {
        return tagsMoved(services_.document->nudge(row, delta), texts::kNoTagInRow,
                         texts::tagNudged(delta));
    });
}

// Differs from the nudge in ignoring the unit cursor: it starts from the selected row even while a
// unit is chosen.
void RowEdits::shiftTagsFromSelected(std::int32_t delta) {
    editSelectedRow([&](std::size_t row) {
        return tagsMoved(services_.document->shift(row, delta), texts::kNoTagsFromRow,
                         texts::tagsShifted(delta));
    });
}

void RowEdits::resetSelectedTag() {
    editSelectedRow([&](std::size_t row) {
        if (!services_.document->reset(row)) {
            return RowEdit{std::nullopt, texts::kNoTagInRow};
        }
        return RowEdit{row, texts::kTagReset};
    });
}

void RowEdits::setTag(std::size_t row, std::size_t tag, std::int32_t milliseconds) {
    permina::core::LyricDocument& document = *services_.document;
    const permina::core::Edit* edit =
        permina::platform::changingRows([&] { return document.setTag(row, tag, milliseconds); });
    // A refused change is silent here, unlike in setSelectedUnitTag().
    if (edit == nullptr) {
        return;
    }
    selectEdited(row);
    // The edit rewrote the row, so the tags are located again before the new one is quoted in the
    // status line.
    const auto tags = permina::core::rowTags(document.row(row), row, document.encoding());
    if (tag < tags.size()) {
        const std::string_view text = document.row(row).substr(tags[tag].offset, tags[tag].length);
        services_.status(texts::tagSet(
            row, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))));
    }
}

} // namespace permina::app
