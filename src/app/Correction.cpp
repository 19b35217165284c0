// Corrections of the sheet after taps: undo and redo, moving tags, emptying a tag again, and the
// reaction offset. They live in the list's context menu and on keys the buttons leave free.
#include "Messages.h"
#include "Unit1.h"
#include "core/TagEdit.h"
#include "core/UnitTiming.h"
#include "platform/Application.h"
#include "platform/Failure.h"
#include "platform/Questions.h"
#include "platform/Settings.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>
#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Fills the list's context menu and carries out its commands on document_. A command runs its edit
// inside changingRows, then uses the result to select a row and to choose the status line.
// createListMenu also loads reactionOffset_ and tapTagForm_, which endUnitTag uses to write a tag;
// their setters store them again only while settingsUsable_ holds. The actions exist only once
// createListMenu has run, and showUnitMarks alone checks for that.
constexpr std::int32_t kNudgeStep = 10;
// Bounds both the value read from the settings and the one typed in.
constexpr int kLargestReactionOffset = 500;
// One day in milliseconds, 86,400,000, which fits a 32-bit int with either sign.
constexpr int kLargestShift = 24 * 60 * 60 * 1000;
const QString kReactionOffsetKey = QStringLiteral("reactionOffsetMs");
const QString kTapTagFormKey = QStringLiteral("tapTagForm");
// The one stored value that loading looks for; any other text, or none, leaves tapTagForm_ at its
// initial value.
const QString kLrcTagFormValue = QStringLiteral("lrc");
} // namespace

void TForm1::createListMenu() {
    // Kept in a member because the setters below ask it again before they write.
    settingsUsable_ = permina::platform::settingsFileUsable();
    listMenu_ = std::make_unique<ListMenu>(*this, *lylic);
    listMenu = listMenu_->menu();
    const auto add = [this](const QString& caption, const QList<QKeySequence>& keys,
                            const std::function<void()>& handler) {
        return listMenu_->add(caption, keys, this, handler);
    };
    undoAction =
        add(messages::kUndoCaption, {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { undoEdit(); });
    redoAction =
        add(messages::kRedoCaption,
            {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            [this] { redoEdit(); });
    listMenu->addSeparator();
    // Up passes the positive step and Down the negative one, so Up makes a tag later and Down
    // earlier.
    nudgeLaterAction = add(messages::kNudgeLaterCaption, {QKeySequence(Qt::ALT | Qt::Key_Up)},
                           [this] { nudgeSelectedTag(kNudgeStep); });
    nudgeEarlierAction = add(messages::kNudgeEarlierCaption, {QKeySequence(Qt::ALT | Qt::Key_Down)},
                             [this] { nudgeSelectedTag(-kNudgeStep); });
    shiftLaterAction =
        add(messages::kShiftLaterCaption, {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Up)},
            [this] { shiftTagsFromSelected(kNudgeStep); });
    shiftEarlierAction =
        add(messages::kShiftEarlierCaption, {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Down)},
            [this] { shiftTagsFromSelected(-kNudgeStep); });
    shiftByAction = add(messages::kShiftByCaption, {}, [this] { shiftTagsByTypedAmount(); });
    resetTagAction = add(messages::kResetTagCaption, {QKeySequence(Qt::Key_Delete)},
                         [this] { resetSelectedTag(); });
    listMenu->addSeparator();
    reactionOffsetAction = add(messages::kReactionOffsetCaption + QStringLiteral("..."), {},
                               [this] { askReactionOffset(); });
    createSongControls();
    createExportMenu();
    // Added last, so that the entries before it keep their places.
    listMenu->addSeparator();
    QMenu* tagForms = listMenu->addMenu(messages::kTagFormCaption);
    // An action group is exclusive by default: checking one form unchecks the other, so the code
    // below only ever checks the wanted one.
    auto* tagFormGroup = new QActionGroup(this);
    const auto addForm = [&](const QString& caption, permina::core::TagForm form) {
        QAction* action = tagForms->addAction(caption);
        action->setCheckable(true);
        tagFormGroup->addAction(action);
        // triggered, not toggled: setChecked() from code does not emit it, so showing the current
        // form neither runs setTapTagForm again nor writes the settings.
        permina::platform::connectGuarded(action, &QAction::triggered, this,
                                          [this, form] { setTapTagForm(form); });
        return action;
    };
    programTagFormAction = addForm(messages::kProgramTagForm, permina::core::TagForm::Program);
    lrcTagFormAction = addForm(messages::kLrcTagForm, permina::core::TagForm::LrcHundredths);
    listMenu->addSeparator();
    // The handler uses endUnitAction, which is made further down. That works because it reaches it
    // through `this`, and only when the entry is used.
    unitModeAction = add(messages::kUnitModeCaption, {QKeySequence(Qt::CTRL | Qt::Key_U)}, [this] {
        endUnitAction->setEnabled(unitModeAction->isChecked());
        Status(unitModeAction->isChecked() ? messages::kUnitModeOn : messages::kUnitModeOff);
    });
    unitModeAction->setCheckable(true);
    // toggled fires on every change of the check, from code as well, so the marks follow the mode
    // however it is switched.
    connect(unitModeAction, &QAction::toggled, this, [this] { showUnitMarks(); });
    // E, under the other hand than Enter; a key only while the mode is on.
    endUnitAction =
        add(messages::kEndUnitCaption, {QKeySequence(Qt::Key_E)}, [this] { endUnitTag(); });
    // Matches the unit mode, which starts unchecked.
    endUnitAction->setEnabled(false);
    checkTagsAction = add(messages::kCheckTagsCaption, {}, [this] { checkTagsClick(); });

    if (settingsUsable_) {
        // A missing key or text that is no number gives 0. The clamp handles a value out of range:
        // a stored 900 becomes 500, and -20 becomes 0.
        reactionOffset_ =
            std::clamp(QSettings().value(kReactionOffsetKey, 0).toInt(), 0, kLargestReactionOffset);
        if (QSettings().value(kTapTagFormKey).toString() == kLrcTagFormValue) {
            tapTagForm_ = permina::core::TagForm::LrcHundredths;
        }
    } else {
        Status(messages::settingsNotRead(permina::platform::settingsFilePath()));
    }
    (tapTagForm_ == permina::core::TagForm::Program ? programTagFormAction : lrcTagFormAction)
        ->setChecked(true);
}

