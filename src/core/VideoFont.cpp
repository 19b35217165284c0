/*
 * Splits UTF-8 text into code points with their byte offsets, and builds on that split to estimate
 * advances from character ranges alone, with no font opened.
 */
#include "VideoFont.h"

#include "Kana.h"

namespace permina::core {

namespace {

// East Asian wide and full-width characters, roughly as Unicode's table has them: what CJK
// fonts draw a full em wide.
bool wide(char32_t c) {
    // Half-width katakana (U+FF61 to U+FF9F) fall between two ranges and so count as narrow.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

} // namespace

std::vector<CodePoint> codePoints(std::string_view text) {
    std::vector<CodePoint> points;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = characterLength(text, at, Encoding::Utf8);
        const std::u32string decoded = decodeUtf8(text.substr(at, length));
        // Anything that does not decode to exactly one code point becomes U+FFFD, so each step
        // adds one entry.
        points.push_back({decoded.size() == 1 ? decoded.front() : U'\uFFFD', at});
        at += length;
    }
    return points;
}

std::vector<double> EstimatedFontMetrics::advances(std::string_view text, double size) const {
    const double em = size * 0.69;
    std::vector<double> out;
    for (const CodePoint& point : codePoints(text)) {
        // At size 64 the em is 44.16, so a kanji advances 44.16 and a Latin letter or U+FFFD
        // 22.08.
        out.push_back(wide(point.value) ? em : em / 2);
    }
    return out;
}

} // namespace permina::core
