#include "Waiting.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <thread>

namespace permina::platform {

namespace {
int& boxDelay() {
    static int milliseconds = 400;
    return milliseconds;
}
} // namespace

void setWaitingBoxDelay(int milliseconds) {
    boxDelay() = milliseconds;
}

bool runWhileWaiting(const QString& what, const CancellableWork& work) {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    QEventLoop loop;
    // The worker is looked at from this thread: a quit posted from it could reach the loop
    // between its two runs and be lost. Its word when done only spares the wait for the poll
    // (a load of a few rows then takes no longer than on this thread); one that comes after
    // this function has gone goes with `poll`.
    QTimer poll;
    poll.setInterval(10);
    const auto quitWhenFinished = [&] {
        if (finished) {
            loop.quit();
        }
    };
    QObject::connect(&poll, &QTimer::timeout, &loop, quitWhenFinished);
    std::thread worker([&] {
        try {
            work(cancelled);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(&poll, quitWhenFinished, Qt::QueuedConnection);
    });

    poll.start();
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &loop, &QEventLoop::quit);
    later.start(boxDelay());
    // Clicks and keys wait until the box blocks the window (or the work is done).
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        QProgressDialog box(what, QStringLiteral("キャンセル"), 0, 0, QApplication::activeWindow());
        box.setWindowModality(Qt::WindowModal);
        box.setMinimumDuration(0);
        box.setAutoReset(false);
        box.setAutoClose(false);
        box.setWindowTitle(what);
        QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] {
            cancelled = true;
            loop.quit();
        });
        box.show();
        loop.exec();
    }
    if (!finished) {
        // Cancelled: the work stops at its next read; the box is gone, so input waits again.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    poll.stop();
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return !cancelled;
}

} // namespace permina::platform
