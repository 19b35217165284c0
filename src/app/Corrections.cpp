// Corrections of the sheet after taps: undo and redo, moving tags, emptying a tag again, and how
// a tap writes its tag.
#include "Corrections.h"

#include "ListMenu.h"
#include "Messages.h"
#include "ReactionDialog.h"
#include "RowEdits.h"
#include "core/EditRecord.h"
#include "core/LyricTiming.h"
#include "core/Stopwatch.h"
#include "core/TagEdit.h"
#include "core/UnitTiming.h"
#include "platform/Application.h"
#include "platform/Failure.h"
#include "platform/ListBox.h"
#include "platform/PickList.h"
#include "platform/Questions.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>

#include <algorithm>
#include <utility>
#include <vector>

namespace permina::app {

namespace {
// Ties the menu entries and keys for correcting time tags to the objects that do the work, and
// keeps the two settings that shape a tapped tag: the reaction offset and the tag form. The
// constructor adds the first entries and loads the settings; addTimingEntries must come after it,
// since it ticks the form that was loaded. Most edits go straight on to window_.edits, while
// tapTag builds the text of a new tag. showUnitMarks redraws the marks in the list from the unit
// cursor or, failing that, from the place of the next tap.
constexpr std::int32_t kNudgeStep = 10;
constexpr int kLargestReactionOffset = 500;
// A day in milliseconds, 86,400,000, which fits a 32-bit delta in both directions.
constexpr int kLargestShift = 24 * 60 * 60 * 1000;
// The constructor reads the settings under these keys and the setters write them, so changing a
// text drops what users have stored.
const QString kReactionOffsetKey = QStringLiteral("reactionOffsetMs");
const QString kTapTagFormKey = QStringLiteral("tapTagForm");
const QString kLrcTagFormValue = QStringLiteral("lrc");
} // namespace

// The parameter window is moved from here, so the body must use window_. The menu is needed only
// while the entries are made; no handler keeps it.
Corrections::Corrections(Window window, ListMenu& menu) : window_(std::move(window)) {
    const auto add = [this, &menu](const QString& caption, const QList<QKeySequence>& keys,
                                   const std::function<void()>& handler) {
        return menu.add(caption, keys, this, handler);
    };
    undo_ = add(texts::kUndoCaption, {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { undo(); });
    redo_ =
        add(texts::kRedoCaption,
            {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            [this] { redo(); });
    // The entries look as they would act, greyed while there is nothing to take back or do again;
    // their keys answer whenever the menu is closed (the status line says when there is nothing).
    connect(menu.menu(), &QMenu::aboutToShow, this, [this] {
        undo_->setEnabled(window_.document->canUndo());
        redo_->setEnabled(window_.document->canRedo());
    });
    // A disabled QAction ignores its shortcut. Left greyed after the menu closes, undo would stay
    // deaf to its keys even once a new edit could be taken back.
    connect(menu.menu(), &QMenu::aboutToHide, this, [this] {
        undo_->setEnabled(true);
        redo_->setEnabled(true);
    });
    menu.addSeparator();
    // A positive delta moves a tag later, a negative one earlier. With Shift the same step goes to
    // shiftTagsFromSelected instead of the one selected tag.
    nudgeLater_ = add(texts::kNudgeLaterCaption, {QKeySequence(Qt::ALT | Qt::Key_Up)},
                      [this] { nudgeSelectedTag(kNudgeStep); });
    nudgeEarlier_ = add(texts::kNudgeEarlierCaption, {QKeySequence(Qt::ALT | Qt::Key_Down)},
                        [this] { nudgeSelectedTag(-kNudgeStep); });
    shiftLater_ = add(texts::kShiftLaterCaption, {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up)},
                      [this] { shiftTagsFromSelected(kNudgeStep); });
    shiftEarlier_ =
        add(texts::kShiftEarlierCaption, {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down)},
            [this] { shiftTagsFromSelected(-kNudgeStep); });
    shiftBy_ = add(texts::kShiftByCaption, {}, [this] { shiftTagsByTypedAmount(); });
    resetTag_ = add(texts::kResetTagCaption, {QKeySequence(Qt::Key_Delete)},
                    [this] { resetSelectedTag(); });
    // The unit cursor: keys of the window, not entries of the menu (the list keeps its order).
    const auto addKey = [this](const QKeySequence& key, const std::function<void()>& handler) {
        // The window's widget owns the action, and it must also be added to that widget: without
        // addAction the shortcut would belong to no widget and never fire.
        auto* action = new QAction(window_.widget);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        permina::platform::connectGuarded(action, &QAction::triggered, this, handler);
        window_.widget->addAction(action);
        return action;
    };
    // tapsByUnit is asked at each key press, not here, because the mode's entry is made only later
    // by addTimingEntries and can be switched at any time.
    previousUnit_ = addKey(QKeySequence(Qt::ALT | Qt::Key_Left),
                           [this] { window_.edits->stepUnit(-1, tapsByUnit()); });
    nextUnit_ = addKey(QKeySequence(Qt::ALT | Qt::Key_Right),
                       [this] { window_.edits->stepUnit(1, tapsByUnit()); });
    runEarlier_ = addKey(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left),
                         [this] { window_.edits->extendRun(-1, tapsByUnit()); });
    runLater_ = addKey(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right),
                       [this] { window_.edits->extendRun(1, tapsByUnit()); });
    splitPlaceEarlier_ = addKey(QKeySequence(Qt::ALT | Qt::Key_Comma),
                                [this] { window_.edits->stepSplitPlace(-1); });
    splitPlaceLater_ = addKey(QKeySequence(Qt::ALT | Qt::Key_Period),
                              [this] { window_.edits->stepSplitPlace(1); });
    splitUnit_ =
        addKey(QKeySequence(Qt::ALT | Qt::Key_K), [this] { window_.edits->splitSelectedUnit(); });
    joinUnits_ =
        addKey(QKeySequence(Qt::ALT | Qt::Key_J), [this] { window_.edits->joinSelectedUnit(); });
    spreadUnits_ =
        addKey(QKeySequence(Qt::ALT | Qt::Key_M), [this] { window_.edits->spreadSelectedRow(); });
    menu.addSeparator();
    reactionOffsetAction_ = add(texts::kReactionOffsetCaption + QStringLiteral("..."), {},
                                [this] { askReactionOffset(); });

    // With unusable settings both members keep their starting values, and the setters then tell
    // the user that a change is not kept.
    if (window_.settingsUsable) {
        // A stored value is not trusted to be in range: 900 becomes 500, -20 becomes 0, and text
        // that is no number reads as 0.
        reactionOffset_ =
            std::clamp(QSettings().value(kReactionOffsetKey, 0).toInt(), 0, kLargestReactionOffset);
        // Any other stored value, or none, leaves the form as it was, so only this one word has to
        // be recognised.
        if (QSettings().value(kTapTagFormKey).toString() == kLrcTagFormValue) {
            tapTagForm_ = permina::core::TagForm::LrcHundredths;
        }
    }
}

