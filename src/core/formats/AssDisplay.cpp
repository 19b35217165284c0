#include "AssDisplay.h"

#include "Writing.h"

#include <algorithm>
#include <cmath>

namespace permina::core::formats {

namespace {

// A position or size to a hundredth of a pixel, as the renderer reads them.
void appendDecimal(std::string& out, double value) {
    const long long hundredths = std::llround(value * 100);
    if (hundredths < 0) {
        out.push_back('-');
    }
    const long long whole = std::llabs(hundredths);
    out.append(std::to_string(whole / 100));
    if (whole % 100 != 0) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + whole % 100 / 10));
        if (whole % 10 != 0) {
            out.push_back(static_cast<char>('0' + whole % 10));
        }
    }
}

// Centiseconds, as the event clock counts them.
std::int64_t eventCentiseconds(std::int64_t ms) {
    return std::max<std::int64_t>(ms, 0) / 10;
}
std::int64_t nearestCentisecond(std::int64_t ms) {
    return (std::max<std::int64_t>(ms, 0) + 5) / 10;
}

// Text the layout made to be shown (no braces, no control bytes): a backslash before "n", "N"
// or "h", or at the end, keeps a word joiner after it so that it stays a backslash.
void appendText(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\\' && (i + 1 == text.size() || std::string_view("nNh").find(text[i + 1]) !=
                                                            std::string_view::npos)) {
            out.append(kWordJoiner);
        }
    }
}

void appendStyle(std::string& out, std::string_view name, const VideoStyle& style, double size,
                 const VideoColour& primary, const VideoColour& secondary, double k) {
    out.append("Style: ");
    out.append(name);
    out.push_back(',');
    out.append(oneLine(style.font));
    out.push_back(',');
    appendDecimal(out, size);
    out.push_back(',');
    out.append(assColour(primary));
    out.push_back(',');
    out.append(assColour(secondary));
    out.push_back(',');
    out.append(assColour(style.beforeEdge));
    out.push_back(',');
    out.append(assColour(style.shadowColour));
    out.append(style.bold ? ",-1" : ",0");
    out.append(",0,0,0,100,100,0,0,1,");
    appendDecimal(out, style.edge * k);
    out.push_back(',');
    appendDecimal(out, style.shadow * k);
    out.append(",1,0,0,0,1\n");
}

// How a piece's edge (its colour and width) and shadow turn from how they are before the wipe to
// how they are after it, over the wipe's time: the override tags of each look. The fill sweeps
// ("\\kf"); no edge or shadow does in ASS. Empty when the looks are one.
struct EdgeTurn {
    std::string before;
    std::string after;
};

EdgeTurn edgeTurn(const VideoStyle& style, double k) {
    EdgeTurn turn;
    if (style.afterEdge != style.beforeEdge) {
        // Colours as override tags take the "&H…&" form, without the alpha.
        turn.before += "\\3c&H" + assColour(style.beforeEdge).substr(4) + "&";
        turn.after += "\\3c&H" + assColour(style.afterEdge).substr(4) + "&";
    }
    const auto width = [&](std::string_view tag, double before, std::optional<double> after) {
        if (after && *after != before) {
            turn.before += tag;
            appendDecimal(turn.before, before * k);
            turn.after += tag;
            appendDecimal(turn.after, *after * k);
        }
    };
    width("\\bord", style.edge, style.afterEdgeWidth);
    width("\\shad", style.shadow, style.afterShadow);
    return turn;
}

