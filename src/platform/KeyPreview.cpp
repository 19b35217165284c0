#include "KeyPreview.h"

#include "Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace permina::platform {

KeyPreview::KeyPreview(QWidget* form, KeyDown onKeyDown)
    : QObject(form), form_(form), onKeyDown_(std::move(onKeyDown)) {
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() {
    qApp->removeEventFilter(this);
}

bool KeyPreview::isKeyForForm(QObject* watched) const {
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != form_) {
        return false;
    }
    // A key event travels up from the focused control to its parents; look at it only once,
    // where it starts.
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && focus->window() == form_ ? widget == focus : widget == form_;
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isKeyForForm(watched)) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    std::uint16_t code = virtualKeyCode(key);
    // Plain Enter on a focused push button is that button's click and never reaches the form.
    const bool plainEnter =
        code == VK_RETURN && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool onPushButton = qobject_cast<QPushButton*>(watched) != nullptr;
    if (plainEnter && onPushButton) {
        return false;
    }
    guarded([&] { onKeyDown_(code, shiftState(key)); });
    // The key goes on to the focused control, except Enter with a modifier on a push button:
    // Qt would click the button, where a button clicks on plain Enter only.
    return code == VK_RETURN && onPushButton;
}

} // namespace permina::platform