void Corrections::addTimingEntries(ListMenu& menu) {
    menu.addSeparator();
    QMenu* tagForms = menu.menu()->addMenu(texts::kTagFormCaption);
    auto* tagFormGroup = new QActionGroup(window_.widget);
    const auto addForm = [&](const QString& caption, permina::core::TagForm form) {
        QAction* action = tagForms->addAction(caption);
        action->setCheckable(true);
        tagFormGroup->addAction(action);
        // Tied to triggered, not toggled: the setChecked calls below and in setTapTagForm emit
        // only toggled, so showing the loaded form does not store it again.
        permina::platform::connectGuarded(action, &QAction::triggered, this,
                                          [this, form] { setTapTagForm(form); });
        return action;
    };
    programTagForm_ = addForm(texts::kProgramTagForm, permina::core::TagForm::Program);
    lrcTagForm_ = addForm(texts::kLrcTagForm, permina::core::TagForm::LrcHundredths);
    (tapTagForm_ == permina::core::TagForm::Program ? programTagForm_ : lrcTagForm_)
        ->setChecked(true);

    menu.addSeparator();
    // The handler uses endUnit_, which is made further down; that works because it runs only once
    // the user picks the entry.
    unitMode_ =
        menu.add(texts::kUnitModeCaption, {QKeySequence(Qt::CTRL | Qt::Key_U)}, this, [this] {
            endUnit_->setEnabled(unitMode_->isChecked());
            window_.status(unitMode_->isChecked() ? texts::kUnitModeOn : texts::kUnitModeOff);
        });
    unitMode_->setCheckable(true);
    connect(unitMode_, &QAction::toggled, this, [this] { showUnitMarks(); });
    // The row the user selects is the one the next tap times.
    connect(window_.list, &permina::platform::ListBox::selectionChanged, this,
            [this] { showUnitMarks(); });
    // E, under the other hand than Enter; a key only while the mode is on.
    endUnit_ =
        menu.add(texts::kEndUnitCaption, {QKeySequence(Qt::Key_E)}, this, [this] { endUnitTag(); });
    // The mode starts unchecked, so its key starts disabled too. From then on the mode's handler
    // keeps the two in step.
    endUnit_->setEnabled(false);
    checkTags_ = menu.add(texts::kCheckTagsCaption, {}, this, [this] { checkTagsClick(); });
    measureReaction_ = menu.add(texts::kMeasureReactionCaption + QStringLiteral("..."), {}, this,
                                [this] { measureReaction(); });
}

