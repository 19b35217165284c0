/*
 * Gives the edit field and the action their behaviour, and turns Qt key events into key codes and
 * a set of shift bits.
 */
#include "Controls.h"

#include <QKeyEvent>

namespace permina::platform {

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(false);
}

bool Action::Execute() {
    // Calling an empty std::function would throw, so it is tested first.
    if (!OnExecute) {
        return false;
    }
    OnExecute();
    return true;
}

std::uint16_t virtualKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        return VK_RETURN;
    }
    // Qt numbers these keys by their ASCII characters, so Key_A is already 65 and needs no table.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<std::uint16_t>(key);
    }
    return 0;
}

ShiftState shiftState(const QKeyEvent& event) {
    ShiftState state = 0;
    // Each modifier held adds its own bit: Shift with Ctrl gives 1 + 4 = 5.
    const auto modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier) {
        state |= static_cast<unsigned>(ShiftKey::Shift);
    }
    if (modifiers & Qt::AltModifier) {
        state |= static_cast<unsigned>(ShiftKey::Alt);
    }
    if (modifiers & Qt::ControlModifier) {
        state |= static_cast<unsigned>(ShiftKey::Ctrl);
    }
    return state;
}

} // namespace permina::platform
