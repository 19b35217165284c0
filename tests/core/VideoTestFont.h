#pragma once

// A font and rows for the video's layout and display ASS tests.

#include "core/VideoFont.h"
#include "core/formats/LyricFormat.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace permina::test {

// A font whose characters are each half their size wide (ASCII a quarter), whose line reaches
// 0.75 of the size above the baseline and 0.25 below: easy sums, and a font that is not the
// estimate's. "★" falls back to another font.
class SimpleFont final : public core::FontMetrics {
public:
    std::vector<double> advances(std::string_view text, double size) const override {
        std::vector<double> out;
        for (const auto& point : core::codePoints(text)) {
            out.push_back(point.value < 0x80 ? size / 4 : size / 2);
        }
        return out;
    }
    double ascent(double size) const override { return size * 0.75; }
    double descent(double size) const override { return size * 0.25; }
    std::vector<char32_t> fallsBack(std::string_view text) const override {
        return text.find("\xE2\x98\x85") != std::string_view::npos // ★
                   ? std::vector<char32_t>{U'★'}
                   : std::vector<char32_t>{};
    }
    std::vector<char32_t> missing(std::string_view) const override { return {}; }
};

class VideoTestRows final : public core::ExportRows {
public:
    explicit VideoTestRows(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    std::size_t count() const override { return rows_.size(); }
    std::string_view row(std::size_t index) override { return rows_[index]; }

private:
    std::vector<std::string> rows_;
};

} // namespace permina::test
