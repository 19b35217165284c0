#include "platform/ListBox.h"

#include "core/ShiftJisText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using permina::core::Encoding;
using permina::core::LyricDocument;
using permina::core::Sheet;
using permina::platform::DocumentSignals;
using permina::platform::ListBox;

namespace {

// A list in a fixed look: the Fusion style and a font of a fixed size, so that its pictures can
// be held to one taken before.
struct FixedList {
    FixedList() {
        box.setStyle(style.get());
        QFont fixed(QStringLiteral("DejaVu Sans"));
        fixed.setPixelSize(13);
        fixed.setHintingPreference(QFont::PreferNoHinting);
        box.setFont(fixed);
        box.Items().show(news);
        box.resize(320, 200);
        box.setFocusPolicy(Qt::NoFocus); // no focus frame that comes and goes with the window
    }
    ~FixedList() { box.setStyle(nullptr); }
    void load(const std::string& file, Encoding encoding = Encoding::Utf8) {
        document.replaceRows(Sheet::fromBytes(file), encoding);
    }
    QImage picture() {
        return box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<QStyle> style{QStyleFactory::create(QStringLiteral("Fusion"))};
    ListBox box;
    LyricDocument document;
    DocumentSignals news{document};
};

QString goldenPath(const char* name) {
    return QStringLiteral(PERMINA_TEST_DATA "/list/") + QString::fromLatin1(name);
}

} // namespace

// A sheet without ruby is drawn as the list drew it before rows could carry readings: the
// picture was taken with that list, in the fixed look, and every mark it can show is in it.
TEST(ListBoxWithoutRuby, paintsAsBeforeReadingsWereShown) {
    FixedList list;
    if (QFontInfo(list.box.font()).family() != QStringLiteral("DejaVu Sans")) {
        GTEST_SKIP() << "the picture was taken in DejaVu Sans, which this machine lacks";
    }
    list.load("[00:01:00]first [00:01:50]row\r\n\r\n[00:02:00]passed row\r\n[]marked\r\n"
              "[00:03:00]selected\r\n[]a row far too long to be shown whole in the list's width, "
              "cut with an ellipsis\r\n@Title=not ruby\r\nlast\r\n");
    list.box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.box));
    list.box.setPassedRow(2, 4);
    list.box.setMarkedRow(3);
    list.box.select(4);
    list.box.setUnitMarks(ListBox::UnitMarks{0, 6, 17, 20});
    const QImage now = list.picture();
    const QString path = goldenPath("without-ruby.png");
    if (qEnvironmentVariableIsSet("PERMINA_TAKE_PICTURES")) {
        ASSERT_TRUE(now.save(path));
    }
    const QImage before(path);
    ASSERT_FALSE(before.isNull()) << path.toStdString();
    EXPECT_EQ(now, before.convertToFormat(QImage::Format_RGB32));
}

namespace {

// The character starts met across a row, from its left end to past its right, in order.
std::vector<std::size_t> startsAcross(const ListBox& box, std::size_t row) {
    std::vector<std::size_t> starts;
    const QRect rect = box.rowRect(row);
    for (int x = 0; x < rect.width(); ++x) {
        const auto place = box.characterAt(QPoint(x, rect.center().y()));
        if (place && (starts.empty() || starts.back() != place->byte)) {
            EXPECT_EQ(place->row, row);
            starts.push_back(place->byte);
        }
    }
    return starts;
}

} // namespace

