#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;

namespace permina::platform {

// A small window of entries beside the main one, left open while the user works: choosing an
// entry (a click, or the arrow keys) calls `picked` with its place in the list.
class PickList : public QDialog {
    Q_OBJECT
public:
    PickList(QWidget* owner, const QString& title);

    // Shows `entries` in place of the ones shown before, and brings the window up.
    void present(const QStringList& entries, std::function<void(int)> picked);
    QListWidget* entries() const { return entries_; }

private:
    QListWidget* entries_;
    std::function<void(int)> picked_;
};

} // namespace permina::platform
