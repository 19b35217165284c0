/*
 * Ties each export format to its one shared writer, and its reader if it has one. Callers find an
 * entry by enum value or by name, or walk the span, then work through the entry's pointers. The
 * base writer's refusal to write ranges of rows is here too.
 */
#include "Ass.h"
#include "AssDisplay.h"
#include "Lrc.h"
#include "LyricFormat.h"
#include "Subtitles.h"
#include "Ttml.h"

#include <stdexcept>

namespace permina::core {

namespace {

// Both LRC forms use one class, told apart by this flag.
const formats::LrcWriter kLrc(false);
const formats::LrcWriter kEnhancedLrc(true);
const formats::LrcReader kLrcReader;
const formats::AssWriter kAss;
const formats::AssReader kAssReader;
const formats::AssDisplayWriter kAssDisplay;
const formats::SrtWriter kSrt;
const formats::SubtitleReader kSrtReader(false);
const formats::SubtitleReader kWebVttReader(true);
const formats::WebVttWriter kWebVtt;
const formats::TtmlWriter kTtml;

// Constant, and made before any code runs: the table holds only addresses and texts.
const LyricFormat kFormats[] = {
    {ExportFormat::lrc, "lrc", "lrc", "LRC", &kLrc, &kLrcReader},
    {ExportFormat::enhancedLrc, "elrc", "lrc", "拡張 LRC・単語ごとの時刻", &kEnhancedLrc,
     &kLrcReader},
    {ExportFormat::ass, "ass", "ass", "ASS 字幕", &kAss, &kAssReader},
    {ExportFormat::srt, "srt", "srt", "SRT 字幕", &kSrt, &kSrtReader},
    {ExportFormat::webVtt, "vtt", "vtt", "WebVTT 字幕", &kWebVtt, &kWebVttReader},
    {ExportFormat::ttml, "ttml", "ttml", "TTML", &kTtml, nullptr},
    // Last, so that the save dialog's remembered choice of the others keeps its place.
    {ExportFormat::assKaraoke, "ass-karaoke", "ass", "ASS カラオケ字幕・配置とルビ付き",
     &kAssDisplay, nullptr},
};

} // namespace

// The header's extern declaration gives this const external linkage; without it the span would be
// private to this file.
const std::span<const LyricFormat> kExportFormats(kFormats);

// The reference points into the static table, so callers may keep it.
const LyricFormat& lyricFormat(ExportFormat format) {
    for (const LyricFormat& known : kExportFormats) {
        if (known.format == format) {
            return known;
        }
    }
    throw std::invalid_argument("no such format");
}

// Matches the whole name, case included: "elrc" finds the enhanced form, "LRC" gives null.
const LyricFormat* lyricFormatNamed(std::string_view name) {
    for (const LyricFormat& known : kExportFormats) {
        if (known.name == name) {
            return &known;
        }
    }
    return nullptr;
}

// Runs unless overridden, so a writer whose writesRowByRow() returns true must override it, as
// LrcWriter does.
void LyricWriter::writeRows(ExportRows& /*rows*/, std::size_t /*first*/, std::size_t /*last*/,
                            const SongInfo& /*song*/, std::string_view /*program*/,
                            std::string& /*out*/) const {
    throw std::invalid_argument("this format's rows are not written each on its own");
}

} // namespace permina::core