// The pointer is passed on as window_.edits gives it; the menu entry makes no use of it.
const permina::core::Edit* Corrections::undo() {
    return window_.edits->undo();
}

void Corrections::redo() {
    window_.edits->redo();
}

void Corrections::nudgeSelectedTag(std::int32_t delta) {
    window_.edits->nudgeSelectedTag(delta);
}

void Corrections::shiftTagsFromSelected(std::int32_t delta) {
    window_.edits->shiftTagsFromSelected(delta);
}

void Corrections::resetSelectedTag() {
    window_.edits->resetSelectedTag();
}

void Corrections::shiftTagsByTypedAmount() {
    // Asked first, so that nobody types an amount that has no row to start from.
    if (!window_.list->selected()) {
        window_.status(texts::kNoRowSelected);
        return;
    }
    const auto delta = permina::platform::askForNumber(window_.widget, texts::kShiftByQuestion, 0,
                                                       -kLargestShift, kLargestShift);
    // No number and a typed 0 both end here, so neither reaches the edits as a shift.
    if (!delta || *delta == 0) {
        return;
    }
    shiftTagsFromSelected(*delta);
}

// The reading is first put through tapReading with the reaction offset, then written in the chosen
// form. Both settings are read at each call, so a change takes effect with the next tap.
std::string Corrections::tapTag(std::int32_t reading) const {
    return permina::core::timeTag(permina::core::tapReading(reading, reactionOffset_), tapTagForm_);
}

// The null test lets this be called before addTimingEntries has made the entry; the mode then
// counts as off.
bool Corrections::tapsByUnit() const {
    return unitMode_ != nullptr && unitMode_->isChecked();
}

void Corrections::endUnitTag() {
    if (!window_.canTap()) {
        return; // as Enter: only while the clock runs with a file
    }
    // The clock is read before any row is touched, so the time the edit takes does not end up in
    // the tag.
    const std::string tag = tapTag(window_.reading());
    window_.edits->showEdit(
        permina::platform::changingRows([&] { return window_.document->endUnit(tag); }),
        texts::kNothingToEnd, texts::kUnitEnded);
}

// Three cases in order: a unit cursor that still fits its row wins, then the next unit to tap
// while the mode is on, and otherwise the marks are cleared. Call it whenever the mode, the
// selection or the unit cursor changes.
void Corrections::showUnitMarks() {
    if (unitMode_ == nullptr) {
        return; // the window is still being made
    }
    permina::platform::ListBox& list = *window_.list;
    // Units and split places are positions in the row as the document holds it, while the list
    // marks the text it shows, so each position is converted before it is handed over.
    const auto shown = [&](std::size_t row, std::size_t at) {
        return list.Items().shownPosition(row, at);
    };
    if (const auto cursor = window_.edits->selectedUnit()) {
        // The chosen unit (or run) underlined, in or out of karaoke timing; the row washed up to
        // the place a split of it goes to, when one is chosen.
        const permina::core::LyricDocument& document = *window_.document;
        const std::string_view row = document.row(cursor->row);
        const auto units = permina::core::rowTiming(row, cursor->row, document.encoding()).units;
        // Without a run the chosen unit is both ends of the underline.
        const std::size_t last = cursor->runEnd.value_or(cursor->unit);
        // The cursor holds plain indices, so they are checked against the units the row has now.
        // If either is out of range, the marks for tapping below are used instead.
        if (cursor->unit < units.size() && last < units.size()) {
            // A run may be extended to the left, which puts its end before its start. With unit 5
            // and run end 3, the line goes from the beginning of unit 3 to the end of unit 5.
            const auto& first = units[std::min(cursor->unit, last)].text;
            const auto& end = units[std::max(cursor->unit, last)].text;
            // Stays 0, washing nothing, when no split place is chosen or its index is past the
            // places the unit offers.
            qsizetype washed = 0;
            if (cursor->splitAt) {
                const auto places =
                    permina::core::splitPlaces(row, cursor->row, document.encoding(), cursor->unit);
                if (*cursor->splitAt < places.size()) {
                    washed = shown(cursor->row, places[*cursor->splitAt]);
                }
            }
            list.setUnitMarks(permina::platform::ListBox::UnitMarks{
                cursor->row, washed, shown(cursor->row, first.begin), shown(cursor->row, end.end)});
            return;
        }
    }
    // The place is looked up from the chosen row only while the mode is on; with it off, the empty
    // result clears old marks below.
    const auto place = unitMode_->isChecked()
                           ? window_.document->nextUnitPlace(window_.edits->chosenRow())
                           : std::nullopt;
    if (!place) {
        list.setUnitMarks(std::nullopt);
        return;
    }
    const auto& units = place->units;
    permina::platform::ListBox::UnitMarks marks{place->row, 0, 0, 0};
    // Sung: every unit before the text the next tap starts (under a reading, the whole parent is
    // still to come while its morae are tapped).
    const std::size_t nextAt = place->next ? place->next->begin : std::string_view::npos;
    // The last unit that passes sets the end. With units ending at 3, 6 and 9 and the next text
    // beginning at 6, the mark ends at 6. With no next text nextAt is npos, the largest value, so
    // all three count as sung.
    for (const auto& unit : units.units) {
        if (unit.end <= nextAt) {
            marks.passedEnd = shown(place->row, unit.end);
        }
    }
    // With nothing left to start, nextBegin and nextEnd both stay 0, an empty stretch.
    if (place->next) {
        marks.nextBegin = shown(place->row, place->next->begin);
        marks.nextEnd = shown(place->row, place->next->end);
    }
    list.setUnitMarks(marks);
    list.setNextMora(place->mora);
}