// One line of the layout as an event: placed by its left and its box's bottom, wiped a piece at a
// time (`wiped`) from a delay as long as it shows before its first piece.
void appendLine(std::string& out, std::string_view styleName, double styleSize,
                const LaidLine& line, std::int32_t appear, std::int32_t disappear, bool wiped,
                std::string_view extra, const EdgeTurn& edge = {}) {
    if (line.pieces.empty()) {
        return;
    }
    out.append("Dialogue: 0,");
    appendClock(out, appear, 1, '.', 2);
    out.push_back(',');
    appendClock(out, disappear, 1, '.', 2);
    out.push_back(',');
    out.append(styleName);
    out.append(",,0,0,0,,{\\an1\\pos(");
    appendDecimal(out, line.x);
    out.push_back(',');
    appendDecimal(out, line.baseline + line.descent);
    out.push_back(')');
    if (std::abs(line.size - styleSize) >= 0.005) {
        out.append("\\fs");
        appendDecimal(out, line.size);
    }
    out.append(extra);
    out.push_back('}');
    const std::int64_t start = eventCentiseconds(appear);
    std::int64_t done = 0; // centiseconds after the event's start that the wipe has reached
    for (const LaidText& piece : line.pieces) {
        if (!wiped) {
            appendText(out, piece.text);
            continue;
        }
        const std::int64_t from = std::max(nearestCentisecond(piece.wipeStart) - start, done);
        const std::int64_t until = std::max(nearestCentisecond(piece.wipeEnd) - start, from);
        if (piece.pause()) {
            continue; // the delay before the next piece covers it
        }
        if (from > done) {
            out.append("{\\k");
            appendNumber(out, from - done, 1);
            out.push_back('}');
        }
        out.append("{\\kf");
        appendNumber(out, until - from, 1);
        if (!edge.after.empty()) {
            // Each piece's own edge: set back first, from the turn of the piece before.
            out.append(edge.before);
            out.append("\\t(");
            appendNumber(out, from * 10, 1);
            out.push_back(',');
            appendNumber(out, until * 10, 1);
            out.push_back(',');
            out.append(edge.after);
            out.push_back(')');
        }
        out.push_back('}');
        appendText(out, piece.text);
        done = until;
    }
    out.push_back('\n');
}

} // namespace

std::string assColour(const VideoColour& colour) {
    std::string out = "&H";
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    for (const std::uint8_t part :
         {static_cast<std::uint8_t>(255 - colour.alpha), colour.blue, colour.green, colour.red}) {
        out.push_back(kDigits[part >> 4]);
        out.push_back(kDigits[part & 15]);
    }
    return out;
}

namespace {

void writeScript(const VideoLayout& layout, const VideoStyle& style, std::string_view title,
                 std::string_view program, std::string& out, ExportOutput* output) {
    const double k = layout.frame.height / 1080.0;
    out.append("[Script Info]\n");
    if (!program.empty()) {
        out.append("; ");
        out.append(oneLine(program));
        out.push_back('\n');
    }
    if (!title.empty()) {
        out.append("Title: ");
        out.append(oneLine(title));
        out.push_back('\n');
    }
    // No wrapping of its own: the layout breaks the rows. Kerning as the layout measured it.
    out.append("ScriptType: v4.00+\nWrapStyle: 2\nScaledBorderAndShadow: yes\nKerning: yes\n"
               "YCbCr Matrix: None\nPlayResX: ");
    appendNumber(out, layout.frame.width, 1);
    out.append("\nPlayResY: ");
    appendNumber(out, layout.frame.height, 1);
    out.append("\n\n[V4+ Styles]\n"
               "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
               "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
               "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n");
    // Karaoke fills with the secondary colour before its time and the primary after it.
    const double rowSize = style.size * k;
    const double readingSize = style.readingSize * k;
    const double titleSize = style.titleSize * k;
    appendStyle(out, "Row", style, rowSize, style.afterFill, style.beforeFill, k);
    appendStyle(out, "Reading", style, readingSize, style.afterFill, style.beforeFill, k);
    appendStyle(out, "Title", style, titleSize, style.beforeFill, style.beforeFill, k);
    out.append("\n[Events]\n"
               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    if (layout.title) {
        for (const LaidLine& line : layout.title->lines) {
            appendLine(out, "Title", titleSize, line, layout.title->appear, layout.title->disappear,
                       false, "\\fad(300,300)");
        }
    }
    const EdgeTurn edge = edgeTurn(style, k);
    for (const LaidRow& row : layout.rows) {
        for (const LaidLine& line : row.lines) {
            appendLine(out, "Row", rowSize, line, row.appear, row.disappear, true, {}, edge);
        }
        for (const LaidReading& reading : row.readings) {
            appendLine(out, "Reading", readingSize, reading.line, row.appear, row.disappear, true,
                       {}, edge);
        }
        if (output != nullptr) {
            output->rowDone();
        }
    }
}

} // namespace

void writeDisplayAss(const VideoLayout& layout, const VideoStyle& style, std::string_view title,
                     std::string_view program, std::string& out) {
    writeScript(layout, style, title, program, out, nullptr);
}

void AssDisplayWriter::write(ExportRows& rows, const SongInfo& song, std::string_view program,
                             ExportOutput& output) const {
    const VideoSettings defaults;
    const VideoSettings& settings = song.video != nullptr ? *song.video : defaults;
    const std::vector<VideoRow> timed = videoRows(rows);
    const VideoLayout layout = layOutVideo(timed, song, settings);
    writeScript(layout, settings.style, song.title, program, output.text, &output);
}

} // namespace permina::core::formats