// Returns the undone edit so that a caller can look at it, or null when there was nothing to undo.
const permina::core::Edit* TForm1::undoEdit() {
    const permina::core::Edit* edit =
        permina::platform::changingRows([this] { return document_.undo(); });
    if (edit == nullptr) {
        Status(messages::kNothingToUndo);
        return nullptr;
    }
    // The edit says where it began, so the user is taken to the place that changed.
    selectEdited(edit->firstRow());
    Status(messages::kUndone);
    return edit;
}

void TForm1::redoEdit() {
    const permina::core::Edit* edit =
        permina::platform::changingRows([this] { return document_.redo(); });
    if (edit == nullptr) {
        Status(messages::kNothingToRedo);
        return;
    }
    selectEdited(edit->firstRow());
    Status(messages::kRedone);
}

// Reports a missing selection itself; callers just return on an empty result.
std::optional<std::size_t> TForm1::selectedRow() {
    const auto row = lylic->selected();
    if (!row) {
        Status(messages::kNoRowSelected);
    }
    return row;
}

// The sheet has already changed when this is called: it selects the first moved row and reports,
// adding a note when a tag was held at zero.
void TForm1::moveTags(const permina::core::LyricDocument::Moved& move, const QString& done) {
    selectEdited(move.firstRow);
    Status(move.clamped ? done + messages::kClampedAtZero : done);
}

void TForm1::nudgeSelectedTag(std::int32_t delta) {
    const auto row = selectedRow();
    if (!row) {
        return;
    }
    const auto move = permina::platform::changingRows(
        [&] { return document_.nudge(*row, delta, lylic->Items().showsAsUtf8()); });
    // Nothing moved for one of two reasons: the tag is already at its largest value (stuck), or
    // the row has no tag.
    if (!move.moved) {
        Status(move.stuck ? messages::kTagAtLargest : messages::kNoTagInRow);
        return;
    }
    moveTags(move, messages::tagNudged(delta));
}

// Works as nudgeSelectedTag does, but document_.shift starts at the selected row and goes on to
// the tags after it.
void TForm1::shiftTagsFromSelected(std::int32_t delta) {
    const auto row = selectedRow();
    if (!row) {
        return;
    }
    const auto move = permina::platform::changingRows(
        [&] { return document_.shift(*row, delta, lylic->Items().showsAsUtf8()); });
    if (!move.moved) {
        Status(move.stuck ? messages::kTagAtLargest : messages::kNoTagsFromRow);
        return;
    }
    moveTags(move, messages::tagsShifted(delta));
}

void TForm1::shiftTagsByTypedAmount() {
    // Tested before the question, so that nobody types an amount with no row to apply it to.
    // shiftTagsFromSelected looks the row up again afterwards.
    if (!lylic->selected()) {
        Status(messages::kNoRowSelected);
        return;
    }
    const auto delta = permina::platform::askForNumber(this, messages::kShiftByQuestion, 0,
                                                       -kLargestShift, kLargestShift);
    // Cancelling and typing 0 both end here, with no edit and no message.
    if (!delta || *delta == 0) {
        return;
    }
    shiftTagsFromSelected(*delta);
}

void TForm1::resetSelectedTag() {
    const auto row = selectedRow();
    if (!row) {
        return;
    }
    if (!permina::platform::changingRows(
            [&] { return document_.reset(*row, lylic->Items().showsAsUtf8()); })) {
        Status(messages::kNoTagInRow);
        return;
    }
    // reset() tells only whether it did something, so the row asked for is the one selected.
    selectEdited(*row);
    Status(messages::kTagReset);
}