// A double click names the character under it by the byte it starts at in the row, tags and
// all, in either encoding; beside the text only the row is named.
TEST(ListBoxCharacters, aDoubleClickNamesTheCharacterByItsByte) {
    struct Case {
        Encoding encoding;
        std::string file;
        std::vector<std::size_t> starts; // of row 1
    };
    const std::vector<Case> cases = {
        {Encoding::Utf8,
         "\xEF\xBB\xBFx\r\n[00:01:00]\xE5\xA4\x9C\xE7\xA9\xBA"
         "a\r\n",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 16}},
        {Encoding::ShiftJis,
         "x\r\n[00:01:00]\x96\xE9\x8B\xF3"
         "a\r\n",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS");
        FixedList list;
        list.load(c.file, c.encoding);
        list.box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.box));
        EXPECT_EQ(startsAcross(list.box, 1), c.starts);
        // The byte-order mark of a UTF-8 file is no character of its first row.
        EXPECT_EQ(startsAcross(list.box, 0),
                  std::vector<std::size_t>{c.encoding == Encoding::Utf8 ? 3U : 0U});

        QSignalSpy rows(&list.box, &ListBox::rowDoubleClicked);
        QSignalSpy characters(&list.box, &ListBox::characterDoubleClicked);
        const QRect rect = list.box.rowRect(1);
        int onSecondKanji = -1;
        for (int x = 0; x < rect.width() && onSecondKanji < 0; ++x) {
            const auto place = list.box.characterAt(QPoint(x, rect.center().y()));
            if (place && place->byte == c.starts[11]) {
                onSecondKanji = x + 2;
            }
        }
        ASSERT_GE(onSecondKanji, 0);
        QTest::mouseDClick(list.box.viewport(), Qt::LeftButton, {},
                           QPoint(onSecondKanji, rect.center().y()));
        ASSERT_EQ(characters.count(), 1);
        EXPECT_EQ(characters.at(0).at(0).value<std::size_t>(), 1U);
        EXPECT_EQ(characters.at(0).at(1).value<std::size_t>(), c.starts[11]);
        EXPECT_EQ(rows.count(), 1);

        // Past the row's end: the row alone.
        QTest::mouseDClick(list.box.viewport(), Qt::LeftButton, {},
                           QPoint(rect.width() - 10, rect.center().y()));
        EXPECT_EQ(rows.count(), 2);
        EXPECT_EQ(characters.count(), 1);
    }
}

// Suggestions are kept per row until they are taken away, and go with the rows they were for.
TEST(ListBoxSuggestions, areKeptPerRowAndGoWithTheRows) {
    FixedList list;
    list.load("[]\xE5\xA4\x9C\xE7\xA9\xBA\r\n[]\xE6\x98\x8E\xE6\x97\xA5\r\n");
    const std::vector<permina::core::SuggestedReading> night = {{2, 5, "\xE3\x82\x88"},
                                                                {5, 8, "\xE3\x81\x9E\xE3\x82\x89"}};
    list.box.setSuggestions(0, night);
    list.box.setSuggestions(1, {{2, 8, "\xE3\x81\x82\xE3\x81\x97\xE3\x81\x9F"}});
    list.box.setSuggestions(7, night); // no such row
    EXPECT_EQ(list.box.suggestions(0), night);
    EXPECT_EQ(list.box.suggestions(1).size(), 1U);
    EXPECT_TRUE(list.box.suggestions(7).empty());
    list.box.setSuggestions(1, {});
    EXPECT_TRUE(list.box.suggestions(1).empty());
    EXPECT_EQ(list.box.suggestions(0), night);
    list.box.clearSuggestions();
    EXPECT_TRUE(list.box.suggestions(0).empty());

    list.box.setSuggestions(1, night);
    list.document.apply(permina::core::Edit::append(2, "[]more"));
    list.document.undo();
    list.document.undo(); // nothing more to take back: the rows stay
    EXPECT_EQ(list.box.suggestions(1), night);
    list.load("[]other\r\n");
    EXPECT_TRUE(list.box.suggestions(1).empty());
}

