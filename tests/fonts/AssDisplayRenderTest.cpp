// The display ASS drawn by libass, the renderer the video uses: the ink stands and is wiped
// where the layout, measured on the same font file, says.
#include "core/VideoLayout.h"
#include "core/formats/AssDisplay.h"
#include "platform/FontMetrics.h"

#include <ass/ass.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using permina::core::ExportRows;
using permina::core::LaidLine;
using permina::core::LaidRow;
using permina::core::VideoLayout;
using permina::core::VideoSettings;

class Rows final : public ExportRows {
public:
    explicit Rows(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    std::size_t count() const override { return rows_.size(); }
    std::string_view row(std::size_t index) override { return rows_[index]; }

private:
    std::vector<std::string> rows_;
};

// A frame as libass draws it: how much of each pixel is covered by text not yet wiped (white)
// and by text wiped (blue). No edge and no shadow, so that each colour is its text's ink.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<float> before;
    std::vector<float> after;
    std::map<std::uint32_t, std::vector<float>> others; // by colour, 0xRRGGBB: edges, shadows

    std::size_t at(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }

    // The columns [left, right] in which the band of rows [top, bottom) has ink of the colour
    // (either, when `which` is none) above half coverage.
    std::optional<std::pair<int, int>> inkColumns(int left, int right, int top, int bottom,
                                                  const std::vector<float>* which) const {
        std::optional<std::pair<int, int>> found;
        for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
            for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
                const float cover =
                    which != nullptr ? (*which)[at(x, y)] : before[at(x, y)] + after[at(x, y)];
                if (cover > 0.5F) {
                    found = found ? std::pair{found->first, x} : std::pair{x, x};
                    break;
                }
            }
        }
        return found;
    }
    // How much of the box is covered in the colour (0xRRGGBB).
    double coverage(std::uint32_t colour, int left, int right, int top, int bottom) const {
        const auto found = others.find(colour);
        double total = 0;
        for (int y = std::max(top, 0); found != others.end() && y < std::min(bottom, height); ++y) {
            for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
                total += found->second[at(x, y)];
            }
        }
        return total;
    }
    std::optional<std::pair<int, int>> inkRows(int left, int right, int top, int bottom) const {
        std::optional<std::pair<int, int>> found;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
            for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
                if (before[at(x, y)] + after[at(x, y)] > 0.5F) {
                    found = found ? std::pair{found->first, y} : std::pair{y, y};
                    break;
                }
            }
        }
        return found;
    }
};

