// Corrections of the sheet after taps: undo and redo, moving tags, emptying a tag again, and the
// reaction offset. They live in the list's context menu and on keys the buttons leave free.
#include "Messages.h"
#include "Unit1.h"
#include "core/TagEdit.h"
#include "platform/Application.h"
#include "platform/Questions.h"
#include "platform/Settings.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>
#include <algorithm>

namespace {
constexpr std::int32_t kNudgeStep = 10;
constexpr int kLargestReactionOffset = 500;
constexpr int kLargestShift = 24 * 60 * 60 * 1000;
const QString kReactionOffsetKey = QStringLiteral("reactionOffsetMs");
} // namespace

void TForm1::createListMenu() {
    listMenu = new QMenu(this);
    const auto add = [this](const QString& caption, const QList<QKeySequence>& keys, auto handler) {
        auto* action = new QAction(caption, this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        permina::platform::connectGuarded(action, &QAction::triggered, this, handler);
        addAction(action); // the keys work wherever the focus is in the window
        listMenu->addAction(action);
        return action;
    };
    undoAction =
        add(messages::kUndoCaption, {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { undoEdit(); });
    redoAction =
        add(messages::kRedoCaption,
            {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
            [this] { redoEdit(); });
    listMenu->addSeparator();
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

    createSongMenu();
    createExportMenu();

    settingsUsable_ = permina::platform::settingsFileUsable();
    if (settingsUsable_) {
        reactionOffset_ =
            std::clamp(QSettings().value(kReactionOffsetKey, 0).toInt(), 0, kLargestReactionOffset);
    } else {
        Status(messages::settingsNotRead(permina::platform::settingsFilePath()));
    }

    // Right click and the Menu key on the list, and Shift+F10 anywhere in the window.
    lylic->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lylic, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { listMenu->popup(lylic->mapToGlobal(point)); });
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this,
            [this] { listMenu->popup(lylic->mapToGlobal(lylic->rect().center())); });
    addAction(menuKey);
}

const permina::core::Edit* TForm1::undoEdit() {
    const permina::core::Edit* edit = edits_.undo();
    if (edit == nullptr) {
        Status(messages::kNothingToUndo);
        return nullptr;
    }
    auto& rows = lylic->Items();
    permina::core::takeBackEdit(rows, *edit);
    emptyTags_.edited(*edit);
    if (rows.count() > 0) {
        lylic->select(std::min(edit->firstRow(), rows.count() - 1));
    }
    sheetChanged();
    Status(messages::kUndone);
    return edit;
}

void TForm1::redoEdit() {
    const permina::core::Edit* edit = edits_.redo();
    if (edit == nullptr) {
        Status(messages::kNothingToRedo);
        return;
    }
    permina::core::makeEdit(lylic->Items(), *edit);
    emptyTags_.edited(*edit);
    lylic->select(edit->firstRow());
    sheetChanged();
    Status(messages::kRedone);
}

void TForm1::moveTags(const permina::core::TagMove& move, const QString& done) {
    makeEdit(move.edit);
    Status(move.clamped ? done + messages::kClampedAtZero : done);
}

void TForm1::nudgeSelectedTag(std::int32_t delta) {
    const auto row = lylic->selected();
    if (!row) {
        Status(messages::kNoRowSelected);
        return;
    }
    const auto move = permina::core::nudgeTag(lylic->Items().sheet(), *row, delta);
    if (move.edit.empty()) {
        Status(move.stuck ? messages::kTagAtLargest : messages::kNoTagInRow);
        return;
    }
    moveTags(move, messages::tagNudged(delta));
}

void TForm1::shiftTagsFromSelected(std::int32_t delta) {
    const auto row = lylic->selected();
    if (!row) {
        Status(messages::kNoRowSelected);
        return;
    }
    const auto move = permina::core::shiftTags(lylic->Items().sheet(), *row, delta);
    if (move.edit.empty()) {
        Status(move.stuck ? messages::kTagAtLargest : messages::kNoTagsFromRow);
        return;
    }
    moveTags(move, messages::tagsShifted(delta));
}

void TForm1::shiftTagsByTypedAmount() {
    if (!lylic->selected()) {
        Status(messages::kNoRowSelected);
        return;
    }
    const auto delta = permina::platform::askForNumber(this, messages::kShiftByQuestion, 0,
                                                       -kLargestShift, kLargestShift);
    if (!delta || *delta == 0) {
        return;
    }
    shiftTagsFromSelected(*delta);
}

void TForm1::resetSelectedTag() {
    const auto row = lylic->selected();
    if (!row) {
        Status(messages::kNoRowSelected);
        return;
    }
    auto edit = permina::core::resetTag(lylic->Items().sheet(), *row);
    if (edit.empty()) {
        Status(messages::kNoTagInRow);
        return;
    }
    makeEdit(std::move(edit));
    Status(messages::kTagReset);
}

void TForm1::askReactionOffset() {
    const auto offset = permina::platform::askForNumber(this, messages::kReactionOffsetQuestion,
                                                        reactionOffset_, 0, kLargestReactionOffset);
    if (!offset) {
        return;
    }
    reactionOffset_ = *offset;
    if (!settingsUsable_) {
        Status(messages::reactionOffsetSet(reactionOffset_) + messages::kNotKept);
        return;
    }
    QSettings().setValue(kReactionOffsetKey, reactionOffset_);
    Status(messages::reactionOffsetSet(reactionOffset_));
}
