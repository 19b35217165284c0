// The karaoke video's layout and its display ASS over rows of arbitrary bytes: the layout keeps
// its rules (times in order, lines within the frame, readings over their characters) and the
// script stays one event a line with its override blocks closed.

#include "FuzzCheck.h"
#include "core/VideoLayout.h"
#include "core/formats/AssDisplay.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using permina::fuzz::check;
namespace core = permina::core;

namespace {

// Turns the fuzzer's bytes into lyric rows, lays them out as a video, writes that layout as ASS
// and checks both results. Rows serves the split input to videoRows, whose result goes to
// layOutVideo. The laid rows are then walked with checkLine, which serves sung lines and readings
// alike, while the events the script should hold are counted. Last, the script is read back and
// its Dialogue lines are compared with that count.
class Rows final : public core::ExportRows {
public:
    explicit Rows(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    std::size_t count() const override { return rows_.size(); }
    // The view points into rows_, so it holds only while this object lives and rows_ stays
    // unchanged.
    std::string_view row(std::size_t index) override { return rows_[index]; }

private:
    std::vector<std::string> rows_;
};

void checkLine(const core::LaidLine& line, const char* what) {
    std::int32_t done = 0;
    double x = -1e300; // spaces before the first character drawn stand left of the line
    for (const core::LaidText& piece : line.pieces) {
        check(piece.wipeStart <= piece.wipeEnd, what);
        // A pause may start before the last drawn piece has ended, and it does not move done.
        // After a piece wiped from 100 to 200, a pause starting at 150 passes, but a drawn piece
        // starting at 180 fails.
        check(piece.wipeStart >= done || piece.pause(), what);
        check(piece.x >= x - 1e-6, what);
        if (!piece.pause()) {
            done = piece.wipeEnd;
        }
        x = piece.x;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> sheet;
    std::istringstream lines(bytes);
    // Only a newline splits rows, so zero bytes and carriage returns stay in them; empty input
    // gives no rows.
    for (std::string line; std::getline(lines, line);) {
        sheet.push_back(line);
    }
    core::VideoSettings settings;
    settings.frame = {1280, 720};
    settings.fallbackTitle = "fuzz";
    Rows rows(sheet);
    const std::vector<core::VideoRow> timed = core::videoRows(rows);
    const core::VideoLayout layout = core::layOutVideo(timed, {}, settings);
    std::size_t events = layout.title ? layout.title->lines.size() : 0;
    for (const core::LaidRow& row : layout.rows) {
        check(row.appear <= row.sungFrom, "a row shows before it is sung");
        check(row.appear <= row.disappear, "a row leaves after it shows");
        check(!row.lines.empty(), "a shown row has a line");
        for (const core::LaidLine& line : row.lines) {
            checkLine(line, "a row's pieces follow one another");
            check(line.x >= 0 && line.x + line.width <= settings.frame.width + 1e-6,
                  "a row's line lies within the frame");
            events += line.pieces.empty() ? 0 : 1;
        }
        for (const core::LaidUnit& unit : row.units) {
            check(unit.wipeStart <= unit.wipeEnd, "a unit's wipe ends after it starts");
        }
        for (const core::LaidReading& reading : row.readings) {
            checkLine(reading.line, "a reading's morae follow one another");
            check(reading.overLine < row.lines.size(), "a reading stands over a line of its row");
            const double centre = reading.line.x + reading.line.width / 2;
            // A reading at x 100 with width 40 has its centre at 120, which fits characters
            // reaching from 90 to 150.
            check(std::abs(centre - (reading.overLeft + reading.overRight) / 2) < 1e-6,
                  "a reading is centred over its characters");
            events += reading.line.pieces.empty() ? 0 : 1;
        }
    }
    std::string script;
    core::formats::writeDisplayAss(layout, settings.style, {}, {}, script);
    std::size_t dialogues = 0;
    std::istringstream written(script);
    for (std::string line; std::getline(written, line);) {
        if (!line.starts_with("Dialogue: ")) {
            continue;
        }
        ++dialogues;
        std::size_t at = 0;
        // Nine commas end the first nine fields. The tenth is the text, which may hold commas
        // itself, so the search stops there with at on its first byte.
        for (int comma = 0; comma < 9; ++comma) {
            at = line.find(',', at);
            check(at != std::string::npos, "an event has its ten fields");
            ++at;
        }
        bool open = false;
        for (; at < line.size(); ++at) {
            if (line[at] == '{') {
                check(!open, "override blocks do not nest");
                open = true;
            } else if (line[at] == '}') {
                check(open, "a brace closes only a block");
                open = false;
            }
            // Without the cast, UTF-8 bytes of 0x80 and above could be negative as plain char and
            // fail here.
            check(static_cast<unsigned char>(line[at]) >= 0x20 || line[at] == '\t',
                  "no control bytes in an event");
        }
        check(!open, "every override block is closed");
    }
    // A lost event lowers the count, and lyric text that broke out into a Dialogue line of its own
    // raises it.
    check(dialogues == events, "an event for each line of the layout");
    return 0;
}
