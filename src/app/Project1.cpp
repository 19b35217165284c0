#include "CommandLine.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "platform/Application.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    int exitCode = 0;
    permina::platform::guarded([&] {
        InitialiseApplication();
        const CommandLine line = readCommandLine(QApplication::arguments());
        if (line.exitCode) {
            std::fputs(line.output.toLocal8Bit().constData(),
                       *line.exitCode == 0 ? stdout : stderr);
            exitCode = *line.exitCode;
            return;
        }
        Form1 = new TForm1();
        AboutBox = new TAboutBox(Form1);
        Form1->show();
        if (!line.files.isEmpty()) {
            // Once the window is up, so that a question or a failure has it to stand on.
            QTimer::singleShot(0, Form1, [files = line.files] { Form1->openFiles(files); });
        }
        QApplication::exec();
        delete Form1;
    });
    return exitCode;
}
