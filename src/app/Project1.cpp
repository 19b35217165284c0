#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "platform/Application.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The command line is not read: a file name given there opens nothing.
    QApplication application(argc, argv);
    permina::platform::guarded([] {
        InitialiseApplication();
        Form1 = new TForm1();
        AboutBox = new TAboutBox(Form1);
        Form1->show();
        QApplication::exec();
        delete Form1;
    });
    return 0;
}
