/*
 * Measures text as the video renderer will draw it. Fontconfig turns a family name, or a character
 * the main font lacks, into a file and face index; FreeType opens and scales that face; HarfBuzz
 * shapes text with it. Measuring goes through faceFor(), which picks a face for each character and
 * remembers the answer, then measured(), which cuts the text into runs of one face and lets
 * Face::shape() write each run's figures. The faces and the remembered fallbacks change even in
 * const methods. Results are indexed by code point, not by byte or glyph.
 */
#include "FontMetrics.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <strings.h>

namespace permina::platform {

namespace {

// The family a character the style's font lacks is looked for in first: the renderer is given
// the same one as its default.
constexpr const char* kFallbackFamily = "Noto Sans CJK JP";

// Loads a configuration of its own, fonts included, for each lookup and frees it afterwards. The
// pointer may be null when loading fails, so users test it first.
struct Config {
    Config() : config(FcInitLoadConfigAndFonts()) {}
    ~Config() {
        if (config != nullptr) {
            FcConfigDestroy(config);
        }
    }
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
    FcConfig* config;
};

// Takes ownership of a pattern, null included. Patterns inside an FcFontSet belong to the set and
// must not be wrapped in this.
struct Pattern {
    explicit Pattern(FcPattern* made) : pattern(made) {}
    ~Pattern() {
        if (pattern != nullptr) {
            FcPatternDestroy(pattern);
        }
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    FcPattern* pattern;
};

// The caller owns the result. Fontconfig copies the family string, so `family` need not outlive
// the pattern.
FcPattern* patternFor(const std::string& family, bool bold) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    return pattern;
}

// Whether any of the font's family names is `family`, without regard to case.
bool namesFamily(FcPattern* font, const std::string& family) {
    FcChar8* name = nullptr;
    // A font may carry several family names, for instance one per language; asking for an index
    // past the last ends the loop.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

struct Found {
    std::string path;
    int index = 0;
    std::string family;
};

// The strings fontconfig hands out belong to the pattern, so they are copied into Found, which may
// then outlive it. Only the file is required: a missing index stays 0 and a missing family becomes
// empty.
std::optional<Found> fileOf(FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
        return std::nullopt;
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcPatternGetString(font, FC_FAMILY, 0, &family);
    return Found{reinterpret_cast<const char*>(file), index,
                 family != nullptr ? reinterpret_cast<const char*>(family) : ""};
}

std::optional<Found> findFamily(const std::string& family, bool bold) {
    Config config;
    if (config.config == nullptr) {
        return std::nullopt;
    }
    Pattern pattern(patternFor(family, bold));
    // Both substitutions have to run before matching: first the configuration's rules, then the
    // defaults for whatever is still unset.
    FcConfigSubstitute(config.config, pattern.pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern.pattern);
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config.config, pattern.pattern, &result));
    // FcFontMatch returns the nearest font even when the family is not installed, so a match under
    // another name counts as not found.
    if (match.pattern == nullptr || !namesFamily(match.pattern, family)) {
        return std::nullopt;
    }
    std::optional<Found> found = fileOf(match.pattern);
    // Keeps the name the caller asked for, since the font's first family name may be a different
    // one of its names.
    if (found) {
        found->family = family;
    }
    return found;
}

// The font fontconfig falls back to for `c`: the first of those it sorts after the fallback
// family that has the character.
std::optional<Found> findFallback(char32_t c, bool bold) {
    Config config;
    if (config.config == nullptr) {
        return std::nullopt;
    }
    Pattern pattern(patternFor(kFallbackFamily, bold));
    FcConfigSubstitute(config.config, pattern.pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern.pattern);
    FcResult result = FcResultNoMatch;
    // FcTrue drops fonts that add no characters to those sorted before them; the order of
    // closeness stays, so the first hit below is the preferred one.
    FcFontSet* sorted = FcFontSort(config.config, pattern.pattern, FcTrue, nullptr, &result);
    if (sorted == nullptr) {
        return std::nullopt;
    }
    std::optional<Found> found;
    for (int i = 0; i < sorted->nfont && !found; ++i) {
        FcCharSet* characters = nullptr;
        if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch &&
            FcCharSetHasChar(characters, c)) {
            found = fileOf(sorted->fonts[i]);
        }
    }
    // The set owns its patterns and their strings; `found` holds copies by now.
    FcFontSetDestroy(sorted);
    return found;
}

std::vector<char32_t> points(std::string_view text) {
    std::vector<char32_t> out;
    for (const core::CodePoint& point : core::codePoints(text)) {
        out.push_back(point.value);
    }
    return out;
}

} // namespace

