#include "VideoLayout.h"

#include "Kana.h"
#include "Ruby.h"
#include "formats/Writing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace permina::core {

namespace {

constexpr std::int32_t kLatest = std::numeric_limits<std::int32_t>::max();
// How long the last piece of a row is wiped when no tag says where it ends: a unit's while in a
// row timed by unit, the whole row's in one timed as a line (until the next row at the most).
constexpr std::int32_t kLastUnitMs = 1000;
constexpr std::int32_t kLastLineMs = static_cast<std::int32_t>(kLastCueMs);

std::int32_t clampTime(std::int64_t ms) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, kLatest));
}

// Text as the renderer is given it: control bytes left out, braces (which would open an override
// block) as their full-width forms. The layout measures what is drawn.
std::string shownText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '{') {
            out.append("\xEF\xBD\x9B");
        } else if (c == '}') {
            out.append("\xEF\xBD\x9D");
        } else if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
        }
    }
    return out;
}

// Where a line may be broken: after a space or punctuation.
bool breaksAfter(char32_t c) {
    static constexpr std::u32string_view kMarks = U" \t,.!?;:、。，．！？；：・」』）)〜～…―‐-";
    return c == U'\u3000' || kMarks.find(c) != std::u32string_view::npos;
}

// One character of a row's shown text: where it comes from in the row and in which piece.
struct Glyph {
    char32_t value = 0;
    std::string text; // as drawn
    TextRange source; // bytes of the row
    std::size_t piece = 0;
    double advance = 0; // at the row's full size
    double inkLeft = 0;
};

struct PieceTime {
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool pause = false;
};

// The wipe times of each of the row's pieces, made to follow one another as the renderer takes
// them (a piece starts no earlier than the one before it ends).
std::vector<PieceTime> pieceTimes(const RowTiming& timing, std::optional<std::int32_t> next) {
    std::vector<PieceTime> times;
    std::int32_t done = 0;
    for (std::size_t i = 0; i < timing.pieces.size(); ++i) {
        const RowTiming::Piece& piece = timing.pieces[i];
        std::int32_t start = std::max(piece.start, done);
        std::int32_t end = piece.end;
        if (i + 1 == timing.pieces.size() && !timing.end) {
            const std::int32_t longest = timing.byUnit() ? kLastUnitMs : kLastLineMs;
            end = clampTime(std::int64_t{start} + longest);
            if (next && *next > start) {
                end = std::min(end, *next);
            }
        }
        end = std::max(end, start);
        times.push_back({start, end, piece.pause()});
        done = end;
    }
    // The tail after the end tag, never sung: turns with the end of the last piece.
    times.push_back({done, done, false});
    return times;
}

double sum(std::span<const double> values) {
    double total = 0;
    for (const double value : values) {
        total += value;
    }
    return total;
}

const FontMetrics& fontOr(const FontMetrics* font, const EstimatedFontMetrics& estimate) {
    return font != nullptr ? *font : estimate;
}

void addOnce(std::vector<char32_t>& into, const std::vector<char32_t>& found) {
    for (const char32_t c : found) {
        if (std::find(into.begin(), into.end(), c) == into.end()) {
            into.push_back(c);
        }
    }
}

// A line of text at `size`, left at `x`, of the glyphs [first, last): its pieces (a piece cut by
// a break of the line keeps the share of its time its characters take).
struct LineCut {
    std::size_t first = 0;
    std::size_t last = 0;
};

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t';
}

