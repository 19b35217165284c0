/*
 * Wraps a precise QTimer so that setting the interval alone starts, restarts or stops it.
 */
#include "Timer.h"

#include "Application.h"
#include "Failure.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace permina::platform {

Timer::Timer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer) {
            guarded(OnTimer);
        }
    });
}

void Timer::setInterval(int milliseconds) {
    if (milliseconds == interval_) {
        return;
    }
    interval_ = milliseconds;
    if (milliseconds <= 0) {
        timer_.stop();
        return;
    }
    timer_.start(milliseconds);
    if (!timer_.isActive() || QAbstractEventDispatcher::instance(thread()) == nullptr) {
        // Back to 0, so that asking again for the same interval is not taken for no change and
        // tries once more.
        interval_ = 0;
        throw Failure(texts::cannotGetTimer());
    }
}

} // namespace permina::platform
