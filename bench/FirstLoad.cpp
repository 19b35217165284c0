// The first load of a large lyric file in a fresh process, as a user meets it: the window's load
// command, Qt's open dialog, and the list showing the rows, against a program that links only Qt
// and reads the file through the same dialog into a list (permina_first_load_qt, beside this
// one); with the memory each load adds, against the file's size.
//
//   permina_first_load make PATH        writes the benchmark's file of 1M rows a line at a time,
//                                       through a buffered stream, as editors save, and syncs it
//   permina_first_load window PATH      loads PATH in the window (see DialogLoad.h) and prints
//                                       the milliseconds and the KiB added
//   permina_first_load compare PATH N   runs both programs N times each, in turns, and prints
//                                       the medians beside their goals

#include "DialogLoad.h"
#include "LyricFileMaker.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using permina::app::InitialiseApplication;

int makeFile(const char* path) {
    const std::string bytes = permina::bench::makeLyricBytes(permina::bench::kBenchRows, false);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return 1;
    }
    bool written = true;
    for (std::size_t at = 0; at < bytes.size() && written;) {
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
        written = std::fwrite(bytes.data() + at, 1, end - at, file) == end - at;
        at = end;
    }
    written = written && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    if (std::fclose(file) != 0 || !written) {
        return 1;
    }
    std::printf("%zu\n", bytes.size());
    return 0;
}

struct Run {
    double milliseconds = 0;
    long addedKiB = 0;
};

// One run of `program` with its arguments in a process of its own.
Run timedRun(const std::string& program, const std::vector<std::string>& arguments) {
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) {
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string output;
    std::array<char, 256> buffer{};
    for (ssize_t got = 0; (got = ::read(pipe[0], buffer.data(), buffer.size())) > 0;) {
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Run run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%lf %ld", &run.milliseconds, &run.addedKiB) != 2) {
        std::fprintf(stderr, "the run of %s failed\n", program.c_str());
        std::exit(1);
    }
    return run;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int compare(const char* self, const char* path, int runs) {
    std::string bare = self;
    bare.resize(bare.rfind('/') + 1);
    bare += "permina_first_load_qt";
    struct stat file {};
    if (::stat(path, &file) != 0) {
        return 1;
    }
    std::vector<double> window;
    std::vector<double> minimal;
    std::vector<long> windowKiB;
    std::vector<long> minimalKiB;
    timedRun(self, {"window", path}); // warm the caches once for both
    timedRun(bare, {path});
    for (int i = 0; i < runs; ++i) {
        const Run ours = timedRun(self, {"window", path});
        const Run floor = timedRun(bare, {path});
        window.push_back(ours.milliseconds);
        windowKiB.push_back(ours.addedKiB);
        minimal.push_back(floor.milliseconds);
        minimalKiB.push_back(floor.addedKiB);
    }
    const double measured = median(window);
    const double floor = median(minimal);
    std::printf("%-40s %7.1f ms %7.1f ms %6.2fx at most 1.5x: %s\n",
                "first load of 1M rows, fresh process", measured, floor, measured / floor,
                measured <= 1.5 * floor ? "met" : "MISSED");
    const double fileKiB = static_cast<double>(file.st_size) / 1024;
    const double added = static_cast<double>(median(windowKiB));
    std::printf("%-40s %7.0f KiB %7.0f KiB %6.2fx at most 1.15x: %s  (Qt-only: %ld KiB)\n",
                "memory the first load adds", added, fileKiB, added / fileKiB,
                added <= 1.15 * fileKiB ? "met" : "MISSED", median(minimalKiB));
    std::printf("%-40s %7.1f ms %7.1f ms %6.2fx under 500 ms: %s\n",
                "load of 1M rows as a user meets it", measured, 500.0, measured / 500.0,
                measured < 500 ? "met" : "MISSED");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
        return makeFile(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
        return compare(argv[0], argv[2], std::max(1, std::atoi(argv[3])));
    }
    if (argc != 3 || std::strcmp(argv[1], "window") != 0) {
        std::fprintf(stderr,
                     "usage: permina_first_load make PATH | window PATH | compare PATH N\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // As the program's main does.
    InitialiseApplication();
    Form1 = new TForm1();
    AboutBox = new TAboutBox(Form1);
    permina::bench::DialogLoad load(
        *Form1, *Form1->lylic, QString::fromLocal8Bit(argv[2]),
        [] { Form1->loadClick(Form1->load); }, [] { return Form1->lylic->Items().count() > 0; });
    const int result = load.run();
    delete Form1;
    return result;
}
