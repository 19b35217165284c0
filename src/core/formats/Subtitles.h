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

// SubRip and WebVTT cues read into rows: a cue is a row tagged at its start with an end tag at its
// end, its lines joined by a space; WebVTT's times inside a cue become unit tags. Markup the
// formats use for styling is left out.
class SubtitleReader final : public LyricReader {
public:
    explicit constexpr SubtitleReader(bool vtt) : vtt_(vtt) {}
    std::string read(std::string_view bytes, ReadReport& report) const override;
    bool recognises(std::string_view bytes) const override;

private:
    bool vtt_;
};

} // namespace permina::core::formats
