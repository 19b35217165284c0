// The readers against programs that read the same files on their own: ffprobe takes the cues of
// SubRip, WebVTT and ASS files at the times the rows get, xmllint counts the lines of a TTML file
// that become rows, and the lyric reader of the streaming-lyrics community (AMLL's, pinned in
// tests/readers) reads every line and word of one at the times of the rows and their units.
// Skipped where the program is not installed.
#include "core/Export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::lyricFormat;

bool installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    pclose(pipe);
    return out;
}

std::filesystem::path written(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// "start end" in milliseconds, a cue a line.
std::string cuesOfRows(const std::string& sheet) {
    std::string cues;
    std::istringstream rows(sheet);
    permina::core::TimedRow timed;
    for (std::string row; std::getline(rows, row);) {
        if (!row.empty() && row.back() == '\r') {
            row.pop_back();
        }
        if (permina::core::readTimedRow(row, timed)) {
            cues +=
                std::to_string(timed.start) + " " + std::to_string(timed.end.value_or(-1)) + "\n";
        }
    }
    return cues;
}

// The same from ffprobe's packets: each a start and a duration in seconds.
std::string cuesOfFfprobe(const std::filesystem::path& file) {
    std::string cues;
    std::istringstream lines(output("ffprobe -v error -show_entries packet=pts_time,duration_time "
                                    "-of csv=p=0 '" +
                                    file.string() + "'"));
    for (std::string line; std::getline(lines, line);) {
        // "start,duration", each in seconds with a fraction; other lines are no packet.
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || comma + 1 >= line.size()) {
            continue;
        }
        char* end = nullptr;
        const double start = std::strtod(line.c_str(), &end);
        const bool startRead = end == line.c_str() + comma;
        const double duration = std::strtod(line.c_str() + comma + 1, &end);
        if (startRead && end != line.c_str() + comma + 1) {
            const auto ms = [](double seconds) { return std::llround(seconds * 1000); };
            cues +=
                std::to_string(ms(start)) + " " + std::to_string(ms(start) + ms(duration)) + "\n";
        }
    }
    return cues;
}

// Rows with units, a pause, text WebVTT escapes and an hour.
const std::vector<std::string> kUnitRows = {
    "[00:01:00]あ[00:01:50]な[00:02:00]た[00:02:50]",
    "[00:03:00]A [00:03:50]& [00:04:00][00:04:20]<B>[00:05:00]！",
    "[61:02:00]ま[61:02:50]た",
};

TEST(OutsideReaders, ffprobeTakesTheCuesAtTheTimesTheRowsGet) {
    if (!installed("ffprobe")) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    const std::string assHead =
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\n"
        "Style: Default,Arial,20\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    const struct {
        const char* name;
        ExportFormat format;
        std::string file;
    } cases[] = {
        {"cues out of order, overlapping, of two lines, CR LF, hours", ExportFormat::srt,
         "1\r\n00:00:05,000 --> 00:00:09,000\r\nb\r\n\r\n2\r\n00:00:01,000 --> 00:00:06,250\r\n"
         "line one\r\nline two\r\n\r\n3\r\n01:02:03,456 --> 01:02:04,000\r\nhour\r\n"},
        {"a header, a note, identifiers, settings, inline times", ExportFormat::webVtt,
         "WEBVTT - x\n\nNOTE a note\n\nid1\n00:01.000 --> 00:02.000 align:start\nA &amp; B\n\n"
         "00:00:03.500 --> 00:00:04.250\n<v S>a<00:00:03.750>b</v>\n"},
        {"the export, its units as times inside the cues", ExportFormat::webVtt,
         permina::core::exportLyrics(ExportFormat::webVtt, kUnitRows, {}, {})},
        {"events with karaoke, out of order, hours", ExportFormat::ass,
         assHead + "Dialogue: 0,0:00:03.00,0:00:04.50,Default,,0,0,0,,{\\k50}あ{\\k100}い\n"
                   "Dialogue: 0,0:00:01.20,0:00:02.00,Default,,0,0,0,,{\\an8}top\n"
                   "Dialogue: 0,1:02:03.45,1:02:05.00,Default,,0,0,0,,late\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name =
            std::string("outside.") + std::string(lyricFormat(c.format).extension);
        const std::filesystem::path file = written(name, c.file);
        const std::string ours = cuesOfRows(lyricFormat(c.format).reader->read(c.file));
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(cuesOfFfprobe(file), ours);
    }
}

// ffmpeg shows a WebVTT export's cues with the rows' text: the times inside a cue are no text.
TEST(OutsideReaders, ffmpegShowsTheTextOfTheRowsWithoutTheUnitTimesOfAWebVttExport) {
    if (!installed("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::filesystem::path file = written(
        "outside-units.vtt", permina::core::exportLyrics(ExportFormat::webVtt, kUnitRows, {}, {}));
    ASSERT_NE(permina::core::exportLyrics(ExportFormat::webVtt, kUnitRows, {}, {}).find("<00:"),
              std::string::npos);
    // ffmpeg's SubRip output: a number, the times, the text and a blank line a cue.
    std::istringstream srt(output("ffmpeg -nostdin -v error -i '" + file.string() + "' -f srt -"));
    std::string shown;
    int line = 0;
    for (std::string text; std::getline(srt, text); ++line) {
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.empty()) {
            line = -1;
        } else if (line == 2) {
            shown += text + "\n";
        }
    }
    EXPECT_EQ(shown, "あなた\nA & <B>！\nまた\n");
}

