#pragma once

#include "core/formats/LyricFormat.h"

namespace permina::core::formats {

// SubRip and WebVTT: a numbered (SRT) or plain (WebVTT) cue a row.
class SrtWriter final : public LyricWriter {
public:
    void write(ExportRows& rows, const SongInfo& song, std::string_view program,
               ExportOutput& out) const override;
};

class WebVttWriter final : public LyricWriter {
public:
    void write(ExportRows& rows, const SongInfo& song, std::string_view program,
               ExportOutput& out) const override;
};

} // namespace permina::core::formats
