#pragma once

#include "core/LyricDocument.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace permina::core {
struct Edit;
}

namespace permina::platform {
class ListBox;
}

namespace permina::app {

// The document's edits as the user asks for them in the list: each one made with its failures
// turned into messages, its first row selected, and what it did said in the status line. The
// corrections and the song's keys both edit through it, so neither calls the other.
class RowEdits {
public:
    // What the edits need of the window around them.
    struct Services {
        permina::platform::ListBox* list = nullptr;
        permina::core::LyricDocument* document = nullptr;
        std::function<void(const QString&)> status;
        // Whether the stopwatch runs: the row the next tap fills then stays in sight.
        std::function<bool()> clockRuns;
        // The unit cursor moved or went: the list and the waveform show it.
        std::function<void()> unitChanged;
    };

    explicit RowEdits(Services services);
    ~RowEdits();
    RowEdits(const RowEdits&) = delete;
    RowEdits& operator=(const RowEdits&) = delete;

    // The row the user last selected (a click, the list's keys, the tag check), not one an edit
    // selected: the row karaoke timing takes next.
    std::optional<std::size_t> chosenRow() const { return chosenRow_; }

    // Returns the edit taken back, if any.
    const permina::core::Edit* undo();
    void redo();
    void nudgeSelectedTag(std::int32_t delta);
    void shiftTagsFromSelected(std::int32_t delta);
    void resetSelectedTag();
    // Sets tag `tag` of the row to `milliseconds` (a marker dropped in the waveform).
    void setTag(std::size_t row, std::size_t tag, std::int32_t milliseconds);

    // The unit cursor: a sung unit of the selected row, whose tag alone the nudge and the snap
    // then move. Stepping from none selects the row's first unit (or its last, going back); a
    // unit is only chosen on a row with tags inside it, or any row while `byUnit`. Choosing
    // another row drops it.
    // From the unit, a run may reach to unit `runEnd` (before or after it) for the spread, or a
    // place inside the unit (an index into its splitPlaces) be chosen for the split.
    struct UnitCursor {
        std::size_t row = 0;
        std::size_t unit = 0;
        std::optional<std::size_t> runEnd;
        std::optional<std::size_t> splitAt;
        bool operator==(const UnitCursor&) const = default;
    };
    void stepUnit(int step, bool byUnit);
    // Moves the far end of the run from the selected unit by a unit (selecting one first, as
    // stepUnit does, when none is).
    void extendRun(int step, bool byUnit);
    // Moves the place the split of the selected unit goes to by a mora.
    void stepSplitPlace(int step);
    std::optional<UnitCursor> selectedUnit() const;
    void dropUnit() { unit_.reset(); }
    // The tag that starts the selected unit: its place among the row's tags and its time.
    struct UnitTag {
        std::size_t row = 0;
        std::size_t tag = 0;
        std::int32_t milliseconds = 0;
        permina::core::TagForm form = permina::core::TagForm::Program;
    };
    std::optional<UnitTag> selectedUnitTag();
    // Sets the selected unit's tag to `milliseconds`, never past its neighbours; says `done`.
    void setSelectedUnitTag(std::int32_t milliseconds, const QString& done);

    // Split the selected unit at its chosen place (else after its first mora), join it with the
    // next, spread the selected run's or else the selected row's unit tags evenly by morae: one
    // step each (see UnitTiming.h).
    void splitSelectedUnit();
    void joinSelectedUnit();
    void spreadSelectedRow();

    // Selects the first row an edit of the document changed (the last row, when that one went).
    void selectEdited(std::size_t row);
    // Selects an edit's first row and says `done`, or says `none` when there was no edit.
    const permina::core::Edit* showEdit(const permina::core::Edit* edit, const QString& none,
                                        const QString& done);

private:
    // What an edit of the selected row did: the row to select, if it changed any, and what the
    // status line says.
    struct RowEdit {
        std::optional<std::size_t> select;
        QString said;
    };
    // The selected row, edited; with no row selected the status line says so.
    void editSelectedRow(const std::function<RowEdit(std::size_t row)>& edit);
    void unitChanged() const;
    // Makes `edit` of the selected unit's row and says `done`, else says `none`.
    void applyUnitEdit(const std::optional<permina::core::Edit>& edit, const QString& none,
                       const QString& done);
    // What moving tags did: `done` when some moved, else why none did.
    static RowEdit tagsMoved(const permina::core::LyricDocument::Moved& move, const QString& none,
                             const QString& done);

    Services services_;
    std::optional<std::size_t> chosenRow_;
    std::optional<UnitCursor> unit_;
    bool selectingEdited_ = false;
    QMetaObject::Connection selection_;
};

} // namespace permina::app