void TForm1::endUnitTag() {
    if (!lap->isEnabled()) {
        return; // as Enter: only while the clock runs with a file
    }
    // The clock's reading goes through tapReading with the reaction offset first, then becomes
    // text in the chosen tag form.
    const std::string tag = permina::core::timeTag(
        permina::core::tapReading(currentReading(), reactionOffset_), tapTagForm_);
    const permina::core::Edit* edit = permina::platform::changingRows(
        [&] { return document_.endUnit(tag, lylic->Items().showsAsUtf8()); });
    if (edit == nullptr) {
        Status(messages::kNothingToEnd);
        return;
    }
    selectEdited(edit->firstRow());
    Status(messages::kUnitEnded);
}

void TForm1::showUnitMarks() {
    if (unitModeAction == nullptr) {
        return; // the window is still being made
    }
    const bool utf8 = lylic->Items().showsAsUtf8();
    // With the mode off the place is empty too, so one branch below clears the marks for both
    // cases.
    const auto place = unitModeAction->isChecked() ? document_.nextUnitPlace(utf8) : std::nullopt;
    if (!place) {
        lylic->setUnitMarks(std::nullopt);
        return;
    }
    const auto& units = place->units;
    // Unit bounds are positions in the stored row; the list needs them as positions in the text it
    // shows.
    const auto shown = [&](std::size_t at) { return lylic->Items().shownPosition(place->row, at); };
    // The zeros stand for nothing passed and no next unit, and stay wherever the steps below do
    // not apply.
    permina::platform::ListBox::UnitMarks marks{place->row, 0, 0, 0};
    const auto next = units.nextUnstarted();
    // The units before the next unstarted one are passed, or all of them when none is left. With
    // five units and next at 2, passedEnd is the end of unit 1 and the next marks span unit 2.
    // With none left, passedEnd is the end of unit 4 and the next marks stay 0. The test below
    // keeps passed - 1 from wrapping when nothing has passed.
    const std::size_t passed = next.value_or(units.units.size());
    if (passed > 0) {
        marks.passedEnd = shown(units.units[passed - 1].end);
    }
    if (next) {
        marks.nextBegin = shown(units.units[*next].begin);
        marks.nextEnd = shown(units.units[*next].end);
    }
    lylic->setUnitMarks(marks);
}

void TForm1::checkTagsClick() {
    const auto problems = permina::core::checkTags(document_.sheet(), lylic->Items().showsAsUtf8());
    if (problems.empty()) {
        // Hides the findings of an earlier check, which no longer hold.
        if (tagCheck_ != nullptr) {
            tagCheck_->hide();
        }
        Status(messages::kNoTagProblems);
        return;
    }
    QStringList entries;
    // Filled in step with `entries`, so an entry's index also finds its row.
    std::vector<std::size_t> rows;
    for (const auto& problem : problems) {
        entries << messages::tagProblem(problem.row, problem.fault);
        rows.push_back(problem.row);
    }
    if (tagCheck_ == nullptr) {
        tagCheck_ = new permina::platform::PickList(this, messages::kCheckTagsCaption);
    }
    // `rows` is captured by value because the handler runs after this function has returned.
    tagCheck_->present(
        entries, [this, rows](int entry) { lylic->select(rows[static_cast<std::size_t>(entry)]); });
    Status(messages::tagProblemsFound(entries.size()));
}

void TForm1::setTapTagForm(permina::core::TagForm form) {
    tapTagForm_ = form;
    const bool lrc = form != permina::core::TagForm::Program;
    (lrc ? lrcTagFormAction : programTagFormAction)->setChecked(true);
    const QString said =
        messages::tagFormSet(lrc ? messages::kLrcTagForm : messages::kProgramTagForm);
    // The form is already in use for taps at this point; only storing it is left out, and the
    // status line says so.
    if (!settingsUsable_) {
        Status(said + messages::kNotKept);
        return;
    }
    QSettings().setValue(kTapTagFormKey, lrc ? kLrcTagFormValue : QStringLiteral("program"));
    Status(said);
}

void TForm1::askReactionOffset() {
    const auto offset = permina::platform::askForNumber(this, messages::kReactionOffsetQuestion,
                                                        reactionOffset_, 0, kLargestReactionOffset);
    if (!offset) {
        return;
    }
    // Taken over before the settings are looked at, so it counts for the next tap even when it
    // cannot be stored.
    reactionOffset_ = *offset;
    if (!settingsUsable_) {
        Status(messages::reactionOffsetSet(reactionOffset_) + messages::kNotKept);
        return;
    }
    QSettings().setValue(kReactionOffsetKey, reactionOffset_);
    Status(messages::reactionOffsetSet(reactionOffset_));
}