namespace {

const std::string kNight = "\xE5\xA4\x9C\xE7\xA9\xBA";              // 夜空
const std::string kYozora = "\xE3\x82\x88\xE3\x81\x9E\xE3\x82\x89"; // よぞら
const std::string kSaw = "\xE3\x82\x92\xE8\xA6\x8B\xE3\x81\x9F";    // を見た
const std::string kMi = "\xE3\x81\xBF";                             // み
const std::string kPlain = "\xE3\x81\xAA\xE3\x81\x97";              // なし

// The span of x a row's bytes [begin, end) take, as the hit test finds its characters.
std::pair<int, int> charactersSpan(const ListBox& box, std::size_t row, std::size_t begin,
                                   std::size_t end) {
    const QRect rect = box.rowRect(row);
    int left = -1;
    int right = -1;
    for (int x = 0; x < rect.width(); ++x) {
        const auto place = box.characterAt(QPoint(x, rect.bottom() - 2));
        if (place && place->byte >= begin && place->byte < end) {
            left = left < 0 ? x : left;
            right = x + 1;
        }
    }
    return {left, right};
}

// Whether any pixel of `area` differs from the colour at its top left corner's left.
bool inked(const QImage& image, const QRect& area, QRgb background) {
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right());
             ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// A row with a reading is taller by a band of small text, drawn centred over its characters;
// other rows, the ruby line itself among them, keep the height of a line. In both encodings.
TEST(ListBoxReadings, aReadingIsDrawnCentredOverItsCharactersInABandOfItsOwn) {
    using permina::test::in;
    for (const Encoding encoding : permina::test::kBothEncodings) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS");
        FixedList list;
        const std::string row0 = "[00:01:00]夜空を見た";
        list.load(permina::test::sheetBytes(
                      encoding, {row0, "[00:02:00]なし", "", "@Ruby1=夜空,よぞら", "@Ruby2=見,み"}),
                  encoding);
        list.box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.box));
        const int line = list.box.rowRect(1).height();
        const QRect first = list.box.rowRect(0);
        EXPECT_GT(first.height(), line + line / 3) << "the band of readings";
        EXPECT_LT(first.height(), line * 2);
        EXPECT_EQ(list.box.rowRect(1).top(), first.bottom() + 1);
        for (std::size_t row = 1; row < 5; ++row) {
            EXPECT_EQ(list.box.rowRect(row).height(), line) << row;
        }

        const auto boxes = list.box.readingBoxes(0);
        ASSERT_EQ(boxes.size(), 2U);
        const std::size_t nightAt = 10;
        const std::size_t sawAt = nightAt + in(encoding, kNight).size();
        const std::size_t miAt = sawAt + in(encoding, "\xE3\x82\x92").size();
        const auto [nightLeft, nightRight] = charactersSpan(list.box, 0, nightAt, sawAt);
        const auto [miLeft, miRight] =
            charactersSpan(list.box, 0, miAt, miAt + in(encoding, "\xE8\xA6\x8B").size());
        ASSERT_GE(nightLeft, 0);
        ASSERT_GE(miLeft, 0);
        EXPECT_NEAR(boxes[0].reading.center().x(), (nightLeft + nightRight) / 2.0, 1.0);
        EXPECT_NEAR(boxes[1].reading.center().x(), (miLeft + miRight) / 2.0, 1.0);
        EXPECT_LT(boxes[0].reading.width(), nightRight - nightLeft) << "three kana over two kanji";
        EXPECT_LE(boxes[0].reading.bottom(), boxes[0].parent.top() + 1);
        EXPECT_GE(boxes[0].reading.top(), first.top());
        EXPECT_FALSE(boxes[0].suggested);

        // Ink where the readings are, none elsewhere in the band.
        const QImage picture = list.picture();
        const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
        const int bandBottom = static_cast<int>(boxes[0].parent.top()) - 1;
        const auto band = [&](qreal left, qreal right) {
            return QRect(QPoint(static_cast<int>(left), first.top()),
                         QPoint(static_cast<int>(right), bandBottom));
        };
        EXPECT_TRUE(
            inked(picture, band(boxes[0].reading.left(), boxes[0].reading.right()), background));
        EXPECT_TRUE(
            inked(picture, band(boxes[1].reading.left(), boxes[1].reading.right()), background));
        EXPECT_FALSE(inked(picture, band(0, boxes[0].reading.left() - 2), background));
        EXPECT_FALSE(
            inked(picture, band(boxes[1].reading.right() + 2, picture.width() - 1), background));

        // The ruby lines emptied: every row a line high again, drawn as a sheet never with any.
        list.document.apply(permina::core::Edit::replace(3, list.document.row(3), ""));
        EXPECT_GT(list.box.rowRect(0).height(), line) << "the other line still gives a reading";
        list.document.apply(permina::core::Edit::replace(4, list.document.row(4), ""));
        EXPECT_EQ(list.document.row(4), "");
        EXPECT_FALSE(list.box.Items().hasRuby());
        EXPECT_EQ(list.box.rowRect(0).height(), line);
        FixedList never;
        never.load(permina::test::sheetBytes(encoding, {row0, "[00:02:00]なし", "", "", ""}),
                   encoding);
        never.box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&never.box));
        EXPECT_EQ(list.picture(), never.picture());
    }
}

