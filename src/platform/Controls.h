#pragma once

#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QKeyEvent;

namespace permina::platform {

// An edit field that carries one general-purpose integer, as every component of the original
// framework does. It never takes drops: a file dropped on it must reach the window, not be typed.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget* parent = nullptr);
    std::int32_t Tag = 0;
};

// A command that code runs by executing it; linked to no control and bound to no shortcut.
class Action {
public:
    QString Caption;
    std::function<void()> OnExecute;
    // Runs OnExecute; false when there is none to take the execution.
    bool Execute();
};

class ActionList {
public:
    std::vector<Action*> Actions;
};

// The virtual-key code of a key press: 13 for Enter (main keyboard or keypad), the upper-case
// letter or digit for those keys, 0 for keys the program has no use for.
std::uint16_t virtualKeyCode(const QKeyEvent& event);
inline constexpr std::uint16_t VK_RETURN = 13;

enum class ShiftKey { Shift = 1, Alt = 2, Ctrl = 4 };
using ShiftState = unsigned;
ShiftState shiftState(const QKeyEvent& event);

} // namespace permina::platform
