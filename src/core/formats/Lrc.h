#pragma once

#include "core/formats/LyricFormat.h"

namespace permina::core::formats {

// LRC: "[mm:ss.xx]text" a timed row, after the song's fields. The enhanced form writes a row's
// unit tags as "<mm:ss.xx>" before each unit and at each end.
class LrcWriter final : public LyricWriter {
public:
    explicit constexpr LrcWriter(bool enhanced) : enhanced_(enhanced) {}
    void write(ExportRows& rows, const SongInfo& song, std::string_view program,
               ExportOutput& out) const override;
    bool writesRowByRow() const override { return true; }
    void writeRows(ExportRows& rows, std::size_t first, std::size_t last, const SongInfo& song,
                   std::string_view program, std::string& out) const override;

private:
    bool enhanced_;
};

// LRC, plain or enhanced: each timed line a row, once for each of its leading tags ("[mm:ss]",
// "[mm:ss.xx]", "[mm:ss.xxx]"), in time order; word times "<mm:ss.xx>" become tags inside the
// row. Fields ("[ti:...]", "[offset:+500]") and other lines are kept as untimed rows.
class LrcReader final : public LyricReader {
public:
    std::string read(std::string_view bytes, ReadReport& report) const override;
    bool recognises(std::string_view bytes) const override;
};

} // namespace permina::core::formats