class Renderer {
public:
    Renderer(const std::string& script, int width, int height)
        : library_(ass_library_init()), width_(width), height_(height) {
        ass_set_message_cb(
            library_, [](int, const char*, va_list, void*) {}, nullptr);
        renderer_ = ass_renderer_init(library_);
        ass_set_frame_size(renderer_, width, height);
        ass_set_storage_size(renderer_, width, height);
        ass_set_hinting(renderer_, ASS_HINTING_NONE);
        ass_set_fonts(renderer_, nullptr, "Noto Sans CJK JP", ASS_FONTPROVIDER_FONTCONFIG, nullptr,
                      1);
        std::string bytes = script;
        track_ = ass_read_memory(library_, bytes.data(), bytes.size(), nullptr);
    }
    ~Renderer() {
        if (track_ != nullptr) {
            ass_free_track(track_);
        }
        ass_renderer_done(renderer_);
        ass_library_done(library_);
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool read() const { return track_ != nullptr; }
    int events() const { return track_->n_events; }

    Frame frame(long long ms) {
        Frame frame{width_, height_, {}, {}, {}};
        frame.before.assign(frame.at(0, height_), 0);
        frame.after.assign(frame.before.size(), 0);
        int changed = 0;
        for (ASS_Image* image = ass_render_frame(renderer_, track_, ms, &changed); image != nullptr;
             image = image->next) {
            const std::uint32_t colour = image->color >> 8;
            const float opacity = static_cast<float>(255 - (image->color & 0xFF)) / 255.0F;
            std::vector<float>* chosen = colour == 0xFFFFFF   ? &frame.before
                                         : colour == 0x0000FF ? &frame.after
                                                              : &frame.others[colour];
            if (chosen->empty()) {
                chosen->assign(frame.at(0, height_), 0);
            }
            std::vector<float>& into = *chosen;
            for (int y = 0; y < image->h; ++y) {
                for (int x = 0; x < image->w; ++x) {
                    const int fx = image->dst_x + x;
                    const int fy = image->dst_y + y;
                    if (fx < 0 || fy < 0 || fx >= width_ || fy >= height_) {
                        continue;
                    }
                    const float cover =
                        static_cast<float>(image->bitmap[y * image->stride + x]) / 255.0F;
                    into[frame.at(fx, fy)] += cover * opacity;
                }
            }
        }
        return frame;
    }

private:
    ASS_Library* library_;
    ASS_Renderer* renderer_ = nullptr;
    ASS_Track* track_ = nullptr;
    int width_;
    int height_;
};

struct Drawn {
    VideoLayout layout;
    std::string script;
};

Drawn drawn(const std::vector<std::string>& sheet, int width, int height, double edge = 0) {
    static const auto font = permina::platform::FontFile::open("Noto Sans CJK JP", true);
    VideoSettings settings;
    settings.frame = {width, height};
    settings.fonts = {font.get(), font.get()};
    settings.style.beforeFill = {255, 255, 255, 255};
    settings.style.afterFill = {0, 0, 255, 255};
    settings.style.edge = edge;
    settings.style.beforeEdge = {255, 0, 0, 255};
    settings.style.afterEdge = {0, 255, 0, 255};
    settings.style.shadow = 0;
    Rows rows(sheet);
    Drawn made;
    made.layout = permina::core::layOutVideo(permina::core::videoRows(rows), {}, settings);
    permina::core::formats::writeDisplayAss(made.layout, settings.style, {}, {}, made.script);
    return made;
}

int top(const LaidLine& line) {
    return static_cast<int>(std::ceil(line.baseline - line.ascent));
}
int bottom(const LaidLine& line) {
    return static_cast<int>(std::floor(line.baseline + line.descent));
}

const std::vector<std::string> kSheet = {
    "[00:01:00]夜[00:01:50]空[00:02:00]を[00:03:00]",
    "[00:03:50]見上げ[00:04:50]た[00:06:00]",
    "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:80]ら",
};

// Rows at their margins, a reading centred over its characters' ink within 2 px, at both frame
// sizes the video offers.
TEST(AssDisplayRender, rowsAndReadingsStandWhereTheLayoutSays) {
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1280, 720}}) {
        SCOPED_TRACE(height);
        const Drawn made = drawn(kSheet, width, height);
        ASSERT_EQ(made.layout.rows.size(), 2U);
        Renderer renderer(made.script, width, height);
        ASSERT_TRUE(renderer.read());
        const Frame frame = renderer.frame(2500);
        const double em = height / 1080.0 * 44.2;

        const LaidRow& upper = made.layout.rows[0];
        const LaidLine& row = upper.lines.at(0);
        // The row's band below where its reading may reach.
        const int rowTop = top(row) + static_cast<int>(std::ceil(0.1 * em));
        const auto rowInk = frame.inkColumns(0, width - 1, rowTop, bottom(row) + 1, nullptr);
        ASSERT_TRUE(rowInk);
        // Ink begins a little inside the first character's box, and ends inside the last one's.
        EXPECT_GE(rowInk->first, row.x - 0.5);
        EXPECT_LE(rowInk->first, row.x + 0.15 * em);
        EXPECT_LE(rowInk->second, row.x + row.width + 0.5);
        EXPECT_GE(rowInk->second, row.x + row.width - 0.15 * em);
        // On its baseline: kanji ink ends just below it.
        const auto rowRows = frame.inkRows(0, width - 1, rowTop, bottom(row) + 1);
        ASSERT_TRUE(rowRows);
        EXPECT_NEAR(rowRows->second, row.baseline, 0.15 * em);

        ASSERT_EQ(upper.readings.size(), 1U);
        const auto& reading = upper.readings[0];
        const auto parentInk = frame.inkColumns(static_cast<int>(reading.overLeft),
                                                static_cast<int>(std::ceil(reading.overRight)) - 1,
                                                rowTop, bottom(row) + 1, nullptr);
        const auto readingInk =
            frame.inkColumns(0, width - 1, top(reading.line), bottom(reading.line) + 1, nullptr);
        ASSERT_TRUE(parentInk);
        ASSERT_TRUE(readingInk);
        const double parentCentre = (parentInk->first + parentInk->second + 1) / 2.0;
        const double readingCentre = (readingInk->first + readingInk->second + 1) / 2.0;
        EXPECT_NEAR(readingCentre, parentCentre, 2);
        EXPECT_NEAR(readingCentre, (reading.overLeft + reading.overRight) / 2, 2);
        // Above its characters, not over them.
        const auto readingRows = frame.inkRows(0, width - 1, top(reading.line) - 20, rowTop);
        ASSERT_TRUE(readingRows);
        EXPECT_LT(readingRows->second, rowRows->first);

        const LaidLine& lower = made.layout.rows[1].lines.at(0);
        const auto lowerInk =
            frame.inkColumns(0, width - 1, top(lower) + 1, bottom(lower) + 1, nullptr);
        ASSERT_TRUE(lowerInk);
        const double rightMargin = width - 96 * height / 1080.0;
        EXPECT_LE(lowerInk->second, rightMargin + 0.5);
        EXPECT_GE(lowerInk->second, rightMargin - 0.15 * em);
    }
}

