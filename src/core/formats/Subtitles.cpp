#include "Subtitles.h"

#include "Writing.h"

namespace permina::core::formats {

namespace {

// Cue text as subtitle readers show it. Most of them pass it through an ASS renderer, which acts
// on "{\\...}" blocks and on "\\N", "\\n" and "\\h"; SRT readers also act on HTML tags such as
// "<i>". A word joiner (U+2060, drawn as nothing) after the "{", the backslash or the "<" keeps
// them text (and a joiner already after one of them gets another, which the reader takes away).
// WebVTT escapes "<" and "&" besides.
void appendCueText(std::string& out, std::string_view lyrics, bool vtt) {
    std::string text;
    appendShownText(text, lyrics);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (vtt && (c == '<' || c == '>' || c == '&')) {
            appendEscapedText(out, text.substr(i, 1), false);
            continue;
        }
        out.push_back(c);
        const bool tagFollows = c == '<' && (next == '/' || (next >= 'A' && next <= 'Z') ||
                                             (next >= 'a' && next <= 'z'));
        // A joiner already there gets one more, as the reader takes one away.
        const bool joinerFollows = (c == '{' || c == '\\' || c == '<') &&
                                   std::string_view(text).substr(i + 1).starts_with(kWordJoiner);
        if ((c == '{' && next == '\\') ||
            (c == '\\' && (next == 'n' || next == 'N' || next == 'h')) || tagFollows ||
            joinerFollows) {
            out.append(kWordJoiner);
        }
    }
}

void writeCues(ExportOutput& output, ExportRows& rows, bool vtt) {
    std::string& out = output.text;
    if (vtt) {
        out.append("WEBVTT\n\n");
    }
    std::int64_t number = 0;
    forEachTimedRow(rows, [&](const TimedRow& row, std::optional<std::int64_t> nextStart) {
        if (isBlank(row)) {
            return;
        }
        if (!vtt) {
            appendNumber(out, ++number, 1);
            out.push_back('\n');
        }
        const char separator = vtt ? '.' : ',';
        appendClock(out, row.start, 2, separator, 3);
        out.append(" --> ");
        appendClock(out, cueEnd(row, nextStart), 2, separator, 3);
        out.push_back('\n');
        std::string text;
        appendPlainText(text, row);
        appendCueText(out, text, vtt);
        out.append("\n\n");
        output.rowDone();
    });
}

} // namespace

void SrtWriter::write(ExportRows& rows, const SongInfo& /*song*/, std::string_view /*program*/,
                      ExportOutput& out) const {
    writeCues(out, rows, false);
}

void WebVttWriter::write(ExportRows& rows, const SongInfo& /*song*/, std::string_view /*program*/,
                         ExportOutput& out) const {
    writeCues(out, rows, true);
}

} // namespace permina::core::formats
