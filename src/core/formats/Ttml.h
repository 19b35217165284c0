#pragma once

#include "core/formats/LyricFormat.h"

namespace permina::core::formats {

// TTML as lyric players take it: a "<p>" a row, a span a unit where rows have unit tags.
class TtmlWriter final : public LyricWriter {
public:
    void write(ExportRows& rows, const SongInfo& song, std::string_view program,
               ExportOutput& out) const override;
};

} // namespace permina::core::formats
