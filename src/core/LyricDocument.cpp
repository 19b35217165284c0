#include "LyricDocument.h"

#include "EmptyTag.h"
#include "MoraTiming.h"
#include "RubyKeep.h"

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
    timing_.rowsReplaced();
    moraBase_.reset();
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
    moraBase_.reset();
    emptyTags_.edited(edit);
    tagTimes_.edited(sheet_, edit);
    timing_.rowsEdited(edit);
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
    // The record takes the edit over; from here on only record_.latest() may be read.
    record_.record(std::move(edit));
    follow(record_.latest(), false, wasModified);
}

LyricDocument::Moved LyricDocument::make(TagMove move) {
    const Moved moved{!move.edit.empty(), move.edit.empty() ? 0 : move.edit.firstRow(),
                      move.clamped, move.stuck};
    if (moved.moved) {
        make(keepingRuby(std::move(move.edit)));
    }
    return moved;
}

Edit LyricDocument::keepingRuby(Edit edit, std::optional<std::size_t> untimed) {
    if (edit.empty()) {
        return edit;
    }
    if (timing_.ruby(sheet_, encoding_).empty()) {
        return edit; // known without a look through the rows
    }
    // Only the rows the edit changes can read otherwise after it: a tap's row, a nudge's.
    std::optional<std::vector<std::size_t>> rows;
    if (!edit.shift) {
        rows.emplace();
        for (const RowChange& change : edit.changes) {
            rows->push_back(change.row());
        }
    }
    const RubyHeld held(sheet_, encoding_, timing_.ruby(sheet_, encoding_), untimed.has_value(),
                        std::move(rows));
    if (held.empty()) {
        return edit;
    }
    makeEdit(sheet_, edit);
    std::vector<RowChange> ruby = held.changesAfter(sheet_, untimed);
    takeBackEdit(sheet_, edit);
    edit.changes.insert(edit.changes.end(), ruby.begin(), ruby.end());
    return edit;
}

const Edit& LyricDocument::tap(std::string_view tag) {
    make(placeTag(sheet_, tag, emptyTags_));
    return record_.latest();
}

std::optional<std::size_t> LyricDocument::unitTarget(std::optional<std::size_t> chosen) {
    const auto toTime = [this](std::size_t at) {
        if (at >= count()) {
            return false;
        }
        const auto start = leadingTag(row(at), at);
        if (start && !timing_.row(sheet_, at, encoding_).readings.empty()) {
            // Under a reading the units after its first mora take no tag of their own, and its
            // morae are tagged in the ruby rows: what is left is what a tap would write.
            return rowTap(at, timeTag(start->milliseconds, TagForm::Program)).edit.has_value();
        }
        return hasUnitsToTime(row(at), at, encoding_);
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
        const std::string_view text = row(*target);
        if (!leadingTag(text, *target)) {
            edit = startNextUnit(sheet_, *target, tag, encoding_); // the row's "[]"
        } else if (unitRow_ != target && timedAsLine(text, *target, encoding_)) {
            // A row timed as a line: its first tap takes the place of the line tag.
            edit = startNextUnit(sheet_, *target, tag, encoding_, true);
        } else {
            edit = rowTap(*target, tag).edit;
        }
    }
    if (!edit) {
        edit = placeTag(sheet_, tag, emptyTags_); // a row of its own at the end
    }
    edit->byUnit = true;
    make(keepingRuby(std::move(*edit)));
    return record_.latest();
}

LyricDocument::RowTap LyricDocument::rowTap(std::size_t row, std::string_view tag) {
    RowTap tap;
    std::vector<Reading> readings = timing_.row(sheet_, row, encoding_).readings;
    RowUnits units = rowUnits(this->row(row), encoding_, row);
    while (const auto next = nextTap(units, readings, encoding_)) {
        const SungUnit& unit = units.units[next->unit];
        if (!next->reading) {
            // The first mora of a reading is its first unit's start: the parent is what comes.
            const auto over = std::find_if(readings.begin(), readings.end(), [&](const Reading& r) {
                return r.over.begin == unit.begin;
            });
            tap.text = over != readings.end() ? over->over : TextRange{unit.begin, unit.end};
            if (over != readings.end()) {
                tap.mora = 0;
            }
            tap.edit = Edit::splice(row, unit.begin, {}, tag);
            return tap;
        }
        const Reading& reading = readings[*next->reading];
        // What every occurrence of the parent reads is the same for the look at what is left to
        // time and the tap after it: found once while the rows stay as they are.
        if (!moraBase_ || moraBase_->row != row || moraBase_->line != reading.line ||
            moraBase_->begin != reading.over.begin) {
            moraBase_ = KeptMoraBase{
                row, reading.line, reading.over.begin,
                moraTapBase(sheet_, encoding_, timing_.ruby(sheet_, encoding_), row, reading)};
        }
        std::optional<Edit> edit;
        if (moraBase_->base) {
            edit = moraTap(sheet_, timing_.ruby(sheet_, encoding_), *moraBase_->base, row, next->at,
                           tag);
        }
        if (edit) {
            tap.text = reading.over;
            tap.mora = next->at;
            tap.edit = std::move(edit);
            return tap;
        }
        // No lines can give this occurrence the tag: its reading is passed over, and its
        // characters with it.
        for (std::size_t i = 0; i < units.units.size(); ++i) {
            if (reading.over.begin <= units.units[i].begin &&
                units.units[i].begin < reading.over.end) {
                units.started[i] = true;
            }
        }
        readings.erase(readings.begin() + static_cast<std::ptrdiff_t>(*next->reading));
    }
    return tap;
}