// The glyphs' widths added up from the row's start, and where its spaces end: the width of any
// stretch and its part without the spaces at either end (which the renderer does not draw or
// count when it places a line), each at once however long the row.
class Widths {
public:
    explicit Widths(const std::vector<Glyph>& glyphs)
        : sums_(glyphs.size() + 1, 0), inkFrom_(glyphs.size() + 1, glyphs.size()),
          inkTo_(glyphs.size() + 1, 0) {
        const std::size_t count = glyphs.size();
        for (std::size_t i = 0; i < count; ++i) {
            sums_[i + 1] = sums_[i] + glyphs[i].advance;
            inkTo_[i + 1] = isSpace(glyphs[i].value) ? inkTo_[i] : i + 1;
        }
        for (std::size_t i = count; i > 0; --i) {
            inkFrom_[i - 1] = isSpace(glyphs[i - 1].value) ? inkFrom_[i] : i - 1;
        }
    }
    double of(LineCut cut) const { return sums_[cut.last] - sums_[cut.first]; }
    LineCut inked(LineCut cut) const {
        const std::size_t first = std::min(inkFrom_[cut.first], cut.last);
        return {first, std::max(inkTo_[cut.last], first)};
    }
    double inkedWidth(LineCut cut) const { return of(inked(cut)); }

private:
    std::vector<double> sums_;
    std::vector<std::size_t> inkFrom_; // the first glyph at or after each that is no space
    std::vector<std::size_t> inkTo_;   // one past the last glyph before each that is no space
};

// The glyphs whose bytes lie wholly in `range` (glyphs stand in the order of their bytes).
LineCut glyphsIn(const std::vector<Glyph>& glyphs, TextRange range) {
    const auto first = std::partition_point(
        glyphs.begin(), glyphs.end(), [&](const Glyph& g) { return g.source.begin < range.begin; });
    const auto last = std::partition_point(
        first, glyphs.end(), [&](const Glyph& g) { return g.source.end <= range.end; });
    return {static_cast<std::size_t>(first - glyphs.begin()),
            static_cast<std::size_t>(last - glyphs.begin())};
}

// The cuts of a row into lines that are each at most `room` wide: the fewest lines, each broken
// after a space or punctuation nearest an even share of the row, or at any character where
// none fits.
std::vector<LineCut> breakLines(const std::vector<Glyph>& glyphs, const Widths& widths,
                                double room) {
    std::vector<LineCut> cuts;
    const std::size_t count = glyphs.size();
    const double whole = widths.of({0, count});
    const auto lines = static_cast<std::size_t>(std::max(1.0, std::ceil(whole / room)));
    std::size_t first = 0;
    for (std::size_t line = 1; line < lines && first < count; ++line) {
        const double target = whole * static_cast<double>(line) / static_cast<double>(lines);
        std::optional<std::size_t> best;
        std::size_t lastFitting = first + 1;
        for (std::size_t i = first; i < count; ++i) {
            if (widths.inkedWidth({first, i + 1}) > room && i > first) {
                break;
            }
            lastFitting = i + 1;
            if (breaksAfter(glyphs[i].value) && i + 1 < count &&
                (!best || std::abs(widths.of({0, i + 1}) - target) <
                              std::abs(widths.of({0, *best}) - target))) {
                best = i + 1;
            }
        }
        const std::size_t end = best.value_or(lastFitting);
        cuts.push_back({first, end});
        first = end;
    }
    // What is left may still be too wide for the lines counted: on after the last space or
    // punctuation that fits, else at any character.
    while (first < count) {
        std::size_t end = first + 1;
        while (end < count && widths.inkedWidth({first, end + 1}) <= room) {
            ++end;
        }
        std::size_t at = end;
        if (end < count) {
            for (std::size_t i = end; i > first + 1; --i) {
                if (breaksAfter(glyphs[i - 1].value)) {
                    at = i;
                    break;
                }
            }
        }
        cuts.push_back({first, at});
        first = at;
    }
    return cuts;
}

