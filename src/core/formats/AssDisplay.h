#pragma once

#include "core/VideoLayout.h"
#include "core/formats/LyricFormat.h"

#include <string>
#include <string_view>

namespace permina::core::formats {

// The karaoke video's layout as an ASS script that a player (or the video's renderer) shows as
// the video does: PlayResX/Y of the frame, each line of a row an event of its own at its place
// ("\an1" and "\pos" of its left and its box's bottom), wiped by "\kf" a piece at a time from a
// "\k" as long as the row shows before it is sung; each reading an event of its own over its
// characters, wiped by its morae; the style's colours, edge and shadow; the title card. libass
// draws it where the layout says when it is told no hinting (ASS_HINTING_NONE) and the default
// family "Noto Sans CJK JP" (which the program's font metrics fall back to as well), with the
// frame's size as its own.
void writeDisplayAss(const VideoLayout& layout, const VideoStyle& style, std::string_view title,
                     std::string_view program, std::string& out);

// The same as a format of the registry ("ass-karaoke"): laid out with `song.video` when given,
// else with the default style on a 1920x1080 frame measured by estimatedFontMetrics() (core
// cannot open a font file: the program gives the real fonts).
class AssDisplayWriter final : public LyricWriter {
public:
    void write(ExportRows& rows, const SongInfo& song, std::string_view program,
               ExportOutput& out) const override;
};

// The ASS colour "&HAABBGGRR" of a colour (ASS counts alpha up from opaque).
std::string assColour(const VideoColour& colour);

} // namespace permina::core::formats
