// Reads arbitrary bytes as a SubRip or WebVTT file (the first byte chooses): no crash, no hang,
// and a file that is read gives rows whose export in its format reads back to the same starts
// and text, and in WebVTT the same unit times, but for those that come after the cue's end in the
// export (a cue without an end time ends where the next one starts).

#include "FuzzCheck.h"
#include "ReadBack.h"
#include "core/formats/Writing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using permina::fuzz::check;
using permina::fuzz::rowsOf;
namespace core = permina::core;

namespace {

struct Cue {
    std::int64_t start = 0;
    std::string text;
    std::vector<std::int64_t> units; // the starts of the units after the first
    std::int64_t end = -1;           // the end tag's time, if any
};

// Each cue the export writes, in order of their starts.
std::vector<Cue> cuesOf(const std::vector<std::string>& rows) {
    std::vector<Cue> cues;
    core::TimedRow timed;
    for (const std::string& row : rows) {
        if (!core::readTimedRow(row, timed) || timed.plainText().empty()) {
            continue;
        }
        if (core::formats::repeatsItsLine(timed)) {
            // Several leading tags: the line is a cue at each of their times.
            for (const core::TimedPiece& piece : timed.pieces) {
                cues.push_back({piece.start, timed.plainText(), {}, -1});
            }
            continue;
        }
        Cue cue{timed.start, timed.plainText(), {}, timed.end.value_or(-1)};
        for (std::size_t i = 1; i < timed.pieces.size(); ++i) {
            cue.units.push_back(timed.pieces[i].start);
        }
        cues.push_back(std::move(cue));
    }
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) {
        return std::tie(a.start, a.text) < std::tie(b.start, b.text);
    });
    return cues;
}

bool sameStartsAndText(const std::vector<Cue>& a, const std::vector<Cue>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Cue& x, const Cue& y) {
        return x.start == y.start && x.text == y.text;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool vtt = data[0] % 2 != 0;
    const core::ExportFormat format = vtt ? core::ExportFormat::webVtt : core::ExportFormat::srt;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto read = permina::fuzz::readBack(format, bytes);
    if (!read) {
        return 0;
    }
    if (!read->again) {
        check(cuesOf(read->rows).empty(), "an export with cues is read");
        return 0;
    }
    const std::vector<Cue> before = cuesOf(read->rows);
    const std::vector<Cue> after = cuesOf(*read->again);
    check(sameStartsAndText(before, after), "the export reads back to the same cues");
    for (std::size_t i = 0; vtt && i < before.size(); ++i) {
        std::vector<std::int64_t> kept;
        std::copy_if(before[i].units.begin(), before[i].units.end(), std::back_inserter(kept),
                     [&](std::int64_t unit) { return unit < after[i].end; });
        check(after[i].units == kept, "a WebVTT cue reads back with the unit times it holds");
    }
    return 0;
}
