#pragma once

#include "core/VideoFont.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace permina::platform {

// A font the video is drawn in, measured with FreeType on the file fontconfig finds for it, as
// the renderer finds and scales it: its size is the font's winAscent + winDescent (OS/2), its
// advances unhinted and shaped with HarfBuzz (kerning on). A character the font has no glyph for
// is measured in the font fontconfig falls back to for it, a CJK font first.
class FontFile final : public core::FontMetrics {
public:
    // The font fontconfig matches to `family` (bold or regular); throws FontNotFound when it finds
    // none whose family is the one asked for.
    static std::unique_ptr<FontFile> open(std::string_view family, bool bold);
    // A font file itself (`index` of a collection).
    static std::unique_ptr<FontFile> openFile(const std::string& path, int index);
    ~FontFile() override;
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    std::vector<double> advances(std::string_view text, double size) const override;
    std::vector<double> inkLefts(std::string_view text, double size) const override;
    double ascent(double size) const override;
    double descent(double size) const override;
    std::vector<char32_t> fallsBack(std::string_view text) const override;
    std::vector<char32_t> missing(std::string_view text) const override;

    // The file and face the renderer is to be given, and the family fontconfig found.
    const std::string& path() const;
    int index() const;
    const std::string& family() const;
    // The font's em at `size`: size * unitsPerEm / (winAscent + winDescent).
    double em(double size) const;

    struct Face;

private:
    explicit FontFile(std::unique_ptr<Face> face);
    const Face* faceFor(char32_t c) const; // none: no font has it
    // Each character's advance, or where its ink begins in its box (`ink`).
    std::vector<double> measured(std::string_view text, double size, bool ink) const;

    std::unique_ptr<Face> face_;
    bool bold_ = false;
    // Measuring sets the faces' sizes and finds fallbacks as it goes: one thread at a time.
    mutable std::vector<std::unique_ptr<Face>> fallbacks_;
    mutable std::map<char32_t, const Face*> fallbackOf_; // none: no font has it
};

// No font of the family asked for is on the machine.
class FontNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace permina::platform
