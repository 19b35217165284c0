/*
 * Builds one popup menu for the list and opens it from the list's context menu request or a
 * window-wide key. Each entry is a single action added to both the window and the menu, so its key
 * and its menu line share one handler.
 */
#include "ListMenu.h"

#include "platform/Application.h"
#include "platform/ListBox.h"

#include <QAction>
#include <QMenu>

namespace permina::app {

ListMenu::ListMenu(QWidget& window, permina::platform::ListBox& list)
    : window_(window), menu_(new QMenu(&window)) {
    list.setContextMenuPolicy(Qt::CustomContextMenu);
    // The handlers reach the menu through this object, so it must outlive their use; the
    // connections end when the menu is destroyed.
    QObject::connect(&list, &QWidget::customContextMenuRequested, menu_,
                     [this, &list](const QPoint& point) { menu_->popup(list.mapToGlobal(point)); });
    auto* menuKey = new QAction(&window);
    menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    // A key press has no mouse position, so the menu opens at the list's centre.
    QObject::connect(menuKey, &QAction::triggered, menu_,
                     [this, &list] { menu_->popup(list.mapToGlobal(list.rect().center())); });
    window.addAction(menuKey);
}

QAction* ListMenu::add(const QString& caption, const QList<QKeySequence>& keys, QObject* context,
                       const std::function<void()>& handler) {
    auto* action = new QAction(caption, &window_);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    permina::platform::connectGuarded(action, &QAction::triggered, context, handler);
    window_.addAction(action); // the keys work wherever the focus is in the window
    menu_->addAction(action);
    return action;
}

void ListMenu::addSeparator() {
    menu_->addSeparator();
}

} // namespace permina::app
