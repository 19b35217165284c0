#pragma once

#include "core/formats/LyricFormat.h"

namespace permina::core::formats {

// ASS subtitles: a Dialogue a row, its units as karaoke "{\k}" durations.
class AssWriter final : public LyricWriter {
public:
    void write(ExportRows& rows, const SongInfo& song, std::string_view program,
               ExportOutput& out) const override;
};

} // namespace permina::core::formats