// The row's glyphs from `first` to `last` as the pieces of a line at `scale` whose inked part
// begins at `left`: where each character's box begins is written into `lefts`.
LaidLine lineOf(const std::vector<Glyph>& glyphs, const Widths& widths, LineCut cut,
                const std::vector<PieceTime>& times, double left, double scale,
                std::vector<double>& lefts) {
    LaidLine line;
    const LineCut ink = widths.inked(cut);
    double x = left - widths.of({cut.first, ink.first}) * scale;
    line.x = left;
    line.width = widths.of(ink) * scale;
    // The pauses between the line's pieces stay, as times, where the text after them begins.
    std::size_t piece = cut.first < glyphs.size() ? glyphs[cut.first].piece : 0;
    std::size_t i = cut.first;
    const auto pauseItems = [&](std::size_t until) {
        for (; piece < until; ++piece) {
            if (times[piece].pause && !line.pieces.empty()) {
                const std::size_t at = glyphs[i].source.begin;
                line.pieces.push_back(
                    {{}, x, 0, x, times[piece].start, times[piece].end, {at, at}});
            }
        }
    };
    while (i < cut.last) {
        pauseItems(glyphs[i].piece);
        const std::size_t p = glyphs[i].piece;
        LaidText text;
        text.x = x;
        text.sweepX = x + glyphs[i].inkLeft * scale;
        text.source.begin = glyphs[i].source.begin;
        // The piece's characters on this line, and where the whole piece's start and end fall.
        std::size_t j = i;
        while (j < cut.last && glyphs[j].piece == p) {
            text.text.append(glyphs[j].text);
            lefts[j] = x + text.width;
            text.width += glyphs[j].advance * scale;
            ++j;
        }
        text.source.end = glyphs[j - 1].source.end;
        std::size_t pieceFirst = i;
        while (pieceFirst > 0 && glyphs[pieceFirst - 1].piece == p) {
            --pieceFirst;
        }
        std::size_t pieceLast = j;
        while (pieceLast < glyphs.size() && glyphs[pieceLast].piece == p) {
            ++pieceLast;
        }
        const double whole = widths.of({pieceFirst, pieceLast});
        const double before = widths.of({pieceFirst, i});
        const double own = widths.of({i, j});
        const double span = times[p].end - times[p].start;
        const auto at = [&](double share) {
            return clampTime(std::llround(times[p].start + span * share));
        };
        text.wipeStart = whole > 0 ? at(before / whole) : times[p].start;
        text.wipeEnd = whole > 0 ? at((before + own) / whole) : times[p].end;
        x += text.width;
        line.pieces.push_back(std::move(text));
        i = j;
        piece = p + 1;
    }
    return line;
}

// LRC's repeated line, "[00:09.01][00:30.00]text": several tags before its text and none inside
// or after it.
bool repeatsItsLine(const RowTiming& timing) {
    const auto& pieces = timing.pieces;
    return pieces.size() >= 2 && !timing.end && !pieces.back().pause() &&
           std::all_of(pieces.begin(), pieces.end() - 1,
                       [](const RowTiming::Piece& piece) { return piece.pause(); });
}

