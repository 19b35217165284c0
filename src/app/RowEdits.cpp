#include "RowEdits.h"

#include "Messages.h"
#include "core/EditRecord.h"
#include "core/TagEdit.h"
#include "platform/Failure.h"
#include "platform/ListBox.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace permina::app {

RowEdits::RowEdits(Services services) : services_(std::move(services)) {
    if (services_.list != nullptr) {
        selection_ = QObject::connect(services_.list, &permina::platform::ListBox::selectionChanged,
                                      services_.list, [this] {
                                          if (!selectingEdited_) {
                                              chosenRow_ = services_.list->selected();
                                          }
                                      });
    }
}

RowEdits::~RowEdits() {
    QObject::disconnect(selection_);
}

void RowEdits::selectEdited(std::size_t row) {
    const permina::core::LyricDocument& document = *services_.document;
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
    return showEdit(permina::platform::changingRows([this] { return services_.document->undo(); }),
                    texts::kNothingToUndo, texts::kUndone);
}

void RowEdits::redo() {
    showEdit(permina::platform::changingRows([this] { return services_.document->redo(); }),
             texts::kNothingToRedo, texts::kRedone);
}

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

RowEdits::RowEdit RowEdits::tagsMoved(const permina::core::LyricDocument::Moved& move,
                                      const QString& none, const QString& done) {
    if (!move.moved) {
        return {std::nullopt, move.stuck ? texts::kTagAtLargest : none};
    }
    return {move.firstRow, move.clamped ? done + texts::kClampedAtZero : done};
}

void RowEdits::nudgeSelectedTag(std::int32_t delta) {
    editSelectedRow([&](std::size_t row) {
        return tagsMoved(services_.document->nudge(row, delta), texts::kNoTagInRow,
                         texts::tagNudged(delta));
    });
}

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
    if (edit == nullptr) {
        return;
    }
    selectEdited(row);
    const auto tags = permina::core::rowTags(document.row(row), row, document.encoding());
    if (tag < tags.size()) {
        const std::string_view text = document.row(row).substr(tags[tag].offset, tags[tag].length);
        services_.status(texts::tagSet(
            row, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))));
    }
}

} // namespace permina::app
