#include "LyricDocument.h"

#include "EmptyTag.h"

#include <algorithm>
#include <utility>

namespace permina::core {

void LyricDocument::replaceRows(Sheet sheet, Encoding encoding) {
    const bool wasModified = modified();
    sheet_ = std::move(sheet);
    encoding_ = encoding;
    record_.restart();
    unitRow_.reset();
    timedThrough_ = 0;
    plainLongRows_.clear();
    emptyTags_.restart();
    tagTimes_.restart();
    if (observer_ != nullptr) {
        observer_->rowsReplaced();
        if (wasModified) {
            observer_->modifiedChanged(false);
        }
    }
}

void LyricDocument::replaceRows(const std::function<LoadedSheet()>& read) {
    sheet_ = Sheet();
    LoadedSheet loaded;
    try {
        loaded = read();
    } catch (...) {
        replaceRows(Sheet(), Encoding::ShiftJis);
        throw;
    }
    replaceRows(std::move(loaded));
}

void LyricDocument::follow(const Edit& edit, bool takenBack, bool wasModified) {
    if (edit.byUnit) {
        const RowChange& change = edit.changes.front();
        const bool firstTapTakenBack = takenBack && !change.added() &&
                                       change.at() == textStart(row(change.row()), change.row());
        unitRow_ = firstTapTakenBack ? std::nullopt : std::optional(edit.firstRow());
    }
    for (const RowChange& change : edit.changes) {
        timedThrough_ = std::min(timedThrough_, change.row());
    }
    if (edit.shift) {
        timedThrough_ = std::min(timedThrough_, edit.shift->from());
    }
    // A shift's rows keep the tags they held, in number and place: a plain long row stays plain.
    if (!plainLongRows_.empty()) {
        for (const RowChange& change : edit.changes) {
            plainLongRows_.erase(change.row());
        }
    }
    emptyTags_.edited(edit);
    tagTimes_.edited(sheet_, edit);
    if (observer_ != nullptr) {
        observer_->rowsEdited(edit, takenBack);
        if (modified() != wasModified) {
            observer_->modifiedChanged(modified());
        }
    }
}

void LyricDocument::make(Edit edit) {
    const bool wasModified = modified();
    makeEdit(sheet_, edit);
    record_.record(std::move(edit));
    follow(record_.latest(), false, wasModified);
}

std::span<std::int32_t> LyricDocument::shiftTimes(const Edit& edit) {
    return edit.shift ? tagTimes_.shifting(edit.shift->from()) : std::span<std::int32_t>{};
}

LyricDocument::Moved LyricDocument::make(TagMove move) {
    const Moved moved{!move.edit.empty(), move.edit.empty() ? 0 : move.edit.firstRow(),
                      move.clamped, move.stuck};
    if (moved.moved) {
        make(std::move(move.edit));
    }
    return moved;
}

const Edit& LyricDocument::tap(std::string_view tag) {
    make(placeTag(sheet_, tag, emptyTags_));
    return record_.latest();
}

std::optional<std::size_t> LyricDocument::unitTarget(std::optional<std::size_t> chosen) {
    const auto toTime = [this](std::size_t at) {
        return at < count() && hasUnitsToTime(row(at), at, encoding_);
    };
    if (chosen && toTime(*chosen)) {
        return chosen;
    }
    // Every row from the first "[]" on has been looked at by the finder; only the timed rows
    // before it are read here, and each once while timing goes on down the sheet.
    const std::optional<std::size_t> empty = nextEmptyRow();
    for (const std::size_t stop = empty.value_or(count()); timedThrough_ < stop; ++timedThrough_) {
        if (toTime(timedThrough_)) {
            return timedThrough_;
        }
    }
    return empty;
}

const Edit& LyricDocument::tapUnit(std::string_view tag, std::optional<std::size_t> chosen) {
    std::optional<Edit> edit;
    if (const auto target = unitTarget(chosen)) {
        edit = startNextUnit(sheet_, *target, tag, encoding_, unitRow_ != target);
    }
    if (!edit) {
        edit = placeTag(sheet_, tag, emptyTags_); // a row of its own at the end
    }
    edit->byUnit = true;
    make(std::move(*edit));
    return record_.latest();
}

std::optional<LyricDocument::UnitPlace>
LyricDocument::nextUnitPlace(std::optional<std::size_t> chosen) {
    if (const auto target = unitTarget(chosen)) {
        UnitPlace place{*target, rowUnits(row(*target), encoding_, *target)};
        if (unitRow_ != target && place.units.hasLeadingTag &&
            !hasInnerTag(row(*target), *target, encoding_)) {
            place.afresh = true;
            std::fill(place.units.started.begin(), place.units.started.end(), false);
        }
        return place;
    }
    if (unitRow_ && *unitRow_ < count() && leadingTag(row(*unitRow_), *unitRow_)) {
        return UnitPlace{*unitRow_, rowUnits(row(*unitRow_), encoding_, *unitRow_)};
    }
    return std::nullopt;
}

const Edit* LyricDocument::endUnit(std::string_view tag) {
    if (!unitRow_ || *unitRow_ >= count()) {
        return nullptr;
    }
    auto edit = endLastUnit(sheet_, *unitRow_, tag, encoding_);
    if (!edit) {
        return nullptr;
    }
    edit->byUnit = true;
    make(std::move(*edit));
    return &record_.latest();
}

const Edit& LyricDocument::apply(Edit edit) {
    make(std::move(edit));
    return record_.latest();
}

const Edit* LyricDocument::undo() {
    const bool wasModified = modified();
    const Edit* edit = record_.undo();
    if (edit != nullptr) {
        takeBackEdit(sheet_, *edit, shiftTimes(*edit));
        follow(*edit, true, wasModified);
    }
    return edit;
}

const Edit* LyricDocument::redo() {
    const bool wasModified = modified();
    const Edit* edit = record_.redo();
    if (edit != nullptr) {
        makeEdit(sheet_, *edit, shiftTimes(*edit));
        follow(*edit, false, wasModified);
    }
    return edit;
}

LyricDocument::Moved LyricDocument::nudge(std::size_t row, std::int32_t delta) {
    const bool longRow = row < count() && this->row(row).size() > kLongRow;
    const bool plain =
        longRow && (plainLongRows_.contains(row) || !hasInnerTag(this->row(row), row, encoding_));
    const Moved moved = make(
        nudgeTag(sheet_, row, delta, encoding_, plain ? TagsMoved::leadingOnly : TagsMoved::all));
    if (plain) {
        plainLongRows_.insert(row); // a tag moved: still no other tag in the row
    }
    return moved;
}

LyricDocument::Moved LyricDocument::shift(std::size_t from, std::int32_t delta) {
    const bool wasModified = modified();
    // Made on the rows as it is found, in one pass; recorded as made.
    TagMove move = makeShift(sheet_, from, delta, encoding_, tagTimes_.shifting(from));
    const Moved moved{!move.edit.empty(), move.edit.empty() ? 0 : move.edit.firstRow(),
                      move.clamped, move.stuck};
    if (moved.moved) {
        record_.record(std::move(move.edit));
        follow(record_.latest(), false, wasModified);
    }
    return moved;
}

bool LyricDocument::reset(std::size_t row) {
    Edit edit = resetTag(sheet_, row, encoding_);
    if (edit.empty()) {
        return false;
    }
    make(std::move(edit));
    return true;
}

const Edit* LyricDocument::setTag(std::size_t row, std::size_t tag, std::int32_t milliseconds) {
    std::optional<Edit> edit = setTagEdit(sheet_, row, tag, milliseconds, encoding_);
    if (!edit) {
        return nullptr;
    }
    make(std::move(*edit));
    return &record_.latest();
}

void LyricDocument::markSaved() {
    const bool wasModified = modified();
    record_.markSaved();
    if (wasModified && observer_ != nullptr) {
        observer_->modifiedChanged(false);
    }
}

} // namespace permina::core
