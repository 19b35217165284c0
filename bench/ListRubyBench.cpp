// The list's paint with a reading over every row, against the same list of a sheet without ruby:
// a paint of the rows in sight as they stand, and a paint after an edit of a row, which reads the
// readings of the rows in sight again.

#include "core/LyricDocument.h"
#include "core/Sheet.h"
#include "platform/DocumentSignals.h"
#include "platform/ListBox.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t kSongRows = 100;

// A row of kanji and kana in every row; with ruby, readings over both runs of kanji of each.
std::string songBytes(bool ruby) {
    std::string bytes;
    for (std::size_t row = 0; row < kSongRows; ++row) {
        bytes += "[00:" + std::to_string(10 + row % 50) + ":00]夜空を見上げた君の声が聞こえる\r\n";
    }
    bytes += "\r\n";
    if (ruby) {
        bytes += "@Ruby1=夜空,よぞら\r\n@Ruby2=見上,みあ\r\n@Ruby3=君,きみ\r\n@Ruby4=声,こえ\r\n"
                 "@Ruby5=聞,き\r\n";
    }
    return bytes;
}

struct ShownList {
    explicit ShownList(bool ruby) {
        document.replaceRows(permina::core::Sheet::fromBytes(songBytes(ruby)),
                             permina::core::Encoding::Utf8);
        list.Items().show(news);
        list.resize(480, 600);
        list.show();
        QCoreApplication::processEvents();
    }
    permina::core::LyricDocument document;
    permina::platform::DocumentSignals news{document};
    permina::platform::ListBox list;
};

void paint(benchmark::State& state, bool ruby) {
    ShownList shown(ruby);
    for (auto _ : state) {
        shown.list.viewport()->repaint();
    }
}

// Each paint after a row's tag moved, as a tap or a nudge makes it.
void paintAfterEdit(benchmark::State& state, bool ruby) {
    ShownList shown(ruby);
    std::int32_t delta = 10;
    for (auto _ : state) {
        state.PauseTiming();
        shown.document.nudge(3, delta);
        delta = -delta;
        state.ResumeTiming();
        shown.list.viewport()->repaint();
    }
}

void PaintWithoutRuby(benchmark::State& state) {
    paint(state, false);
}
void PaintWithRuby(benchmark::State& state) {
    paint(state, true);
}
void EditedPaintWithoutRuby(benchmark::State& state) {
    paintAfterEdit(state, false);
}
void EditedPaintWithRuby(benchmark::State& state) {
    paintAfterEdit(state, true);
}

} // namespace

BENCHMARK(PaintWithoutRuby)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintWithRuby)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditedPaintWithoutRuby)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditedPaintWithRuby)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
