#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace permina::platform {
class ListBox;
}

namespace permina::app {

// The context menu of the list: right click and the Menu key on the list, Shift+F10 anywhere in
// the window. Its entries' keys work wherever the focus is in the window.
class ListMenu {
public:
    ListMenu(QWidget& window, permina::platform::ListBox& list);
    ListMenu(const ListMenu&) = delete;
    ListMenu& operator=(const ListMenu&) = delete;

    QMenu* menu() const { return menu_; }
    // An entry at the end of the menu; its handler runs guarded while `context` lives.
    QAction* add(const QString& caption, const QList<QKeySequence>& keys, QObject* context,
                 const std::function<void()>& handler);
    void addSeparator();

private:
    QWidget& window_;
    QMenu* menu_;
};

} // namespace permina::app
