// Opening a file of another format: its reader's rows made into a sheet, beside loading a
// tagged-text file of the same rows, for 10,000 cues of each format the program reads. The load
// only cuts rows, so this shows what the readers cost; the goal is held at the window
// (OpenAtWindow.cpp), where a user meets it.

#include "core/Export.h"
#include "core/SheetLoad.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using permina::core::Bytes;
using permina::core::ExportFormat;
using permina::core::LyricFormat;

constexpr int kCues = 10000;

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

struct Case {
    const LyricFormat* format = nullptr;
    std::string file; // the export of the rows in the format
    std::string rows; // what the reader makes of it, as a tagged-text file
};
std::vector<Case> cases;

void Open(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        permina::core::LoadedSheet loaded =
            permina::core::loadSheet(Bytes::copyOf(c->format->reader->read(c->file)));
        benchmark::DoNotOptimize(loaded.sheet);
    }
}

void LoadTaggedText(benchmark::State& state, const Case* c) {
    for (auto _ : state) {
        permina::core::LoadedSheet loaded = permina::core::loadSheet(Bytes::copyOf(c->rows));
        benchmark::DoNotOptimize(loaded.sheet);
    }
}

// The console report, and each format's opening against the load of its rows.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration;
            if (!run.error_occurred && (single || run.aggregate_name == "median")) {
                milliseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n%-34s %9s %9s %7s\n", "opening 10,000 cues", "open", "load", "ratio");
        for (const Case& c : cases) {
            const std::string name(c.format->name);
            const auto open = milliseconds_.find("Open/" + name);
            const auto load = milliseconds_.find("LoadTaggedText/" + name);
            if (open == milliseconds_.end() || load == milliseconds_.end() || load->second <= 0) {
                continue;
            }
            const double times = open->second / load->second;
            std::printf("%-34s %6.2f ms %6.2f ms %6.2fx\n", name.c_str(), open->second,
                        load->second, times);
        }
    }

private:
    std::map<std::string, double> milliseconds_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const std::vector<std::string> rows = sheetRows();
    for (const LyricFormat& format : permina::core::kExportFormats) {
        // Both LRC forms are read by one reader: the enhanced one, with the word times, is read.
        if (!format.canBeRead() || format.format == ExportFormat::lrc) {
            continue;
        }
        Case c;
        c.format = &format;
        c.file = permina::core::exportLyrics(format.format, rows, {}, {});
        c.rows = format.reader->read(c.file);
        std::printf("%s: %zu bytes, read as %zu bytes of rows\n", std::string(format.name).c_str(),
                    c.file.size(), c.rows.size());
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        const std::string name(c.format->name);
        benchmark::RegisterBenchmark(("Open/" + name).c_str(), Open, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("LoadTaggedText/" + name).c_str(), LoadTaggedText, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
