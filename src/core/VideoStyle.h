#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace permina::core {

// A colour of the video: red, green, blue and how opaque it is (255: wholly).
struct VideoColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const VideoColour&) const = default;
};

// How the lyrics of a karaoke video look and move. Lengths are pixels of a frame 1080 pixels
// high (the layout scales them to the frame's height); font sizes are the renderer's, whose
// pixels are the font's whole height (its ascent and descent as its OS/2 table gives them), not
// its em. Times are milliseconds.
struct VideoStyle {
    std::string font = "Noto Sans CJK JP";
    bool bold = true;
    double size = 64;        // the rows
    double readingSize = 28; // the readings over them
    double titleSize = 80;   // the title card's title; its artist at two thirds of that

    // Before the wipe: white with a dark edge; after it, a blue with a white edge, as karaoke
    // videos show a line being sung.
    VideoColour beforeFill{255, 255, 255, 255};
    VideoColour beforeEdge{24, 24, 48, 255};
    VideoColour afterFill{40, 90, 230, 255};
    VideoColour afterEdge{255, 255, 255, 255};
    double edge = 4;   // width of the edge around the characters
    double shadow = 2; // how far the shadow falls down and right; 0: none
    VideoColour shadowColour{0, 0, 0, 128};
    // The edge's width and the shadow once wiped, when they differ from those before.
    std::optional<double> afterEdgeWidth;
    std::optional<double> afterShadow;

    std::int32_t leadInMs = 1500; // a row shows this long before its first tag
    // A row leaves when the row after next comes, or this long after it is sung when what
    // comes next starts more than `clearAfterMs` later: both lines clear over a break.
    std::int32_t clearAfterMs = 4000;
    std::int32_t lingerMs = 1000;
    std::int32_t titleMs = 5000; // the title card, when the first row leaves room for it

    double margin = 96;          // from the left and right edges of the frame
    double upperBaseline = 890;  // the upper row's baseline, from the top of the frame
    double lowerBaseline = 1005; // the lower row's
    double readingGap = -4;      // between a reading's bottom and its characters' top
    // A row wider than the frame (less the margins) is made smaller down to this share of its
    // size; a row that still does not fit is broken at a space or punctuation.
    double minScale = 0.75;

    bool operator==(const VideoStyle&) const = default;
};

// The style file: a line "key=value" each, "#" lines are remarks. The text a style is saved as.
std::string writeVideoStyle(const VideoStyle& style);

// What reading a style file found wrong on line `line` (from 1); the line is passed over, the
// rest of the file still applies.
struct VideoStyleProblem {
    std::size_t line = 0;
    std::string message; // UTF-8, for the user
    bool operator==(const VideoStyleProblem&) const = default;
};
struct VideoStyleRead {
    VideoStyle style; // the defaults where the file says nothing or says it wrongly
    std::vector<VideoStyleProblem> problems;
};
VideoStyleRead readVideoStyle(std::string_view text);

// The style a new user gets, and the name it goes by.
inline constexpr std::string_view kDefaultVideoStyleName = "標準";
// Whether `name` (UTF-8) may name a style: it becomes the name of its file, "<name>.style", in
// the styles folder, so it has no path separators, no control characters, does not begin with a
// dot and is at most 100 bytes. An empty name cannot.
bool videoStyleNameUsable(std::string_view name);
inline constexpr std::string_view kVideoStyleExtension = ".style";

} // namespace permina::core
