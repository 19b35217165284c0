#include "platform/KaraokePreview.h"

#include "core/ShiftJisText.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using permina::core::Encoding;
using permina::core::LyricDocument;
using permina::core::Sheet;
using permina::platform::DocumentSignals;
using permina::platform::KaraokePreview;

namespace {

// A preview of a document of its own, shown.
struct ShownPreview {
    ShownPreview(const std::vector<std::string>& rows, Encoding encoding) {
        document.replaceRows(Sheet::fromBytes(permina::test::sheetBytes(encoding, rows)), encoding);
        preview.setDocument(news, [this] { return document.encoding(); });
        preview.resize(480, preview.sizeHint().height());
        preview.show();
    }
    // The right end of the sung colour in the band of readings.
    int wipedInBand() {
        const QImage image = preview.grab().toImage();
        const QRect band = preview.readingsArea();
        int wiped = 0;
        for (int y = band.top(); y <= band.bottom(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.blue() - pixel.red() > 60) {
                    wiped = std::max(wiped, x + 1);
                }
            }
        }
        return wiped;
    }

    LyricDocument document;
    DocumentSignals news{document};
    KaraokePreview preview;
};

} // namespace

// The reading is wiped mora by mora, each over its own span: よ from the parent's start to ぞ's
// tag, ぞ to ら, whose start no tag gives and which shares the rest of the parent's span with
// ぞ; the parent sweeps as one unit meanwhile.
TEST(KaraokePreviewReadings, wipeMoraByMoraWithTheirParent) {
    for (const Encoding encoding : permina::test::kBothEncodings) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS");
        ShownPreview shown(
            {"[00:01:00]夜空[00:02:00]を[00:02:50]", "", "@Ruby1=夜空,よ[00:00:40]ぞら"}, encoding);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.preview));
        const struct {
            std::int32_t at;
            double morae;
        } steps[] = {{900, 0},  {1200, 0.5}, {1400, 1}, {1550, 1.5},
                     {1700, 2}, {1850, 2.5}, {2000, 3}, {2200, 3}};
        int wipedBefore = -1;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.at);
            shown.preview.setPosition(step.at);
            const auto readings = shown.preview.readingSweeps();
            if (step.at < 1000) {
                EXPECT_TRUE(readings.empty()) << "no row is sung yet";
                EXPECT_EQ(shown.wipedInBand(), 0);
                continue;
            }
            ASSERT_EQ(readings.size(), 1U);
            EXPECT_EQ(readings[0].text, QStringLiteral("よぞら"));
            EXPECT_EQ(readings[0].begin, 0);
            EXPECT_EQ(readings[0].end, 2);
            EXPECT_NEAR(readings[0].morae, step.morae, 1e-9);
            if (step.at < 2000) {
                ASSERT_TRUE(shown.preview.sweep());
                EXPECT_EQ(shown.preview.sweep()->begin, 0);
                EXPECT_EQ(shown.preview.sweep()->end, 2);
            }
            const int wiped = shown.wipedInBand();
            if (step.morae > 0 && step.at <= 2000) {
                EXPECT_GT(wiped, wipedBefore) << "the wipe moves on";
            }
            wipedBefore = wiped;
        }
    }
}

// The band of readings is there only while the sheet has ruby; the preview is as high as its
// lines, and as its text grows with the width, up to its most height.
TEST(KaraokePreviewReadings, theBandAndTheHeightFollowTheSheetAndTheWidth) {
    ShownPreview plain({"[00:01:00]夜空を"}, Encoding::Utf8);
    ShownPreview ruby({"[00:01:00]夜空を", "@Ruby1=夜空,よぞら"}, Encoding::Utf8);
    EXPECT_TRUE(plain.preview.readingsArea().isEmpty());
    EXPECT_FALSE(ruby.preview.readingsArea().isEmpty());
    EXPECT_EQ(ruby.preview.sizeHint().height(),
              plain.preview.sizeHint().height() + ruby.preview.readingsArea().height());

    // Taking the ruby line out takes the band away.
    ruby.document.apply(permina::core::Edit::replace(1, ruby.document.row(1), ""));
    EXPECT_TRUE(ruby.preview.readingsArea().isEmpty());
    EXPECT_EQ(ruby.preview.sizeHint(), plain.preview.sizeHint());

    KaraokePreview& preview = plain.preview;
    const int narrow = preview.sizeHint().height();
    preview.resize(900, narrow);
    const int wide = preview.sizeHint().height();
    EXPECT_GT(wide, narrow) << "a larger text, a higher preview";
    preview.setMaximumHeight(narrow + 10);
    preview.resize(1400, narrow);
    EXPECT_LE(preview.sizeHint().height(), narrow + 10);
    EXPECT_GT(preview.sungPixelSize(), 32) << "still larger as far as the room goes";

    // Given a least height, as in the song's panel: that height up to the width it was laid
    // out for, then higher in step with the width, up to the most.
    preview.setMinimumHeight(78);
    preview.setMaximumHeight(115);
    preview.resize(452, 78);
    EXPECT_EQ(preview.sizeHint().height(), 78);
    const int pixels = preview.sungPixelSize();
    preview.resize(600, 78);
    EXPECT_EQ(preview.sizeHint().height(), 78 * 600 / 480);
    preview.resize(600, preview.sizeHint().height());
    EXPECT_GT(preview.sungPixelSize(), pixels);
    preview.resize(1200, 97);
    EXPECT_EQ(preview.sizeHint().height(), 115);
}