TEST(OutsideReaders, xmllintFindsTheLinesOfATtmlFileThatBecomeRows) {
    if (!installed("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    // The program's own export, and a file written by hand with the forms lyric files use.
    const std::vector<std::string> sheet = {"[00:01:00]あ[00:01:50]い[00:02:00]", "[00:03:00]line",
                                            "[123:04:56]late"};
    const std::string files[] = {
        permina::core::exportLyrics(ExportFormat::ttml, sheet, {}, {}),
        "<?xml version=\"1.0\"?>\n<!-- by hand -->\n<tt xmlns=\"http://www.w3.org/ns/ttml\" "
        "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\"><body><div>\n"
        "<p begin=\"1.5s\" end=\"00:00:02.000\">a &amp; <span begin=\"1.75s\">b</span>"
        "<span ttm:role=\"x-bg\" begin=\"1.8\" end=\"2\">c</span></p>\n"
        "<p begin=\"00:01:00.000\" dur=\"2s\"><![CDATA[x < y]]></p>\n</div></body></tt>\n",
    };
    for (const std::string& bytes : files) {
        const std::filesystem::path file = written("outside.ttml", bytes);
        ASSERT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0);
        // Each <p> a row, and each background span one more; their begins as the rows start.
        const std::string begins =
            output("xmllint --xpath '//*[local-name()=\"p\"]/@begin | "
                   "//*[local-name()=\"span\"][@*[local-name()=\"role\"]=\"x-bg\"]/@begin' '" +
                   file.string() + "'");
        const std::string rows = lyricFormat(ExportFormat::ttml).reader->read(bytes);
        std::size_t count = 0;
        for (std::size_t at = begins.find("begin="); at != std::string::npos;
             at = begins.find("begin=", at + 1)) {
            ++count;
        }
        EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), static_cast<long>(count)) << begins;
    }
}

// The rows' lines as tests/readers/ttml_lines.mjs prints the reader's: start and end, then each
// word as start-end:text, a piece of a row a word. Parentheses are left out: the reader takes
// them off a background line, the rows put them around one.
std::string linesOfRows(const std::string& sheet) {
    std::string lines;
    std::istringstream rows(sheet);
    permina::core::TimedRow timed;
    for (std::string row; std::getline(rows, row);) {
        row.erase(std::remove_if(row.begin(), row.end(),
                                 [](char c) { return c == '\r' || c == '(' || c == ')'; }),
                  row.end());
        if (!permina::core::readTimedRow(row, timed)) {
            continue;
        }
        const std::int64_t end = timed.end.value_or(timed.start);
        lines += std::to_string(timed.start) + " " + std::to_string(end);
        for (std::size_t i = 0; i < timed.pieces.size(); ++i) {
            if (timed.pieces[i].text.empty()) {
                continue; // a pause
            }
            const std::int64_t stop = i + 1 < timed.pieces.size() ? timed.pieces[i + 1].start : end;
            lines += " " + std::to_string(timed.pieces[i].start) + "-" + std::to_string(stop) +
                     ":" + timed.pieceText(i);
        }
        lines += "\n";
    }
    return lines;
}

TEST(OutsideReaders, theLyricReaderReadsEveryLineAndWordOfATtmlFileAtTheTimesOfTheRows) {
    const std::string readers = PERMINA_TEST_READERS;
    if (!installed("node") ||
        !std::filesystem::exists(readers + "/node_modules/@applemusic-like-lyrics/ttml")) {
        GTEST_SKIP() << "the lyric reader is not installed (script/setup installs it)";
    }
    // Lyric TTML as the community writes it: keys, agents, word spans with spaces between them,
    // a pause, background vocals, times in several forms, a line timed alone.
    const std::string file =
        "<tt xmlns=\"http://www.w3.org/ns/ttml\" "
        "xmlns:itunes=\"http://music.apple.com/lyric-ttml-internal\" "
        "xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" itunes:timing=\"Word\"><head><metadata>"
        "<ttm:agent type=\"person\" xml:id=\"v1\"/></metadata></head><body><div>\n"
        "<p begin=\"00:01.000\" end=\"00:03.500\" itunes:key=\"L1\" ttm:agent=\"v1\">"
        "<span begin=\"00:01.000\" end=\"00:01.500\">Hello</span> "
        "<span begin=\"00:02.000\" end=\"00:03.500\">world</span><span ttm:role=\"x-bg\">"
        "<span begin=\"00:02.100\" end=\"00:02.500\">(oh</span> "
        "<span begin=\"00:02.500\" end=\"00:03.000\">yeah)</span></span></p>\n"
        "<p begin=\"4.25\" end=\"5\" itunes:key=\"L2\" ttm:agent=\"v1\"><span begin=\"4.25\" "
        "end=\"4.5\">あ</span><span begin=\"4.5\" end=\"00:00:05.000\">い</span></p>\n"
        "<p begin=\"00:00:06.000\" end=\"00:00:08.000\" itunes:key=\"L3\" ttm:agent=\"v1\">"
        "line &amp; more</p>\n"
        "<p begin=\"2:03:04.560\" end=\"2:03:09.560\" itunes:key=\"L4\" ttm:agent=\"v1\">"
        "<span begin=\"2:03:04.560\" end=\"2:03:09.560\">late</span></p>\n"
        "</div></body></tt>\n";
    const std::filesystem::path path = written("lyric-reader.ttml", file);
    const std::string read =
        output("node '" + readers + "/ttml_lines.mjs' '" + path.string() + "'");
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(linesOfRows(lyricFormat(ExportFormat::ttml).reader->read(file)), read);
}

} // namespace
