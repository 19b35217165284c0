#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace permina::testing {

// Processes events until the condition holds or two seconds have passed.
inline bool waitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(2000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs `whileOpen` once the dialog's modal loop is running. Should the dialog still be open
// afterwards, it is closed so that the test never hangs; `closedByTest` then tells what it did.
struct ModalRun {
    bool closedByTest = false;
};
inline ModalRun runModal(QDialog& dialog, const std::function<void()>& whileOpen) {
    ModalRun run;
    QTimer::singleShot(0, &dialog, [&] {
        waitUntil([&] { return dialog.isVisible(); });
        whileOpen();
        QCoreApplication::processEvents();
        if (dialog.isVisible()) {
            run.closedByTest = true;
            dialog.done(QDialog::Rejected);
        }
    });
    dialog.exec();
    return run;
}

} // namespace permina::testing
