// The keys people try first in any editor: save, open and help. Each stands for its button and
// does what a click does, and only while the button can be clicked.
#include "Unit1.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>

void TForm1::createButtonKeys() {
    const auto keyFor = [this](QAbstractButton* button, const QKeySequence& key) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // A click on a disabled button does nothing, and so the key does nothing then.
        connect(action, &QAction::triggered, button, &QAbstractButton::click);
        addAction(action); // wherever the focus is in the window
    };
    keyFor(save, QKeySequence(Qt::CTRL | Qt::Key_S));
    keyFor(load, QKeySequence(Qt::CTRL | Qt::Key_O));
    keyFor(SpeedButton1, QKeySequence(Qt::Key_F1));
}