namespace {

// How many pixels of `area` are near `colour`.
int pixelsNear(const QImage& image, const QRectF& area, const QColor& colour) {
    int found = 0;
    const QRect whole = area.toAlignedRect().intersected(image.rect());
    for (int y = whole.top(); y <= whole.bottom(); ++y) {
        for (int x = whole.left(); x <= whole.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                60) {
                ++found;
            }
        }
    }
    return found;
}

} // namespace

// A suggestion is drawn as a reading is, in the link colour, and never where the sheet has a
// reading of its own; a row grows for it, and shrinks back when it is taken away.
TEST(ListBoxReadings, suggestionsAreDrawnApartAndGiveWayToTheSheetsReadings) {
    FixedList list;
    list.load("[]" + kNight + "\r\n[]" + kNight + kSaw + "\r\n@Ruby1=" + kSaw.substr(3, 3) + "," +
              kMi + "\r\n");
    list.box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.box));
    const int line = list.box.rowRect(0).height();
    ASSERT_GT(list.box.rowRect(1).height(), line);
    list.box.setSuggestions(0, {{2, 8, kYozora}});
    // Over the sheet's reading of 見 (bytes 11 to 14 of row 1), and past the row's end: not drawn.
    list.box.setSuggestions(1, {{2, 8, kYozora}, {11, 14, kMi}, {14, 40, kMi}});
    EXPECT_EQ(list.box.rowRect(0).height(), list.box.rowRect(1).height());

    const auto first = list.box.readingBoxes(0);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_TRUE(first[0].suggested);
    const auto second = list.box.readingBoxes(1);
    ASSERT_EQ(second.size(), 2U);
    EXPECT_FALSE(second[0].suggested) << "the sheet's own first";
    EXPECT_TRUE(second[1].suggested);
    EXPECT_NEAR(second[1].reading.center().x(), first[0].reading.center().x(), 0.5);

    const QImage picture = list.picture();
    const QColor link = list.box.palette().color(QPalette::Link);
    const QColor text = list.box.palette().color(QPalette::Text);
    EXPECT_GT(pixelsNear(picture, first[0].reading, link), 3);
    EXPECT_EQ(pixelsNear(picture, first[0].reading, text), 0);
    const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
    EXPECT_TRUE(inked(picture, second[0].reading.toAlignedRect(), background));
    EXPECT_EQ(pixelsNear(picture, second[0].reading, link), 0);

    list.box.clearSuggestions();
    EXPECT_EQ(list.box.rowRect(0).height(), line);
    EXPECT_EQ(list.box.readingBoxes(0).size(), 0U);
}