// A repeated line as the line at each of its times, timed as a line, its readings moved with it.
std::vector<VideoRow> repeated(const VideoRow& row) {
    std::vector<VideoRow> copies;
    const RowTiming::Piece text = row.timing.pieces.back();
    for (std::size_t k = 0; k < row.timing.pieces.size(); ++k) {
        VideoRow copy{row.index, row.text, {}};
        RowTiming& timing = copy.timing;
        timing.tags = {row.timing.tags[k]};
        const std::int32_t at = row.timing.tags[k].milliseconds;
        timing.pieces = {{text.text, at, at}};
        for (RowTiming::Unit unit : row.timing.units) {
            unit.piece = 0;
            timing.units.push_back(unit);
        }
        timing.readings = row.timing.readings;
        for (Reading& reading : timing.readings) {
            for (Reading::Start& start : reading.starts) {
                start.milliseconds = clampTime(std::int64_t{start.milliseconds} - text.start + at);
            }
        }
        timing.singer = row.timing.singer;
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace

std::vector<VideoRow> videoRows(ExportRows& rows) {
    const std::int64_t offsetMs = formats::sheetFields(rows).offsetMs;
    SheetRuby ruby;
    for (std::size_t index = 0; index < rows.count(); ++index) {
        if (!rows.mayBeRuby(index)) {
            continue;
        }
        const std::string_view row = rows.row(index);
        if (auto line =
                isRubyLine(row, index) ? parseRubyLine(row, Encoding::Utf8, index) : std::nullopt) {
            ruby.lines.push_back(std::move(*line));
            ruby.rows.push_back(index);
        }
    }
    std::vector<VideoRow> found;
    bool repeats = false;
    for (std::size_t index = 0; index < rows.count(); ++index) {
        if (!rows.mayBeTimed(index)) {
            continue;
        }
        VideoRow row{index, std::string(rows.row(index)), {}};
        row.timing = rowTiming(row.text, index, Encoding::Utf8);
        if (!row.timing.timed()) {
            continue;
        }
        if (!ruby.empty()) {
            row.timing.readings = rowReadings(row.text, index, row.timing, ruby, Encoding::Utf8);
        }
        if (offsetMs != 0) {
            const auto move = [&](std::int32_t& ms) { ms = clampTime(ms - offsetMs); };
            for (LeadingTag& tag : row.timing.tags) {
                move(tag.milliseconds);
            }
            for (RowTiming::Piece& piece : row.timing.pieces) {
                move(piece.start);
                move(piece.end);
            }
            if (row.timing.end) {
                move(*row.timing.end);
            }
            for (Reading& reading : row.timing.readings) {
                for (Reading::Start& start : reading.starts) {
                    move(start.milliseconds);
                }
            }
        }
        if (repeatsItsLine(row.timing)) {
            repeats = true;
            for (VideoRow& copy : repeated(row)) {
                found.push_back(std::move(copy));
            }
        } else {
            found.push_back(std::move(row));
        }
    }
    // As the other exports take them: each repeat a row of its own, all in time order.
    if (repeats) {
        // Rows at one time keep their order.
        std::vector<std::size_t> order(found.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const std::int32_t first = found[a].timing.start();
            const std::int32_t second = found[b].timing.start();
            return first != second ? first < second : a < b;
        });
        std::vector<VideoRow> sorted;
        sorted.reserve(found.size());
        for (const std::size_t i : order) {
            sorted.push_back(std::move(found[i]));
        }
        return sorted;
    }
    return found;
}

VideoLayout layOutVideo(std::span<const VideoRow> rows, const SongInfo& song,
                        const VideoSettings& settings) {
    const VideoStyle& style = settings.style;
    const EstimatedFontMetrics estimate;
    const FontMetrics& rowFont = fontOr(settings.fonts.rows, estimate);
    const FontMetrics& readingFont = fontOr(settings.fonts.readings, estimate);
    VideoLayout layout;
    layout.frame = settings.frame;
    const double k = settings.frame.height / 1080.0;
    const double size = style.size * k;
    const double margin = style.margin * k;
    const double room = std::max(1.0, settings.frame.width - 2 * margin);

    // The rows that show: timed, with text.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const VideoRow& row = rows[r];
        const RowTiming& timing = row.timing;
        if (!timing.timed()) {
            continue;
        }
        std::vector<Glyph> glyphs;
        // The tail after the end tag is drawn after the last piece, as a piece of its own.
        for (std::size_t p = 0; p <= timing.pieces.size(); ++p) {
            const bool tail = p == timing.pieces.size();
            if (tail && (p == 0 || timing.tail.end == timing.tail.begin)) {
                break;
            }
            const TextRange range = tail ? timing.tail : timing.pieces[p].text;
            const std::size_t piece = p;
            const std::string_view text =
                std::string_view(row.text).substr(range.begin, range.end - range.begin);
            for (const CodePoint& point : codePoints(text)) {
                const std::size_t length = characterLength(text, point.at, Encoding::Utf8);
                std::string shown = shownText(text.substr(point.at, length));
                if (shown.empty()) {
                    continue;
                }
                glyphs.push_back({point.value,
                                  std::move(shown),
                                  {range.begin + point.at, range.begin + point.at + length},
                                  piece,
                                  0});
            }
        }
        if (std::all_of(glyphs.begin(), glyphs.end(),
                        [](const Glyph& glyph) { return isSpace(glyph.value); })) {
            continue; // nothing to show
        }
        // Measured as one line, as it is drawn: kerning across pieces included.
        std::string all;
        for (const Glyph& glyph : glyphs) {
            all.append(glyph.text);
        }
        const std::vector<double> advances = rowFont.advances(all, size);
        const std::vector<double> inkLefts = rowFont.inkLefts(all, size);
        for (std::size_t i = 0; i < glyphs.size() && i < advances.size(); ++i) {
            glyphs[i].advance = advances[i];
            glyphs[i].inkLeft = i < inkLefts.size() ? inkLefts[i] : 0;
        }
        addOnce(layout.fallsBack, rowFont.fallsBack(all));
        addOnce(layout.missing, rowFont.missing(all));

        std::optional<std::int32_t> next;
        for (std::size_t n = r + 1; n < rows.size(); ++n) {
            if (rows[n].timing.timed()) {
                next = rows[n].timing.start();
                break;
            }
        }
        const std::vector<PieceTime> times = pieceTimes(timing, next);

        LaidRow laid;
        laid.index = row.index;
        laid.sungFrom = timing.start();
        laid.sungUntil = laid.sungFrom;
        for (const PieceTime& time : times) {
            laid.sungUntil = std::max(laid.sungUntil, time.end);
        }
        const Widths widths(glyphs);
        const double whole = widths.inkedWidth({0, glyphs.size()});
        std::vector<LineCut> cuts{{0, glyphs.size()}};
        if (whole > room) {
            if (whole * style.minScale <= room) {
                laid.scale = room / whole;
            } else {
                cuts = breakLines(glyphs, widths, room);
            }
        }
        std::vector<double> lefts(glyphs.size(), 0);
        std::vector<std::size_t> lineOfGlyph(glyphs.size(), 0);
        for (std::size_t c = 0; c < cuts.size(); ++c) {
            // Placed left at the margin for now: the row's place is known below.
            LaidLine line = lineOf(glyphs, widths, cuts[c], times, margin, laid.scale, lefts);
            line.size = size * laid.scale;
            line.ascent = rowFont.ascent(line.size);
            line.descent = rowFont.descent(line.size);
            for (std::size_t g = cuts[c].first; g < cuts[c].last; ++g) {
                lineOfGlyph[g] = c;
            }
            laid.lines.push_back(std::move(line));
        }
        // Units: each where its characters stand, wiped in its share of its piece's time.
        for (const RowTiming::Unit& unit : timing.units) {
            const LineCut in = glyphsIn(glyphs, unit.text);
            if (in.first >= in.last) {
                continue;
            }
            LaidUnit out;
            out.source = unit.text;
            out.line = lineOfGlyph[in.first];
            out.x = lefts[in.first];
            const LaidLine& line = laid.lines[out.line];
            for (std::size_t g = in.first; g < in.last && lineOfGlyph[g] == out.line; ++g) {
                out.width = lefts[g] + glyphs[g].advance * laid.scale - out.x;
            }
            out.wipeStart = times[unit.piece].end;
            out.wipeEnd = times[unit.piece].start;
            const auto from = std::partition_point(
                line.pieces.begin(), line.pieces.end(),
                [&](const LaidText& piece) { return piece.source.end <= unit.text.begin; });
            for (auto it = from; it != line.pieces.end() && it->source.begin < unit.text.end;
                 ++it) {
                const LaidText& piece = *it;
                if (piece.pause() || piece.width <= 0 || piece.source.end <= unit.text.begin) {
                    continue;
                }
                const double span = piece.wipeEnd - piece.wipeStart;
                const auto at = [&](double x) {
                    const double share = std::clamp((x - piece.x) / piece.width, 0.0, 1.0);
                    return clampTime(std::llround(piece.wipeStart + span * share));
                };
                out.wipeStart = std::min(out.wipeStart, at(out.x));
                out.wipeEnd = std::max(out.wipeEnd, at(out.x + out.width));
            }
            out.wipeEnd = std::max(out.wipeEnd, out.wipeStart);
            laid.units.push_back(out);
        }
        // Readings, each over the boxes of its characters on the line they begin on.
        for (const Reading& reading : timing.readings) {
            LineCut in = glyphsIn(glyphs, reading.over);
            const std::string text = shownText(reading.text);
            if (in.first >= in.last || text.empty()) {
                continue;
            }
            // Its characters on the line the first of them stands on.
            const std::size_t overLine = lineOfGlyph[in.first];
            in.last = std::min(in.last, cuts[overLine].last);
            const std::size_t last = in.last - 1;
            LaidReading out;
            out.over = reading.over;
            out.overLine = overLine;
            out.overLeft = lefts[in.first];
            out.overRight = lefts[last] + glyphs[last].advance * laid.scale;
            // Wiped from when its first character is to when its last is done.
            std::int32_t from = kLatest;
            std::int32_t until = 0;
            const auto units = std::partition_point(
                laid.units.begin(), laid.units.end(),
                [&](const LaidUnit& unit) { return unit.source.end <= reading.over.begin; });
            for (auto unit = units;
                 unit != laid.units.end() && unit->source.begin < reading.over.end; ++unit) {
                from = std::min(from, unit->wipeStart);
                until = std::max(until, unit->wipeEnd);
            }
            if (from == kLatest) {
                from = until = laid.sungFrom;
            }
            LaidLine& line = out.line;
            line.size = style.readingSize * k * laid.scale;
            line.ascent = readingFont.ascent(line.size);
            line.descent = readingFont.descent(line.size);
            const std::vector<double> readingAdvances = readingFont.advances(text, line.size);
            const std::vector<double> readingInk = readingFont.inkLefts(text, line.size);
            addOnce(layout.fallsBack, readingFont.fallsBack(text));
            addOnce(layout.missing, readingFont.missing(text));
            line.width = sum(readingAdvances);
            line.x = (out.overLeft + out.overRight - line.width) / 2;
            // The morae: from each tag of the reading to the next; the first from the parent's.
            std::vector<Reading::Start> runs{{0, from}};
            for (const Reading::Start& start : reading.starts) {
                if (start.at > 0 && start.at < reading.text.size()) {
                    runs.push_back(start);
                }
            }
            const std::vector<CodePoint> points = codePoints(reading.text);
            double x = line.x;
            std::int32_t done = from;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                const std::size_t stop = i + 1 < runs.size() ? runs[i + 1].at : reading.text.size();
                LaidText mora;
                mora.source = {runs[i].at, stop};
                mora.text =
                    shownText(std::string_view(reading.text).substr(runs[i].at, stop - runs[i].at));
                mora.x = x;
                mora.sweepX = x;
                bool firstOfMora = true;
                for (std::size_t c = 0; c < points.size() && c < readingAdvances.size(); ++c) {
                    if (points[c].at >= runs[i].at && points[c].at < stop) {
                        if (firstOfMora && c < readingInk.size()) {
                            mora.sweepX = x + readingInk[c];
                        }
                        firstOfMora = false;
                        mora.width += readingAdvances[c];
                    }
                }
                mora.wipeStart = std::max(done, runs[i].milliseconds);
                const std::int32_t end =
                    i + 1 < runs.size() ? runs[i + 1].milliseconds : std::max(until, from);
                mora.wipeEnd = std::max(mora.wipeStart, end);
                done = mora.wipeEnd;
                x += mora.width;
                line.pieces.push_back(std::move(mora));
            }
            laid.readings.push_back(std::move(out));
        }
        layout.rows.push_back(std::move(laid));
    }

    // Places and times: rows alternate upper and lower, starting upper again after a break long
    // enough to clear the screen.
    std::vector<std::size_t> blockStarts;
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        if (i == 0 || layout.rows[i].sungFrom - layout.rows[i - 1].sungUntil > style.clearAfterMs) {
            blockStarts.push_back(i);
        }
    }
    std::size_t block = 0;
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        while (block + 1 < blockStarts.size() && blockStarts[block + 1] <= i) {
            ++block;
        }
        LaidRow& row = layout.rows[i];
        const std::size_t first = blockStarts[block];
        row.place = (i - first) % 2 == 0 ? VideoLine::upper : VideoLine::lower;
        std::int64_t appear = std::int64_t{row.sungFrom} - style.leadInMs;
        if (i >= first + 2) {
            appear = std::max<std::int64_t>(appear, layout.rows[i - 2].sungUntil);
        }
        row.appear = clampTime(std::min<std::int64_t>(appear, row.sungFrom));
    }
    block = 0;
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        while (block + 1 < blockStarts.size() && blockStarts[block + 1] <= i) {
            ++block;
        }
        const std::size_t end =
            block + 1 < blockStarts.size() ? blockStarts[block + 1] : layout.rows.size();
        LaidRow& row = layout.rows[i];
        if (i + 2 < end) {
            row.disappear = layout.rows[i + 2].appear;
        } else {
            std::int64_t clear = std::int64_t{layout.rows[end - 1].sungUntil} + style.lingerMs;
            if (end < layout.rows.size()) {
                clear = std::min<std::int64_t>(clear, layout.rows[end].appear);
            }
            row.disappear = clampTime(clear);
        }
        row.disappear = std::max(row.disappear, row.sungUntil);
        row.disappear = std::max(row.disappear, row.appear);
    }

    // Lines to their places: the upper row left-aligned, grown upwards when broken; the lower
    // one right-aligned, grown downwards as far as the frame lets it.
    const double readingHeight = style.readingSize * k;
    for (LaidRow& row : layout.rows) {
        const double step = (size + readingHeight + style.readingGap * k) * row.scale;
        const std::size_t count = row.lines.size();
        std::vector<double> baselines(count);
        for (std::size_t l = 0; l < count; ++l) {
            if (row.place == VideoLine::upper) {
                baselines[l] = style.upperBaseline * k - static_cast<double>(count - 1 - l) * step;
            } else {
                baselines[l] = style.lowerBaseline * k + static_cast<double>(l) * step;
            }
        }
        if (row.place == VideoLine::lower && count > 1) {
            const double over = baselines.back() + row.lines.back().descent - settings.frame.height;
            if (over > 0) {
                for (double& baseline : baselines) {
                    baseline -= over;
                }
            }
        }
        std::vector<double> shift(count, 0);
        for (std::size_t l = 0; l < count; ++l) {
            LaidLine& line = row.lines[l];
            line.baseline = baselines[l];
            const double left =
                row.place == VideoLine::upper ? margin : settings.frame.width - margin - line.width;
            shift[l] = left - line.x;
            line.x += shift[l];
            for (LaidText& piece : line.pieces) {
                piece.x += shift[l];
                piece.sweepX += shift[l];
            }
        }
        for (LaidUnit& unit : row.units) {
            unit.x += shift[unit.line];
        }
        for (LaidReading& reading : row.readings) {
            const LaidLine& over = row.lines[reading.overLine];
            const double dx = shift[reading.overLine];
            reading.overLeft += dx;
            reading.overRight += dx;
            reading.line.x += dx;
            for (LaidText& mora : reading.line.pieces) {
                mora.x += dx;
                mora.sweepX += dx;
            }
            reading.line.baseline =
                over.baseline - over.ascent - style.readingGap * k - reading.line.descent;
        }
    }

    // The title card, before the first row shows, when the song starts later than a lead-in.
    std::string title = song.title.empty() ? settings.fallbackTitle : song.title;
    const std::int32_t firstAppear =
        layout.rows.empty() ? style.titleMs : layout.rows.front().appear;
    const bool roomForTitle = layout.rows.empty() || layout.rows.front().sungFrom > style.leadInMs;
    if (!title.empty() && roomForTitle && style.titleMs > 0 && firstAppear > 0) {
        TitleCard card;
        card.appear = 0;
        card.disappear = std::min(style.titleMs, firstAppear);
        std::vector<std::pair<std::string, double>> texts{{shownText(title), style.titleSize * k}};
        if (!song.title.empty() && !song.artist.empty()) {
            texts.emplace_back(shownText(song.artist), style.titleSize * k * 2 / 3);
        }
        double y = settings.frame.height / 2.0;
        for (auto& [text, textSize] : texts) {
            LaidLine line;
            double width = sum(rowFont.advances(text, textSize));
            addOnce(layout.fallsBack, rowFont.fallsBack(text));
            addOnce(layout.missing, rowFont.missing(text));
            line.size = textSize;
            if (width > room) {
                line.size = textSize * room / width;
                width = room;
            }
            line.ascent = rowFont.ascent(line.size);
            line.descent = rowFont.descent(line.size);
            line.width = width;
            line.x = (settings.frame.width - width) / 2;
            line.baseline = y + line.ascent - line.size / 2;
            y += line.size * 1.25;
            line.pieces.push_back({text, line.x, width, line.x, 0, 0, {}});
            card.lines.push_back(std::move(line));
        }
        // The title sits over the middle of the frame, the artist below it.
        layout.title = std::move(card);
    }
    return layout;
}

} // namespace permina::core