// The wipe's edge at a time stands where the layout's times put it in the piece (the renderer
// sweeps the piece's ink, the layout gives its box), the reading's by its morae; a row shows from
// its lead-in on and leaves after it has lingered.
TEST(AssDisplayRender, theWipeAndTheRowsAppearanceFollowTheLayout) {
    const Drawn made = drawn(kSheet, 1920, 1080);
    ASSERT_EQ(made.layout.rows.size(), 2U);
    Renderer renderer(made.script, 1920, 1080);
    ASSERT_TRUE(renderer.read());
    const LaidRow& upper = made.layout.rows[0];
    const LaidLine& row = upper.lines.at(0);
    const LaidLine& reading = upper.readings.at(0).line;
    const LaidLine& lower = made.layout.rows[1].lines.at(0);
    const struct {
        long long ms;
        const LaidLine* line;
        std::size_t piece;
    } cases[] = {
        {1200, &row, 0},     // 夜, 1.0 to 1.5 s: two fifths
        {2500, &row, 2},     // を, 2.0 to 3.0 s: half
        {1200, &reading, 0}, // よ, 1.0 to 1.4 s: half
        {1700, &reading, 1}, // ぞ, 1.4 to 1.8 s: three quarters
        {4100, &lower, 0},   // 見上げ, 3.5 to 4.5 s: three fifths
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " " + c.line->pieces[c.piece].text);
        const auto& piece = c.line->pieces[c.piece];
        const Frame frame = renderer.frame(c.ms);
        const int left = static_cast<int>(std::floor(piece.x));
        const int right = static_cast<int>(std::ceil(piece.x + piece.width)) - 1;
        const int bandTop = top(*c.line) + (c.line == &reading ? 0 : 6);
        const auto wiped =
            frame.inkColumns(left, right, bandTop, bottom(*c.line) + 1, &frame.after);
        const auto waiting =
            frame.inkColumns(left, right, bandTop, bottom(*c.line) + 1, &frame.before);
        ASSERT_TRUE(wiped);
        ASSERT_TRUE(waiting);
        const double share = static_cast<double>(c.ms - piece.wipeStart) /
                             static_cast<double>(piece.wipeEnd - piece.wipeStart);
        // From the first character's ink at the pace of the piece's box, to a pixel.
        const double edge = piece.sweepX + piece.width * share;
        EXPECT_NEAR(wiped->second + 1, edge, 1.5);
        EXPECT_NEAR(waiting->first, edge, 1.5);
        EXPECT_GT(piece.sweepX, piece.x);
        EXPECT_LT(piece.sweepX, piece.x + 0.15 * piece.width);
    }
    // The lower row shows from its lead-in: 1.5 s before its first tag at 3.5 s.
    EXPECT_EQ(made.layout.rows[1].appear, 2000);
    const auto inkAt = [&](long long ms) {
        return renderer.frame(ms)
            .inkColumns(0, 1919, top(lower), bottom(lower) + 1, nullptr)
            .has_value();
    };
    EXPECT_FALSE(inkAt(1990));
    EXPECT_TRUE(inkAt(2000));
    // Both rows are gone after the last is sung and has lingered.
    EXPECT_TRUE(renderer.frame(6900).inkColumns(0, 1919, 0, 1080, nullptr).has_value());
    EXPECT_FALSE(renderer.frame(7000).inkColumns(0, 1919, 0, 1080, nullptr).has_value());
}

// The edge of a piece sung is the colour after the wipe, of one still to come the colour before.
TEST(AssDisplayRender, theEdgeTurnsWithItsPiece) {
    const Drawn made = drawn(kSheet, 1920, 1080, 3);
    Renderer renderer(made.script, 1920, 1080);
    ASSERT_TRUE(renderer.read());
    const Frame frame = renderer.frame(2500);
    const auto box = [](const LaidLine& line, const permina::core::LaidText& piece) {
        return std::array<int, 4>{static_cast<int>(piece.x),
                                  static_cast<int>(piece.x + piece.width), top(line),
                                  bottom(line) + 1};
    };
    const LaidLine& upper = made.layout.rows.at(0).lines.at(0);
    const LaidLine& lower = made.layout.rows.at(1).lines.at(0);
    const auto sung = box(upper, upper.pieces.at(0));   // 夜, sung by 1.5 s
    const auto coming = box(lower, lower.pieces.at(0)); // 見上げ, from 3.5 s
    constexpr std::uint32_t kRed = 0xFF0000;
    constexpr std::uint32_t kGreen = 0x00FF00;
    EXPECT_GT(frame.coverage(kGreen, sung[0], sung[1], sung[2], sung[3]), 50);
    EXPECT_LT(frame.coverage(kRed, sung[0], sung[1], sung[2], sung[3]), 1);
    EXPECT_GT(frame.coverage(kRed, coming[0], coming[1], coming[2], coming[3]), 50);
    EXPECT_LT(frame.coverage(kGreen, coming[0], coming[1], coming[2], coming[3]), 1);
}

} // namespace
