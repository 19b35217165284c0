// Opening a file of each format the program reads as a user meets it: from ロード, through Qt's
// open dialog, to the list showing the rows (permina_first_load's "window", in a fresh process a
// run), against the same for a tagged-text file of the same rows.
//
//   permina_open_window make FOLDER        writes the tagged-text file of 10,000 timed rows and
//                                          its export in each format that can be read
//   permina_open_window compare FOLDER N   N rounds, each opening every file once in a fresh
//                                          process in a shuffled order; prints the medians

#include "core/Export.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::LyricFormat;

constexpr int kCues = 10000;
constexpr const char* kTaggedText = "tagged-text";

// A song's worth of rows many times over: each timed a character at a time, with an end tag.
std::vector<std::string> sheetRows() {
    static const char* const kUnits[] = {"あ", "な", "た", "の", "歌", "を", "う", "た"};
    std::vector<std::string> rows;
    rows.reserve(kCues);
    for (int row = 0; row < kCues; ++row) {
        std::int32_t ms = row * 3000;
        std::string text;
        for (const char* unit : kUnits) {
            text += permina::core::timeTag(ms) + unit;
            ms += 250;
        }
        rows.push_back(text + permina::core::timeTag(ms));
    }
    return rows;
}

// The formats opened: both LRC forms are read by one reader, so only the enhanced one, with the
// word times, is opened.
std::vector<const LyricFormat*> openedFormats() {
    std::vector<const LyricFormat*> formats;
    for (const LyricFormat& format : permina::core::kExportFormats) {
        if (format.canBeRead() && format.format != ExportFormat::lrc) {
            formats.push_back(&format);
        }
    }
    return formats;
}

std::string fileOf(const std::string& folder, const LyricFormat* format) {
    return folder + "/open-" + std::string(format ? format->name : kTaggedText) + "." +
           std::string(format ? format->extension : "txt");
}

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}

int make(const std::string& folder) {
    const std::vector<std::string> rows = sheetRows();
    std::string text;
    for (const std::string& row : rows) {
        text += row + "\r\n";
    }
    if (!write(fileOf(folder, nullptr), text)) {
        return 1;
    }
    for (const LyricFormat* format : openedFormats()) {
        if (!write(fileOf(folder, format),
                   permina::core::exportLyrics(format->format, rows, {}, {}))) {
            return 1;
        }
    }
    return 0;
}

// The milliseconds of one load in the window, in a process of its own.
double timedLoad(const std::string& program, const std::string& path) {
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) {
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        std::array<char*, 4> argv{const_cast<char*>(program.c_str()), const_cast<char*>("window"),
                                  const_cast<char*>(path.c_str()), nullptr};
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
    double milliseconds = 0;
    long addedKiB = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%lf %ld", &milliseconds, &addedKiB) != 2) {
        std::fprintf(stderr, "the load of %s failed\n", path.c_str());
        std::exit(1);
    }
    return milliseconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int compare(const char* self, const std::string& folder, int rounds) {
    std::string loader = self;
    loader.resize(loader.rfind('/') + 1);
    loader += "permina_first_load";
    std::vector<const LyricFormat*> files = openedFormats();
    files.push_back(nullptr); // the tagged-text file
    for (const LyricFormat* format : files) {
        timedLoad(loader, fileOf(folder, format)); // each file in the page cache once
    }
    std::map<const LyricFormat*, std::vector<double>> times;
    std::mt19937 shuffle(38);
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(files.begin(), files.end(), shuffle);
        for (const LyricFormat* format : files) {
            times[format].push_back(timedLoad(loader, fileOf(folder, format)));
        }
    }
    const double floor = median(times[nullptr]);
    std::printf("%-40s %7.1f ms\n", "tagged-text file of 10,000 rows (floor)", floor);
    for (const LyricFormat* format : openedFormats()) {
        const double measured = median(times[format]);
        const std::string what = "opening 10,000 cues of " + std::string(format->name);
        std::printf("%-40s %7.1f ms %7.1f ms %6.2fx at most 2x: %s\n", what.c_str(), measured,
                    floor, measured / floor, measured <= 2 * floor ? "met" : "MISSED");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
        return make(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
        return compare(argv[0], argv[2], std::max(1, std::atoi(argv[3])));
    }
    std::fprintf(stderr, "usage: permina_open_window make FOLDER | compare FOLDER N\n");
    return 2;
}
