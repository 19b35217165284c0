#pragma once

#include "core/formats/LyricFormat.h"

namespace permina::core::formats {

// ASS subtitles: a Dialogue a row, its units as karaoke "{\k}" durations.
class AssWriter final : public LyricWriter {
public:
    void write(ExportRows& rows, const SongInfo& song, std::string_view program,
               ExportOutput& out) const override;
};

// ASS events read into rows: a Dialogue is a row tagged at its start and its end; the karaoke
// durations "\\k", "\\kf", "\\K" and "\\ko" become unit tags, and the karaoke templater's
// readings ("漢|かん", "#|ん" carrying on the reading before) ruby lines. Other override blocks are
// left out and counted.
class AssReader final : public LyricReader {
public:
    std::string read(std::string_view bytes, ReadReport& report) const override;
    bool recognises(std::string_view bytes) const override;
};

} // namespace permina::core::formats
