#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace permina::core {

// The code points of UTF-8 text, each with the byte it begins at; a byte that begins no valid
// character counts as U+FFFD of its own.
struct CodePoint {
    char32_t value = 0;
    std::size_t at = 0;
};
std::vector<CodePoint> codePoints(std::string_view text);

// How a font measures text, as the renderer of the video draws it. Sizes are the renderer's: a
// font of size S is drawn so that its ascent plus descent (from its OS/2 table's winAscent and
// winDescent where it has them) are S pixels, so its em is smaller than S (44.2 pixels at 64 for
// Noto Sans CJK JP Bold). Never assume the em from the size: ask the font.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;

    // The advance of each character (code point) of `text` (UTF-8) at `size`, in order: where
    // the pen moves on from it, kerning with the character after it included. A character the
    // font has no glyph for is measured in the font it falls back to; one of several characters
    // drawn as one glyph carries the advance of all of them on its first.
    virtual std::vector<double> advances(std::string_view text, double size) const = 0;
    // How far the font's line reaches above and below the baseline at `size`: the renderer's
    // ascent and descent, which add up to `size` for a font with no fallback in the line.
    // Where the ink of each character begins, to the right of the left of its box (its left
    // side bearing), at `size`: the renderer's wipe of a piece starts at its first character's.
    virtual std::vector<double> inkLefts(std::string_view text, double size) const {
        (void)size;
        return std::vector<double>(codePoints(text).size(), 0.0);
    }
    virtual double ascent(double size) const = 0;
    virtual double descent(double size) const = 0;

    // The characters of `text` the font has no glyph for, each once, in the order first met:
    // drawn in a fallback font (`fallsBack`) or not at all.
    virtual std::vector<char32_t> fallsBack(std::string_view text) const = 0;
    virtual std::vector<char32_t> missing(std::string_view text) const = 0;
};

// The fonts a video's text is measured in: the rows', and the readings' (often the same).
struct VideoFonts {
    const FontMetrics* rows = nullptr;
    const FontMetrics* readings = nullptr;
};

// An estimate for when no font can be opened (core opens no files): East Asian wide characters
// a full em, the others half of one, an em of 0.69 of the size, as in the CJK fonts the default
// style names. The program measures with the font itself.
class EstimatedFontMetrics final : public FontMetrics {
public:
    std::vector<double> advances(std::string_view text, double size) const override;
    double ascent(double size) const override { return size * 0.8; }
    double descent(double size) const override { return size * 0.2; }
    std::vector<char32_t> fallsBack(std::string_view) const override { return {}; }
    std::vector<char32_t> missing(std::string_view) const override { return {}; }
};

} // namespace permina::core
