#pragma once

#include "core/LyricDocument.h"
#include "core/TimeTag.h"
#include "platform/PickList.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QWidget;

namespace permina::core {
struct Edit;
}

namespace permina::platform {
class ListBox;
}

namespace permina::app {

class ListMenu;
class RowEdits;

// Corrections of the sheet after taps: undo and redo, moving tags, emptying a tag again, and how
// a tap writes its tag (the reaction offset, the tag form, karaoke timing unit by unit). They
// live in the list's context menu and on keys the buttons leave free.
class Corrections : public QObject {
    Q_OBJECT

public:
    // What the corrections need of the window around them.
    struct Window {
        QWidget* widget = nullptr; // the owner of their questions and windows
        permina::platform::ListBox* list = nullptr;
        permina::core::LyricDocument* document = nullptr;
        RowEdits* edits = nullptr; // how the rows are edited
        bool settingsUsable = true;
        std::function<void(const QString&)> status;
        // Whether a tap may be made now, and the reading it takes.
        std::function<bool()> canTap;
        std::function<std::int32_t()> reading;
        // Whether the stopwatch runs.
        std::function<bool()> clockRuns;
    };

    // Adds the entries from undo to the reaction offset.
    Corrections(Window window, ListMenu& menu);
    // Adds the tag form, karaoke timing and the tag check, after the entries of the other groups
    // so that those keep their places.
    void addTimingEntries(ListMenu& menu);

    // Returns the edit taken back, if any.
    const permina::core::Edit* undo();
    void redo();
    void nudgeSelectedTag(std::int32_t delta);
    void shiftTagsFromSelected(std::int32_t delta);
    void shiftTagsByTypedAmount();
    void resetSelectedTag();
    void askReactionOffset();
    // Plays a click track for the user to tap along with and offers the median lateness of the
    // taps as the reaction offset.
    void measureReaction();
    // Tags the end of the last sung unit tapped.
    void endUnitTag();
    // Lists the rows whose tags cannot be right, in a window beside the main one; choosing an
    // entry selects its row.
    void checkTagsClick();

    // The tag a tap at `reading` writes: the reaction offset taken off, in the tap tag form.
    std::string tapTag(std::int32_t reading) const;
    // Whether Enter tags the next sung character of the row instead of the next row.
    bool tapsByUnit() const;
    // In karaoke timing, marks in the list the unit the next tap starts and the units of its row
    // already tapped.
    void showUnitMarks();

    // Milliseconds each tap's reading is taken earlier, to take back the time a person needs to
    // react; kept between runs.
    std::int32_t reactionOffset() const { return reactionOffset_; }
    // The form a tap writes its tag in: the program's own unless the user chose LRC's; kept
    // between runs. Edits of a tag keep the form the tag has.
    void setTapTagForm(permina::core::TagForm form);
    permina::core::TagForm tapTagForm() const { return tapTagForm_; }
    permina::platform::PickList* tagCheckList() const { return tagCheck_; }

    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* nudgeLaterAction() const { return nudgeLater_; }
    QAction* nudgeEarlierAction() const { return nudgeEarlier_; }
    QAction* shiftLaterAction() const { return shiftLater_; }
    QAction* shiftEarlierAction() const { return shiftEarlier_; }
    QAction* shiftByAction() const { return shiftBy_; }
    QAction* resetTagAction() const { return resetTag_; }
    QAction* reactionOffsetAction() const { return reactionOffsetAction_; }
    QAction* programTagFormAction() const { return programTagForm_; }
    QAction* lrcTagFormAction() const { return lrcTagForm_; }
    QAction* unitModeAction() const { return unitMode_; }
    QAction* checkTagsAction() const { return checkTags_; }
    QAction* previousUnitAction() const { return previousUnit_; }
    QAction* nextUnitAction() const { return nextUnit_; }
    QAction* runEarlierAction() const { return runEarlier_; }
    QAction* runLaterAction() const { return runLater_; }
    QAction* splitPlaceEarlierAction() const { return splitPlaceEarlier_; }
    QAction* splitPlaceLaterAction() const { return splitPlaceLater_; }
    QAction* splitUnitAction() const { return splitUnit_; }
    QAction* joinUnitsAction() const { return joinUnits_; }
    QAction* spreadUnitsAction() const { return spreadUnits_; }
    QAction* measureReactionAction() const { return measureReaction_; }

private:
    void setReactionOffset(std::int32_t offset);

    Window window_;
    std::int32_t reactionOffset_ = 0;
    permina::core::TagForm tapTagForm_ = permina::core::TagForm::Program;
    permina::platform::PickList* tagCheck_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* nudgeLater_ = nullptr;
    QAction* nudgeEarlier_ = nullptr;
    QAction* shiftLater_ = nullptr;
    QAction* shiftEarlier_ = nullptr;
    QAction* shiftBy_ = nullptr;
    QAction* resetTag_ = nullptr;
    QAction* reactionOffsetAction_ = nullptr;
    QAction* programTagForm_ = nullptr;
    QAction* lrcTagForm_ = nullptr;
    // Karaoke timing: Enter tags the next sung character of the row instead of the next row, and
    // the end key tags the end of the last one.
    QAction* unitMode_ = nullptr;
    QAction* endUnit_ = nullptr;
    QAction* checkTags_ = nullptr;
    QAction* previousUnit_ = nullptr;
    QAction* nextUnit_ = nullptr;
    QAction* runEarlier_ = nullptr;
    QAction* runLater_ = nullptr;
    QAction* splitPlaceEarlier_ = nullptr;
    QAction* splitPlaceLater_ = nullptr;
    QAction* splitUnit_ = nullptr;
    QAction* joinUnits_ = nullptr;
    QAction* spreadUnits_ = nullptr;
    QAction* measureReaction_ = nullptr;
};

} // namespace permina::app
