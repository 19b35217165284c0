/*
 * Loads a small sheet with one ruby line into a shown waveform widget and checks the mora marks in
 * two ways: by the list the widget reports and by the pixels it paints. The nudge at the end is
 * made on the document alone, so the marks can follow only if the news of it reaches the widget.
 */
#include "platform/DocumentSignals.h"
#include "platform/Waveform.h"

#include "core/ShiftJisText.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QTest>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

using permina::core::Encoding;
using permina::core::LyricDocument;
using permina::core::MoraMark;
using permina::core::Sheet;
using permina::platform::DocumentSignals;
using permina::platform::Waveform;

// The morae a ruby line times are light marks low in the zoomed view, apart from the tags of the
// rows, and move with their rows.
TEST(WaveformMorae, areLightMarksOfTheirOwnThatFollowTheirRows) {
    LyricDocument document;
    // The ruby's times count from the start of 夜空 at 1000 ms: [00:00:40] gives 1000 + 400 = 1400
    // and [00:00:70] gives 1700. よ has no time of its own and gets no mark.
    document.replaceRows(Sheet::fromBytes(permina::test::sheetBytes(
                             Encoding::Utf8, {"[00:01:00]夜空[00:02:00]を", "",
                                              "@Ruby1=夜空,よ[00:00:40]ぞ[00:00:70]ら"})),
                         Encoding::Utf8);
    DocumentSignals news(document);
    Waveform waveform;
    waveform.showDocument(news, [&document] { return document.encoding(); });
    waveform.setLength(10000);
    waveform.resize(500, 160);
    waveform.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&waveform));
    EXPECT_EQ(waveform.moraMarks(), (std::vector<MoraMark>{{0, 1400}, {0, 1700}}));

    // A colour drawn in a column of the zoomed view: in its lowest quarter, and below its middle.
    struct Column {
        std::optional<QColor> foot;
        std::optional<QColor> middle;
    };
    // A mark shows as a pixel unlike the one three to its right; plain background matches its
    // neighbour and leaves both fields empty. Each call grabs the widget afresh, so it sees the
    // state after a nudge.
    const auto column = [&](std::int64_t ms) {
        const QImage image = waveform.grab().toImage();
        const QRect zoom = waveform.zoomArea();
        const int x = waveform.zoomX(ms);
        Column found;
        for (int y = zoom.top() + 1; y < zoom.bottom(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            const QColor beside = image.pixelColor(x + 3, y);
            if (pixel == beside) {
                continue;
            }
            if (y > zoom.top() + zoom.height() * 3 / 4) {
                found.foot = pixel;
            } else if (y > zoom.top() + zoom.height() / 2 &&
                       y < zoom.top() + zoom.height() * 3 / 5) {
                found.middle = pixel;
            }
        }
        return found;
    };
    EXPECT_FALSE(column(1200).foot) << "nothing there";
    const auto unitTag = column(2000).foot;
    ASSERT_TRUE(unitTag);
    for (const std::int64_t mora : {1400, 1700}) {
        SCOPED_TRACE(mora);
        const Column at = column(mora);
        ASSERT_TRUE(at.foot) << "a mark at the foot";
        EXPECT_GT(at.foot->lightness(), unitTag->lightness()) << "lighter than a tag's";
        EXPECT_FALSE(at.middle) << "shorter than a unit's tag";
    }
    EXPECT_TRUE(column(2000).middle) << "a unit's tag reaches the middle";

    // Row 0 moves by 500 ms and its morae with it: 1400 becomes 1900 and 1700 becomes 2200.
    document.nudge(0, 500);
    EXPECT_EQ(waveform.moraMarks(), (std::vector<MoraMark>{{0, 1900}, {0, 2200}}));
    EXPECT_FALSE(column(1400).foot) << "gone with its row";
    EXPECT_TRUE(column(1900).foot);
}