void Corrections::checkTagsClick() {
    const auto problems =
        permina::core::checkTags(window_.document->sheet(), window_.document->encoding());
    if (problems.empty()) {
        // A list left open from an earlier check would go on showing problems that are gone. It is
        // hidden, not deleted, so the next check can use it again.
        if (tagCheck_ != nullptr) {
            tagCheck_->hide();
        }
        window_.status(texts::kNoTagProblems);
        return;
    }
    QStringList entries;
    // Filled in step with entries, so the index the list reports for an entry also finds its row.
    std::vector<std::size_t> rows;
    for (const auto& problem : problems) {
        entries << texts::tagProblem(problem.row, problem.fault);
        rows.push_back(problem.row);
    }
    // Made at the first check that finds a problem and kept; later checks only give it new
    // entries.
    if (tagCheck_ == nullptr) {
        tagCheck_ = new permina::platform::PickList(window_.widget, texts::kCheckTagsCaption);
    }
    // The handler runs after this method has returned, so it holds its own copy of rows.
    tagCheck_->present(entries, [this, rows](int entry) {
        window_.list->select(rows[static_cast<std::size_t>(entry)]);
    });
    window_.status(texts::tagProblemsFound(entries.size()));
}

void Corrections::setTapTagForm(permina::core::TagForm form) {
    // Set before the settings are looked at, so the form applies to this session even when it
    // cannot be stored.
    tapTagForm_ = form;
    const bool lrc = form != permina::core::TagForm::Program;
    (lrc ? lrcTagForm_ : programTagForm_)->setChecked(true);
    const QString said = texts::tagFormSet(lrc ? texts::kLrcTagForm : texts::kProgramTagForm);
    if (!window_.settingsUsable) {
        window_.status(said + texts::kNotKept);
        return;
    }
    QSettings().setValue(kTapTagFormKey, lrc ? kLrcTagFormValue : QStringLiteral("program"));
    window_.status(said);
}

void Corrections::askReactionOffset() {
    const auto offset = permina::platform::askForNumber(
        window_.widget, texts::kReactionOffsetQuestion, reactionOffset_, 0, kLargestReactionOffset);
    // Only a missing answer is turned away. Unlike in shiftTagsByTypedAmount, 0 is a real choice
    // here: it switches the offset off.
    if (!offset) {
        return;
    }
    setReactionOffset(*offset);
}

void Corrections::measureReaction() {
    // The dialog blocks this method until it is closed, so it is not opened while the clock runs.
    if (window_.clockRuns()) {
        window_.status(texts::kStopBeforeMeasuring);
        return;
    }
    ReactionDialog dialog(window_.widget, kLargestReactionOffset);
    // Both are needed: a dialog accepted without a measured offset leaves the old one in place.
    if (dialog.exec() == QDialog::Accepted && dialog.takenOffset()) {
        setReactionOffset(*dialog.takenOffset());
    }
}

// Typed and measured offsets both end here. The value is not clamped, so callers must keep it from
// 0 to kLargestReactionOffset, as both hand that limit to their dialogs.
void Corrections::setReactionOffset(std::int32_t offset) {
    reactionOffset_ = offset;
    if (!window_.settingsUsable) {
        window_.status(texts::reactionOffsetSet(reactionOffset_) + texts::kNotKept);
        return;
    }
    QSettings().setValue(kReactionOffsetKey, reactionOffset_);
    window_.status(texts::reactionOffsetSet(reactionOffset_));
}

} // namespace permina::app