// In karaoke timing the mora the next tap starts is underlined in the reading, as the unit is
// under its characters; the passed wash covers the band too.
TEST(ListBoxReadings, theNextMoraIsUnderlinedInTheReading) {
    FixedList list;
    list.load("[00:01:00]" + kNight + kSaw + "\r\n@Ruby1=" + kNight + "," + kYozora + "\r\n");
    list.box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.box));
    const ListBox::UnitMarks marks{0, 0, 10, 12}; // 夜空 in the shown text
    list.box.setUnitMarks(marks);
    const QColor mark(0xE0, 0x8A, 0x00);
    const auto boxes = list.box.readingBoxes(0);
    ASSERT_EQ(boxes.size(), 1U);
    const QRectF reading = boxes[0].reading;
    const auto underlined = [&](qreal from, qreal to) {
        return pixelsNear(list.picture(),
                          QRectF(reading.left() + reading.width() * from, reading.bottom() - 3,
                                 reading.width() * (to - from), 4),
                          mark);
    };
    EXPECT_EQ(underlined(0, 1), 0) << "no mora named";
    list.box.setNextMora(3); // ぞ, the second of three
    EXPECT_EQ(underlined(0.05, 0.3), 0);
    EXPECT_GT(underlined(0.4, 0.6), 2);
    EXPECT_EQ(underlined(0.72, 0.95), 0);
    list.box.setUnitMarks(ListBox::UnitMarks{0, 0, 12, 15});
    EXPECT_EQ(list.box.nextMora(), std::nullopt) << "new marks take it away";
    EXPECT_EQ(underlined(0, 1), 0);
}

// Rows of two heights are placed, hit and scrolled to as rows of one: every row in sight is
// found where it is drawn, a row selected comes whole into sight, and rows moved by a scroll
// look as if drawn anew.
TEST(ListBoxReadings, rowsOfTwoHeightsScrollAndAreHitWhereTheyAreDrawn) {
    FixedList list;
    std::string file;
    for (int i = 0; i < 300; ++i) {
        file += "[]" + std::to_string(i) + (i % 3 == 0 ? kNight : kPlain) + "\r\n";
    }
    list.load(file + "@Ruby1=" + kNight + "," + kYozora + "\r\n");
    list.box.resize(240, 150);
    list.box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list.box));
    ListBox& box = list.box;
    const auto check = [&](const std::string& when, bool selectedInSight = true) {
        SCOPED_TRACE(when);
        const std::size_t top = box.topRow();
        EXPECT_EQ(box.rowRect(top).top(), 0);
        for (std::size_t row = top;
             row < box.Items().count() && box.rowRect(row).top() < box.viewport()->height();
             ++row) {
            const QRect rect = box.rowRect(row);
            EXPECT_EQ(rect.height() > box.rowRect(1).height(), row < 300 && row % 3 == 0) << row;
            EXPECT_EQ(box.rowRect(row + 1).top(), rect.bottom() + 1) << row;
            EXPECT_EQ(box.rowAt(QPoint(5, rect.top())), row);
            const int bottom = std::min(rect.bottom(), box.viewport()->height() - 1);
            EXPECT_EQ(box.rowAt(QPoint(5, bottom)), row);
        }
        if (const auto selected = box.selected(); selected && selectedInSight) {
            EXPECT_TRUE(box.viewport()->rect().contains(box.rowRect(*selected))) << *selected;
        }
        QApplication::processEvents();
        const QPoint at = box.viewport()->mapTo(&box, QPoint());
        const QImage shown = box.screen()
                                 ->grabWindow(box.winId(), at.x(), at.y(), box.viewport()->width(),
                                              box.viewport()->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, list.picture());
    };
    check("at the top");
    for (std::size_t row = 0; row < 14; ++row) {
        box.select(row);
        check("down to " + std::to_string(row));
    }
    QTest::keyClick(&box, Qt::Key_PageDown);
    check("a page down");
    QTest::keyClick(&box, Qt::Key_End);
    check("at the end");
    EXPECT_EQ(box.selected(), 300U);
    EXPECT_LE(box.rowRect(300).bottom(), box.viewport()->height() - 1);
    EXPECT_GT(box.rowRect(300).bottom() + box.rowRect(296).height(), box.viewport()->height() - 1)
        << "no room left for another row below";
    for (int step = 0; step < 5; ++step) {
        box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        check("a row up", false);
    }
    box.select(100);
    check("a jump back");
}
