// Suggested readings: how often they are right (tests/data/readings.tsv, per dictionary), then
// how long the suggestions for a song of 100 rows take, beside the dictionary's own parse.
#include "support/ReadingSet.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringEncoder>

#include <cstdio>

namespace {

using permina::platform::Dictionary;
using permina::platform::openMecabReadings;

// Builds the same rows on each call, so the parse and the suggestions are timed over equal text.
// The path in the call is two literals joined by the compiler, so PERMINA_TEST_DATA must be a
// string literal.
std::vector<std::string> songRows() {
    const auto cases = permina::test::readingCases(PERMINA_TEST_DATA "/readings.tsv");
    // Two phrases of the set a row, as long as a sung line (16 characters or so).
    std::vector<std::string> rows;
    // An empty set gives no rows; without the second condition the modulo below would divide by
    // zero.
    for (std::size_t i = 0; i < 100 && !cases.empty(); ++i) {
        // Row i takes cases 2i and 2i + 1, wrapping at the end of the set: with 61 cases, row 30
        // joins case 60 and case 0.
        rows.push_back(cases[(2 * i) % cases.size()].line + "\u3000" +
                       cases[(2 * i + 1) % cases.size()].line);
    }
    return rows;
}

void evaluate() {
    const auto cases = permina::test::readingCases(PERMINA_TEST_DATA "/readings.tsv");
    std::printf("%-8s %22s %22s\n", "", "lines all exact", "dictionary's own");
    for (const auto& [name, dictionary] :
         {std::pair{"IPADIC", Dictionary::ipadic}, std::pair{"UniDic", Dictionary::unidic}}) {
        // Opened anew for each dictionary, so one that does not open costs a line with its reason
        // and the other is still scored.
        auto opened = openMecabReadings(dictionary);
        if (!opened.source) {
            std::printf("%-8s off: %s\n", name, qPrintable(opened.why));
            continue;
        }
        const auto score = permina::test::scoreReadings(*opened.source, cases);
        // 100.0 comes first so that the division is done in floating point: 45 of 50 prints 90.0,
        // where whole numbers would give 0. The two percentages have their own line counts.
        std::printf("%-8s %6d/%-3d %6.1f %% %9d/%-3d %6.1f %%\n", name, score.exact, score.lines,
                    100.0 * score.exact / score.lines, score.dictionaryExact, score.dictionaryLines,
                    100.0 * score.dictionaryExact / score.dictionaryLines);
        for (const std::string& miss : score.misses) {
            std::printf("    missed %s\n", miss.c_str());
        }
    }
}

// The suggestions of a whole song, as "ルビの候補を振る" makes them for every row.
void suggestionsForASong(benchmark::State& state, Dictionary dictionary, bool shiftJis) {
    auto opened = openMecabReadings(dictionary);
    if (!opened.source) {
        state.SkipWithError(qPrintable(opened.why));
        return;
    }
    std::vector<std::string> rows = songRows();
    if (shiftJis) {
        for (std::string& row : rows) {
            // The QByteArray type is needed: the encoder's call returns a lazy proxy that refers
            // to the temporary encoder, and auto would keep it past the encoder's life.
            const QByteArray bytes = QStringEncoder("windows-31j")(QString::fromStdString(row));
            row.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
    }
    // Must name the form the rows' bytes were just put into.
    const auto encoding =
        shiftJis ? permina::core::Encoding::ShiftJis : permina::core::Encoding::Utf8;
    // Opening the dictionary and converting the rows stay above this loop, so neither is in the
    // measured time.
    for (auto _ : state) {
        std::size_t readings = 0;
        for (const std::string& row : rows) {
            readings += permina::platform::suggestReadings(*opened.source, row, encoding).size();
        }
        benchmark::DoNotOptimize(readings);
    }
}

// The floor: MeCab's own parse of the same rows, nothing made of it.
void parseOnly(benchmark::State& state, Dictionary dictionary) {
    auto opened = openMecabReadings(dictionary);
    if (!opened.source) {
        state.SkipWithError(qPrintable(opened.why));
        return;
    }
    const std::vector<std::string> rows = songRows();
    for (auto _ : state) {
        std::size_t words = 0;
        for (const std::string& row : rows) {
            words += opened.source->words(row).size();
        }
        // Using the sum keeps the compiler from dropping the parses.
        benchmark::DoNotOptimize(words);
    }
}

// Opening the dictionary, which the first suggestions of a session wait for.
void openDictionary(benchmark::State& state, Dictionary dictionary) {
    for (auto _ : state) {
        // Declared inside the loop, so letting go of the result is timed along with the opening.
        auto opened = openMecabReadings(dictionary);
        if (!opened.source) {
            state.SkipWithError(qPrintable(opened.why));
            return;
        }
        benchmark::DoNotOptimize(opened.source.get());
    }
}

BENCHMARK_CAPTURE(parseOnly, ipadic, Dictionary::ipadic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(suggestionsForASong, ipadicUtf8, Dictionary::ipadic, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(suggestionsForASong, ipadicShiftJis, Dictionary::ipadic, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseOnly, unidic, Dictionary::unidic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(suggestionsForASong, unidicUtf8, Dictionary::unidic, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openDictionary, ipadic, Dictionary::ipadic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openDictionary, unidic, Dictionary::unidic)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Runs before the benchmark flags are read, so the scores are printed whatever filter is
    // given.
    evaluate();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
