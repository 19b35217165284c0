#pragma once

// The first load of a file through Qt's open dialog, timed from inside one fresh process: shared
// by the program's window (FirstLoad.cpp) and a program that links only Qt (FirstLoadQtOnly.cpp),
// so that both are driven and timed alike.
//
// Once the window is on the screen, `open` runs the window's load command. When the dialog it
// shows is up, the file's path is chosen in it and the dialog accepted: the clock starts there.
// It stops once the list has painted its rows (`loaded` says whether it holds them), at the
// next turn of the event loop after that paint. Printed: the milliseconds, and the KiB the load
// added to what the process held just before the dialog was accepted (its peak after, less its
// resident size before).

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>

namespace permina::bench {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline long statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray wanted = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(wanted)) {
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

class DialogLoad : public QObject {
public:
    DialogLoad(QWidget& window, QAbstractScrollArea& list, QString path, std::function<void()> open,
               std::function<bool()> loaded)
        : window_(window), list_(list), path_(QFileInfo(path).absoluteFilePath()),
          open_(std::move(open)), loaded_(std::move(loaded)) {}

    // Prints the time and memory when `print`.
    int run(bool print = true) {
        window_.winId();
        window_.windowHandle()->installEventFilter(this);
        list_.viewport()->installEventFilter(this);
        qApp->installEventFilter(this);
        window_.show();
        const int result = QApplication::exec();
        if (!done_) {
            std::fprintf(stderr, "the list did not show the file\n");
            return 1;
        }
        if (print) {
            std::printf("%.2f %ld\n", milliseconds_, addedKiB_);
        } else {
            std::printf("load %.3f\n", milliseconds_);
        }
        return result;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!opened_ && watched == window_.windowHandle() && event->type() == QEvent::Expose &&
            window_.windowHandle()->isExposed()) {
            opened_ = true;
            QTimer::singleShot(0, this, [this] { open_(); });
        } else if (!accepted_ && event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
                accepted_ = true;
                QTimer::singleShot(0, dialog, [this, dialog] { accept(*dialog); });
            }
        } else if (accepted_ && !done_ && watched == list_.viewport() &&
                   event->type() == QEvent::Paint && loaded_()) {
            done_ = true;
            QTimer::singleShot(0, this, [this] { stop(); });
        }
        return false;
    }

private:
    void accept(QFileDialog& dialog) {
        dialog.selectFile(path_);
        residentBefore_ = statusKiB("VmRSS");
        begin_ = std::chrono::steady_clock::now();
        static_cast<QDialog&>(dialog).accept(); // the dialog's own accept, as its button calls it
    }

    void stop() {
        milliseconds_ =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin_)
                .count();
        addedKiB_ = statusKiB("VmHWM") - residentBefore_;
        QCoreApplication::quit();
    }

    QWidget& window_;
    QAbstractScrollArea& list_;
    QString path_;
    std::function<void()> open_;
    std::function<bool()> loaded_;
    bool opened_ = false;
    bool accepted_ = false;
    bool done_ = false;
    long residentBefore_ = 0;
    std::chrono::steady_clock::time_point begin_;
    double milliseconds_ = 0;
    long addedKiB_ = 0;
};

} // namespace permina::bench
