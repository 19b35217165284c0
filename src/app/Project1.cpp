/*
 * Picks one of two ways to run from the raw arguments. A batch export or a print-only request runs
 * under a QCoreApplication, writes to the console and returns an exit code. Otherwise main()
 * builds the QApplication and the forms, queues the files from the command line and enters the
 * event loop.
 */
#include "BatchExport.h"
#include "CommandLine.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "platform/Application.h"
#include "platform/FilePath.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using permina::app::asksForExport;
using permina::app::asksOnlyToPrint;
using permina::app::BatchExport;
using permina::app::CommandLine;
using permina::app::exportFiles;
using permina::app::InitialiseApplication;
using permina::app::InitialiseNames;
using permina::app::readCommandLine;

namespace {

// A batch export, --help and --version: no window, so no display is needed either.
int runWithoutWindow(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    InitialiseNames();
    permina::platform::application::useJapaneseQtTexts(); // the lines of Qt's own in --help
    const CommandLine line = readCommandLine(permina::platform::argumentsFromNative(argc, argv));
    // With neither an exit code nor something to export, value_or(1) sends the text to stderr and
    // returns 1.
    if (line.exitCode || (!line.exportFormat && !line.video)) {
        std::fputs(line.output.toLocal8Bit().constData(),
                   line.exitCode.value_or(1) == 0 ? stdout : stderr);
        return line.exitCode.value_or(1);
    }
    const BatchExport batch = exportFiles(line);
    std::fputs(batch.output.toLocal8Bit().constData(), stdout);
    std::fputs(batch.errors.toLocal8Bit().constData(), stderr);
    return batch.exitCode;
}

} // namespace

int main(int argc, char* argv[]) {
    // Decided before an application object exists: a process can hold just one, and its class
    // cannot change later.
    if (asksForExport(argc, argv) || asksOnlyToPrint(argc, argv)) {
        return runWithoutWindow(argc, argv);
    }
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
        // The zero timer fires once exec() handles events; Form1 as its context drops the call if
        // the form is gone.
        if (!line.files.isEmpty()) {
            // Once the window is up, so that a question or a failure has it to stand on.
            QTimer::singleShot(0, Form1, [files = line.files] { Form1->openFiles(files); });
        }
        QApplication::exec();
        // The widgets have to go before the QApplication, which lives until main() ends.
        delete Form1;
    });
    return exitCode;
}