struct FontFile::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    std::string path;
    int index = 0;
    std::string family;
    double ascender = 0; // font units, as the renderer takes them
    // Counted downwards from the baseline, so FreeType's -288 is kept as 288 and ascender +
    // descender is the full line height.
    double descender = 0;
    double unitsPerEm = 1000;
    double size = 0; // the size the face is set to now

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    // Released in reverse order of creation: the shaper holds a reference to the face, and the
    // face lives inside the library.
    ~Face() {
        if (shaper != nullptr) {
            hb_font_destroy(shaper);
        }
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    static std::unique_ptr<Face> open(const std::string& path, int index, std::string family) {
        auto made = std::make_unique<Face>();
        // On a throw, the half-built Face frees whatever was already opened. Fonts with bitmaps
        // only are refused, as the measuring relies on scalable units.
        if (FT_Init_FreeType(&made->library) != 0 ||
            FT_New_Face(made->library, path.c_str(), index, &made->face) != 0 ||
            !FT_IS_SCALABLE(made->face)) {
            throw FontNotFound("フォントファイル「" + path + "」が読めません");
        }
        FT_Select_Charmap(made->face, FT_ENCODING_UNICODE);
        // The renderer's line: winAscent and winDescent where the OS/2 table gives them, else
        // the face's own; its size request then takes their sum as the size.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(made->face, FT_SFNT_OS2));
        FT_Face face = made->face;
        // With winAscent 1160 and winDescent 288 the face gets ascender 1160, descender -288 and
        // height 1448. The values are written into the face itself because FreeType's size request
        // reads them from there.
        if (os2 != nullptr &&
            static_cast<short>(os2->usWinAscent) + static_cast<short>(os2->usWinDescent) != 0) {
            face->ascender = static_cast<short>(os2->usWinAscent);
            face->descender = static_cast<short>(-static_cast<short>(os2->usWinDescent));
            face->height = static_cast<short>(face->ascender - face->descender);
        }
        // A zero line height would make ascent(), descent() and em() divide by zero, so the
        // bounding box stands in for it.
        if (face->ascender - face->descender == 0) {
            face->ascender = static_cast<short>(face->bbox.yMax);
            face->descender = static_cast<short>(face->bbox.yMin);
        }
        made->ascender = face->ascender;
        made->descender = -face->descender;
        made->unitsPerEm = face->units_per_EM;
        made->path = path;
        made->index = index;
        made->family =
            family.empty() && face->family_name != nullptr ? face->family_name : std::move(family);
        // Must follow the changes to ascender and descender, which the request scales by, and
        // precede the shaper, which takes its scale from the face's current size.
        made->setSize(64);
        made->shaper = hb_ft_font_create_referenced(face);
        hb_ft_font_set_load_flags(made->shaper, FT_LOAD_NO_HINTING);
        return made;
    }

    void setSize(double wanted) {
        if (wanted == size) {
            return;
        }
        FT_Size_RequestRec request{};
        // REAL_DIM scales the face so that ascender - descender fills the height, given in 64ths
        // of a pixel: 48 becomes 3072. A width of 0 means the same scale as the height.
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        request.width = 0;
        request.height = static_cast<FT_Long>(std::lround(wanted * 64));
        FT_Request_Size(face, &request);
        size = wanted;
        // HarfBuzz keeps its own copy of the scale, which would otherwise stay at the previous
        // size.
        if (shaper != nullptr) {
            hb_ft_font_changed(shaper);
        }
    }

    bool has(char32_t c) const { return FT_Get_Char_Index(face, c) != 0; }

    // The advances of `run`, each character's added up over the glyphs of its cluster, and where
    // the ink of a cluster's first glyph begins in its box.
    void shape(const std::vector<char32_t>& run, double wanted, double* advances,
               double* inkLefts) {
        setSize(wanted);
        hb_buffer_t* buffer = hb_buffer_create();
        std::vector<std::uint32_t> codes(run.begin(), run.end());
        // Added this way, each character's cluster value is its index in `run`, which lets the
        // loop below use clusters as indexes into the output.
        hb_buffer_add_utf32(buffer, codes.data(), static_cast<int>(codes.size()), 0,
                            static_cast<int>(codes.size()));
        // Set before the guess, which fills in only unset properties: script and language are
        // guessed, the direction stays left to right.
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(shaper, buffer, nullptr, 0);
        unsigned int count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        std::optional<std::uint32_t> lastCluster;
        for (unsigned int i = 0; i < count; ++i) {
            const std::uint32_t cluster = infos[i].cluster;
            if (cluster >= run.size()) {
                continue;
            }
            if (advances != nullptr) {
                // Adds to what is there, so the caller passes zeroed slots. If two characters join
                // into one glyph of 640, the first gets 10 pixels and the second stays 0.
                advances[cluster] += positions[i].x_advance / 64.0;
            }
            // Only the first glyph of a cluster counts, and `lastCluster` starts empty so the very
            // first one passes. A glyph that fails to load leaves its slot unchanged.
            if (inkLefts != nullptr && cluster != lastCluster &&
                FT_Load_Glyph(face, infos[i].codepoint, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ==
                    0) {
                inkLefts[cluster] =
                    static_cast<double>(face->glyph->metrics.horiBearingX + positions[i].x_offset) /
                    64.0;
            }
            lastCluster = cluster;
        }
        hb_buffer_destroy(buffer);
    }
};

FontFile::FontFile(std::unique_ptr<Face> face) : face_(std::move(face)) {}
// Defined here, where Face is complete, because the header only declares it and unique_ptr needs
// the full type to delete it.
FontFile::~FontFile() = default;

std::unique_ptr<FontFile> FontFile::open(std::string_view family, bool bold) {
    const std::string name(family);
    const std::optional<Found> found = findFamily(name, bold);
    if (!found) {
        throw FontNotFound("フォント「" + name + "」が見つかりません");
    }
    auto font = std::unique_ptr<FontFile>(
        new FontFile(Face::open(found->path, found->index, found->family)));
    // Steers the weight of fallback fonts, so it is set before any character is looked up;
    // openFile() leaves it regular.
    font->bold_ = bold;
    return font;
}

std::unique_ptr<FontFile> FontFile::openFile(const std::string& path, int index) {
    return std::unique_ptr<FontFile>(new FontFile(Face::open(path, index, {})));
}

const FontFile::Face* FontFile::faceFor(char32_t c) const {
    if (face_->has(c)) {
        return face_.get();
    }
    const auto known = fallbackOf_.find(c);
    // A null answer is remembered too, which spares another font search for a character no font
    // has.
    if (known != fallbackOf_.end()) {
        return known->second;
    }
    const Face* chosen = nullptr;
    if (const std::optional<Found> found = findFallback(c, bold_)) {
        // Reusing an open face saves memory and also keeps neighbouring characters in one run,
        // since measured() compares face pointers.
        for (const auto& face : fallbacks_) {
            if (face->path == found->path && face->index == found->index) {
                chosen = face.get();
            }
        }
        if (chosen == nullptr) {
            try {
                // The vector holds pointers to the faces, so those stored in fallbackOf_ stay
                // valid as it grows.
                fallbacks_.push_back(Face::open(found->path, found->index, found->family));
                chosen = fallbacks_.back().get();
            } catch (const FontNotFound&) {
                chosen = nullptr;
            }
        }
        // The opened face has the last word, whatever character set fontconfig listed for it.
        if (chosen != nullptr && !chosen->has(c)) {
            chosen = nullptr;
        }
    }
    fallbackOf_.emplace(c, chosen);
    return chosen;
}

std::vector<double> FontFile::advances(std::string_view text, double size) const {
    return measured(text, size, false);
}

std::vector<double> FontFile::inkLefts(std::string_view text, double size) const {
    return measured(text, size, true);
}

std::vector<double> FontFile::measured(std::string_view text, double size, bool ink) const {
    const std::vector<char32_t> characters = points(text);
    std::vector<double> out(characters.size(), 0);
    // Runs of characters drawn in one face, each shaped on its own as the renderer shapes them.
    std::size_t begin = 0;
    while (begin < characters.size()) {
        const Face* face = faceFor(characters[begin]);
        if (face == nullptr) {
            face = face_.get(); // drawn as the font's missing glyph
        }
        std::size_t end = begin + 1;
        // If the main font lacks only 漢, "ab漢c" gives the runs "ab", "漢" and "c". A character no
        // font has counts as the main face's and does not break its run. Kerning never crosses a
        // run's edge.
        while (end < characters.size()) {
            const Face* next = faceFor(characters[end]);
            if ((next == nullptr ? face_.get() : next) != face) {
                break;
            }
            ++end;
        }
        const std::vector<char32_t> run(characters.begin() + static_cast<std::ptrdiff_t>(begin),
                                        characters.begin() + static_cast<std::ptrdiff_t>(end));
        // Shaping changes the face's size, hence the cast. The offset makes the run's index 0 land
        // on the slot of its first character.
        const_cast<Face*>(face)->shape(run, size, ink ? nullptr : out.data() + begin,
                                       ink ? out.data() + begin : nullptr);
        begin = end;
    }
    return out;
}

double FontFile::ascent(double size) const {
    return size * face_->ascender / (face_->ascender + face_->descender);
}

double FontFile::descent(double size) const {
    return size * face_->descender / (face_->ascender + face_->descender);
}

// Lists each character once, in order of first appearance, and leaves out those no font has, which
// missing() reports. Both may open fallback fonts on the way.
std::vector<char32_t> FontFile::fallsBack(std::string_view text) const {
    std::vector<char32_t> found;
    for (const char32_t c : points(text)) {
        const Face* face = faceFor(c);
        if (face != nullptr && face != face_.get() &&
            std::find(found.begin(), found.end(), c) == found.end()) {
            found.push_back(c);
        }
    }
    return found;
}

std::vector<char32_t> FontFile::missing(std::string_view text) const {
    std::vector<char32_t> found;
    for (const char32_t c : points(text)) {
        if (faceFor(c) == nullptr && std::find(found.begin(), found.end(), c) == found.end()) {
            found.push_back(c);
        }
    }
    return found;
}

const std::string& FontFile::path() const {
    return face_->path;
}
int FontFile::index() const {
    return face_->index;
}
const std::string& FontFile::family() const {
    return face_->family;
}

// Smaller than `size` when the line is taller than the em: 1000 units per em over a line of 1448
// at size 48 gives about 33.1.
double FontFile::em(double size) const {
    return size * face_->unitsPerEm / (face_->ascender + face_->descender);
}

} // namespace permina::platform
