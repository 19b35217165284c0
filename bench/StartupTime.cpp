// Start-up to a mapped window, as whole processes: the program's own start (application
// settings, main window, About box) against the least a Qt Widgets program does to show a window,
// in a program of its own that links only Qt (permina_startup_qt, beside this one).
//
//   permina_startup window    starts as the program does and ends once its window is exposed
//   permina_startup compare N runs it and the bare Qt program N times each, in turns, and prints
//                             the medians

#include "ShowAndQuit.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using permina::app::InitialiseApplication;

// Milliseconds from fork to the end of one run of `program` with the argument `mode`.
double timedRun(const char* program, const char* mode) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(program, program, mode, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s run failed\n", mode);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
        .count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "compare") == 0) {
        const int runs = std::max(1, std::atoi(argv[2]));
        std::vector<double> window;
        std::vector<double> minimal;
        std::string bare = argv[0];
        bare.resize(bare.rfind('/') + 1);
        bare += "permina_startup_qt";
        timedRun(argv[0], "window"); // warm the caches once for both
        timedRun(bare.c_str(), "minimal");
        for (int i = 0; i < runs; ++i) {
            window.push_back(timedRun(argv[0], "window"));
            minimal.push_back(timedRun(bare.c_str(), "minimal"));
        }
        const double measured = median(window);
        const double floor = median(minimal);
        std::printf("%-40s %7.1f ms %7.1f ms %6.2fx at most 1.2x: %s\n",
                    "start-up to a mapped window", measured, floor, measured / floor,
                    measured / floor <= 1.2 ? "met" : "MISSED");
        return 0;
    }
    if (argc != 2 || std::strcmp(argv[1], "window") != 0) {
        std::fprintf(stderr, "usage: permina_startup window | compare N\n");
        return 2;
    }
    QApplication application(argc, argv);
    // As the program's main does.
    InitialiseApplication();
    Form1 = new TForm1();
    AboutBox = new TAboutBox(Form1);
    const int result = showAndQuit(*Form1);
    delete Form1;
    return result;
}
