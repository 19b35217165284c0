#pragma once

#include "core/formats/LyricFormat.h"

namespace permina::core::formats {

// TTML as lyric players take it: a "<p>" a row, a span a unit where rows have unit tags.
class TtmlWriter final : public LyricWriter {
public:
    void write(ExportRows& rows, const SongInfo& song, std::string_view program,
               ExportOutput& out) const override;
};

// TTML lyrics read into rows: a "<p>" is a row tagged at its begin and its end, each timed
// "<span>" a unit; times to the millisecond in every clock and offset form, and "dur". Times are
// from the song's start on every element, as lyric files write them. "tts:ruby" containers become
// ruby lines; a background span (ttm:role "x-bg") a row of its own after its line, its text in
// parentheses; translations and romanisations are left out.
class TtmlReader final : public LyricReader {
public:
    std::string read(std::string_view bytes, ReadReport& report) const override;
    bool recognises(std::string_view bytes) const override;
};

} // namespace permina::core::formats
