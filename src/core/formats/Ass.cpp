#include "Ass.h"

#include "Writing.h"

#include <algorithm>

namespace permina::core::formats {

namespace {

// Text as an ASS event shows it. "{" opens an override block that no escape closes in every
// reader (the original renderer and Aegisub take "\\{" for one too): braces go as their
// full-width forms, which every reader shows as text. A backslash before "n", "N" or "h" would
// make a line break or a hard space, and one at the end of a piece would touch the "{" of the
// override block after it: there a word joiner (U+2060, drawn as nothing) after the backslash
// keeps it a backslash on its own (and before a joiner, which the reader would take for one of
// those). Control bytes are left out.
void appendAssText(std::string& out, std::string_view lyrics) {
    std::string text;
    appendShownText(text, lyrics);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            out.append("\xEF\xBD\x9B"); // U+FF5B
        } else if (c == '}') {
            out.append("\xEF\xBD\x9D"); // U+FF5D
        } else if (c == '\\') {
            out.push_back(c);
            // A joiner already there gets one more, as the reader takes one away.
            const std::string_view rest = std::string_view(text).substr(i + 1);
            if (rest.empty() ||
                std::string_view("nNh").find(rest.front()) != std::string_view::npos ||
                rest.starts_with(kWordJoiner)) {
                out.append(kWordJoiner);
            }
        } else {
            out.push_back(c);
        }
    }
}

// A time in the centiseconds ASS writes, cut as the event's clock cuts it. Each unit's duration is
// the difference of two such times, so that rounding errors do not add up along a row.
std::int64_t centiseconds(std::int64_t ms) {
    return std::max<std::int64_t>(ms, 0) / 10;
}

} // namespace

void AssWriter::write(ExportRows& rows, const SongInfo& song, std::string_view program,
                      ExportOutput& output) const {
    std::string& out = output.text;
    out.append("[Script Info]\n");
    if (!program.empty()) {
        out.append("; ");
        out.append(oneLine(program));
        out.push_back('\n');
    }
    if (!song.title.empty()) {
        out.append("Title: ");
        out.append(oneLine(song.title));
        out.push_back('\n');
    }
    out.append("ScriptType: v4.00+\n"
               "WrapStyle: 0\n"
               "ScaledBorderAndShadow: yes\n"
               "PlayResX: 1920\n"
               "PlayResY: 1080\n"
               "\n"
               "[V4+ Styles]\n"
               "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
               "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
               "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
               // Sung text turns from the second colour (white) to the first (yellow).
               "Style: Default,Noto Sans CJK JP,72,&H0000FFFF,&H00FFFFFF,&H00000000,&H80000000,"
               "0,0,0,0,100,100,0,0,1,3,0,2,60,60,60,1\n"
               "\n"
               "[Events]\n"
               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    forEachTimedRow(rows, [&](const TimedRow& row, std::optional<std::int64_t> nextStart) {
        if (isBlank(row)) {
            return;
        }
        const std::int64_t end = cueEnd(row, nextStart);
        out.append("Dialogue: 0,");
        appendClock(out, row.start, 1, '.', 2);
        out.push_back(',');
        appendClock(out, end, 1, '.', 2);
        out.append(",Default,,0,0,0,,");
        if (row.hasUnitTags) {
            for (std::size_t i = 0; i < row.pieces.size(); ++i) {
                const TimedPiece& piece = row.pieces[i];
                out.append("{\\k");
                appendNumber(out,
                             std::max<std::int64_t>(0, centiseconds(pieceEnd(row, i, end)) -
                                                           centiseconds(piece.start)),
                             1);
                out.push_back('}');
                appendAssText(out, row.pieceText(i));
            }
        } else {
            for (const TimedPiece& piece : row.pieces) {
                appendAssText(out, piece.text);
            }
            appendAssText(out, row.tail);
        }
        out.push_back('\n');
        output.rowDone();
    });
}

} // namespace permina::core::formats
