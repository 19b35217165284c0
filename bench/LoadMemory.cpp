// Peak memory of one load in the main window, told by the kernel's count of resident pages.
//
//   permina_load_memory make PATH          writes the benchmark's lyric file to PATH
//   permina_load_memory breaks PATH MIB    writes MIB mebibytes of nothing but line feeds
//   permina_load_memory empty              opens the window and loads nothing
//   permina_load_memory load PATH          opens the window and loads PATH through the load
//                                          command
//
// "empty" and "load" print the peak resident size in KiB; their difference is what the load
// cost. Each run is a process of its own, so nothing else made before counts.

#include "LyricFileMaker.h"
#include "Startup.h"
#include "Unit1.h"
#include "platform/OpenDialog.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {

using permina::app::InitialiseApplication;

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux
}

int usage() {
    std::fprintf(stderr,
                 "usage: permina_load_memory make PATH | breaks PATH MIB | empty | load PATH\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    if (std::strcmp(argv[1], "breaks") == 0 && argc == 4) {
        const std::string bytes(std::stoul(argv[3]) * 1024 * 1024, '\n');
        if (!permina::bench::writeFile(QString::fromLocal8Bit(argv[2]), bytes)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        std::printf("%zu\n", bytes.size());
        return 0;
    }
    const bool make = std::strcmp(argv[1], "make") == 0;
    const bool load = std::strcmp(argv[1], "load") == 0;
    const bool empty = std::strcmp(argv[1], "empty") == 0;
    if ((make || load) != (argc == 3) || !(make || load || empty)) {
        return usage();
    }
    if (make) {
        const std::string bytes = permina::bench::makeLyricBytes(permina::bench::kBenchRows, false);
        if (!permina::bench::writeFile(QString::fromLocal8Bit(argv[2]), bytes)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        std::printf("%zu\n", bytes.size());
        return 0;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    InitialiseApplication();
    auto form = std::make_unique<TForm1>();
    form->show();
    QCoreApplication::processEvents();

    if (load) {
        const QString path = QString::fromLocal8Bit(argv[2]);
        permina::platform::OpenDialog::setRunner(
            [path](QWidget*, const permina::platform::OpenDialog::Request&) {
                return std::optional<permina::platform::OpenDialog::Answer>({path, 1});
            });
        try {
            form->loadClick(form->load);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            return 1;
        }
        QCoreApplication::processEvents();
        if (LyricFileName != path || form->lylic->Items().count() == 0) {
            std::fprintf(stderr, "the window did not load %s\n", argv[2]);
            return 1;
        }
    }
    std::printf("%ld\n", peakResidentKiB());
    form.reset();
    return 0;
}
