#include "Form.h"

namespace permina::platform {

bool Form::focusNextPrevChild(bool next) {
    // Qt calls this for the disabled control that still has the focus, whether or not the
    // window is active; Tab and Backtab come here from an enabled one.
    QWidget* focused = focusWidget();
    if (focused != nullptr && focused != this && !focused->isEnabled()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QMainWindow::focusNextPrevChild(next);
}

} // namespace permina::platform