LyricDocument::UnitPlace LyricDocument::unitPlace(std::size_t row) {
    // Tried with the row's own start: where a tap at any time would go.
    const auto start = leadingTag(this->row(row), row);
    const std::string probe = timeTag(start ? start->milliseconds : 0, TagForm::Program);
    RowTap tap = rowTap(row, probe);
    return {row, rowUnits(this->row(row), encoding_, row), tap.text, false, tap.mora};
}

std::optional<LyricDocument::UnitPlace>
LyricDocument::nextUnitPlace(std::optional<std::size_t> chosen) {
    if (const auto target = unitTarget(chosen)) {
        UnitPlace place = unitPlace(*target);
        if (unitRow_ != target && place.units.hasLeadingTag &&
            timedAsLine(row(*target), *target, encoding_)) {
            place.afresh = true;
            std::fill(place.units.started.begin(), place.units.started.end(), false);
            if (!place.units.units.empty()) {
                // The first tap starts the first unit, or the reading over it.
                const SungUnit& first = place.units.units.front();
                const auto& readings = timing_.row(sheet_, *target, encoding_).readings;
                const auto over =
                    std::find_if(readings.begin(), readings.end(),
                                 [&](const Reading& r) { return r.over.begin == first.begin; });
                place.next =
                    over != readings.end() ? over->over : TextRange{first.begin, first.end};
                place.mora = over != readings.end() ? std::optional<std::size_t>(0) : std::nullopt;
            }
        }
        return place;
    }
    if (unitRow_ && *unitRow_ < count() && leadingTag(row(*unitRow_), *unitRow_)) {
        return unitPlace(*unitRow_);
    }
    return std::nullopt;
}

const Edit* LyricDocument::endUnit(std::string_view tag) {
    if (!unitRow_ || *unitRow_ >= count()) {
        return nullptr;
    }
    std::optional<Edit> edit;
    const std::vector<Reading>& readings = timing_.row(sheet_, *unitRow_, encoding_).readings;
    if (readings.empty()) {
        edit = endLastUnit(sheet_, *unitRow_, tag, encoding_);
    } else if (const auto end = runEnd(rowUnits(row(*unitRow_), encoding_, *unitRow_), readings)) {
        // Never two tags side by side: a tag already there ends the run.
        if (!innerTagAt(row(*unitRow_).substr(*end))) {
            edit = Edit::splice(*unitRow_, *end, {}, tag);
        }
    }
    if (!edit) {
        return nullptr;
    }
    edit->byUnit = true;
    make(keepingRuby(std::move(*edit)));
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
        takeBackEdit(sheet_, *edit, tagTimes_.retiming(*edit));
        follow(*edit, true, wasModified);
    }
    return edit;
}

const Edit* LyricDocument::redo() {
    const bool wasModified = modified();
    const Edit* edit = record_.redo();
    if (edit != nullptr) {
        makeEdit(sheet_, *edit, tagTimes_.retiming(*edit));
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
    std::optional<RubyHeld> ruby;
    if (!timing_.ruby(sheet_, encoding_).empty()) {
        ruby.emplace(sheet_, encoding_);
    }
    // Made on the rows as it is found, in one pass; recorded as made.
    TagMove move = makeShift(sheet_, from, delta, encoding_, tagTimes_.shifting(from));
    const Moved moved{!move.edit.empty(), move.edit.empty() ? 0 : move.edit.firstRow(),
                      move.clamped, move.stuck};
    if (moved.moved) {
        Edit kept;
        if (ruby) {
            kept.changes = ruby->changesAfter(sheet_);
        }
        makeEdit(sheet_, kept);
        move.edit.changes.insert(move.edit.changes.end(), kept.changes.begin(), kept.changes.end());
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
    make(keepingRuby(std::move(edit), row));
    return true;
}

const Edit* LyricDocument::setTag(std::size_t row, std::size_t tag, std::int32_t milliseconds) {
    std::optional<Edit> edit = setTagEdit(sheet_, row, tag, milliseconds, encoding_);
    if (!edit) {
        return nullptr;
    }
    make(keepingRuby(std::move(*edit)));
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
