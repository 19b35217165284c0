#pragma once

#include <QMainWindow>

namespace permina::platform {

// The main window class the program's form derives from. When the control that has the focus is
// disabled, the form itself takes the focus, with no control focused, so the next key goes to
// the form (and its key preview) instead of landing on the next control in tab order, as Qt
// would have it: right after a command disables its own button, Enter must not click a
// neighbour such as 終了 or セーブ.
class Form : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;

protected:
    bool focusNextPrevChild(bool next) override;
};

} // namespace permina::platform
