// A tap of karaoke timing on a song of 100 rows, with readings over its kanji and without: a mora
// tap (written into the ruby lines) beside a unit tap of the same sheet without ruby, the tap a
// user makes most. Each tap is timed alone; the document is loaded again, untimed, whenever every
// unit of the song has its tag. Then what a correction of a large sheet without ruby pays for
// the look for ruby lines: a nudge of one row of a million, whose look goes through every row.

#include "core/LyricDocument.h"
#include "core/Sheet.h"
#include "core/TimeTag.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::size_t kSongRows = 100;

// 夜空 (よぞら) and 見上 (みあ) under readings in every row, or no ruby lines at all.
std::string songBytes(bool ruby) {
    std::string bytes;
    for (std::size_t row = 0; row < kSongRows; ++row) {
        bytes += "[]夜空を見上げた\r\n";
    }
    if (ruby) {
        bytes += "\r\n@Ruby1=夜空,よぞら\r\n@Ruby2=見上,みあ\r\n";
    }
    return bytes;
}

void tapAlong(benchmark::State& state, bool ruby) {
    const std::string bytes = songBytes(ruby);
    permina::core::LyricDocument document;
    std::int32_t ms = 0;
    const auto load = [&] {
        document.replaceRows(permina::core::Sheet::fromBytes(bytes), permina::core::Encoding::Utf8);
        ms = 1000;
    };
    load();
    const std::size_t end = document.count();
    for (auto _ : state) {
        const std::string tag = permina::core::timeTag(ms, permina::core::TagForm::Program);
        const auto& edit = document.tapUnit(tag);
        benchmark::DoNotOptimize(edit);
        ms += 120;
        if (document.count() > end) { // the song is tapped through: the tap added a row
            state.PauseTiming();
            load();
            state.ResumeTiming();
        }
    }
}

void UnitTap(benchmark::State& state) {
    tapAlong(state, false);
}
void TapWithReadings(benchmark::State& state) {
    tapAlong(state, true);
}

void NudgeInAMillionRows(benchmark::State& state) {
    std::string bytes;
    for (std::size_t row = 0; row < 1000000; ++row) {
        bytes += "[00:01:00]a row of the song\r\n";
    }
    permina::core::LyricDocument document;
    document.replaceRows(permina::core::Sheet::fromBytes(bytes), permina::core::Encoding::Utf8);
    std::int32_t delta = 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(document.nudge(500000, delta));
        delta = -delta;
    }
}

// The same taps on a sheet of a hundred rows to a million (the argument), each row under a
// reading, and without ruby. The first tap of a row is its unit's; the ones after it are the
// reading's morae (two of three). Each iteration is one tap, down the sheet from its first row.
std::string largeSheetBytes(std::size_t rows, bool ruby) {
    std::string bytes;
    bytes.reserve(rows * 26 + 64);
    for (std::size_t row = 0; row < rows; ++row) {
        bytes += "[]夜空を見上げた\r\n";
    }
    if (ruby) {
        bytes += "\r\n@Ruby1=夜空,よぞら\r\n";
    }
    return bytes;
}

void tapALargeSheet(benchmark::State& state, bool ruby) {
    permina::core::LyricDocument document;
    document.replaceRows(permina::core::Sheet::fromBytes(
                             largeSheetBytes(static_cast<std::size_t>(state.range(0)), ruby)),
                         permina::core::Encoding::Utf8);
    std::int32_t ms = 1000;
    for (auto _ : state) {
        const std::string tag = permina::core::timeTag(ms, permina::core::TagForm::Program);
        benchmark::DoNotOptimize(document.tapUnit(tag));
        ms += 120;
    }
}

void UnitTapInALargeSheet(benchmark::State& state) {
    tapALargeSheet(state, false);
}
void MoraTapInALargeSheet(benchmark::State& state) {
    tapALargeSheet(state, true);
}

} // namespace

BENCHMARK(UnitTapInALargeSheet)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(60)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000);
// A tap a row costs what the sheet does here: few of them at a million rows.
BENCHMARK(MoraTapInALargeSheet)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(60)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000);
BENCHMARK(MoraTapInALargeSheet)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(6)
    ->Arg(100000)
    ->Arg(1000000);
BENCHMARK(NudgeInAMillionRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnitTap)->Unit(benchmark::kMicrosecond);
BENCHMARK(TapWithReadings)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
