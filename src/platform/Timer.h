#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace permina::platform {

// A timer whose interval switches it: 0 means no events, any other value fires OnTimer every
// that many milliseconds. Setting the interval it already has does nothing.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);

    int Interval() const { return interval_; }
    // Throws Failure ("no timer") when the system cannot give a timer; the timer then stays off,
    // and the next change of the interval asks again.
    void setInterval(int milliseconds);

    std::function<void()> OnTimer;

private:
    QTimer timer_;
    int interval_ = 0;
};

} // namespace permina::platform
