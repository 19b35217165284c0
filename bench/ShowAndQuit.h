#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

// Ends the program as soon as the window it watches is on the screen.
class QuitWhenExposed : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            QCoreApplication::quit();
        }
        return false;
    }
};

// Shows the window and runs the event loop until the window is on the screen.
inline int showAndQuit(QWidget& window) {
    QuitWhenExposed quit;
    window.winId(); // the native window exists from here on
    window.windowHandle()->installEventFilter(&quit);
    window.show();
    return QApplication::exec();
}
