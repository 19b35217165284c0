/*
 * Shows a modeless list and passes each newly chosen row to the callback from the latest present()
 * call, so one window serves list after list.
 */
#include "PickList.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <utility>

namespace permina::platform {

PickList::PickList(QWidget* owner, const QString& title)
    : QDialog(owner), entries_(new QListWidget(this)) {
    setWindowTitle(title);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(entries_);
    resize(420, 240);
    connect(entries_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Qt reports row -1 when no entry is current, and picked_ is empty before the first
        // present().
        if (row >= 0 && picked_) {
            picked_(row);
        }
    });
}

void PickList::present(const QStringList& entries, std::function<void(int)> picked) {
    picked_ = nullptr; // the list is refilled: no entry is chosen by that
    entries_->clear();
    entries_->addItems(entries);
    picked_ = std::move(picked);
    show();
    raise();
    activateWindow();
}

} // namespace permina::platform
