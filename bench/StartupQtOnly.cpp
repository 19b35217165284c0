// The least a Qt Widgets program does to show a window, linked to Qt alone: the floor of the
// program's start-up (see StartupTime.cpp).

#include "ShowAndQuit.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(480, 260);
    return showAndQuit(window);
}
