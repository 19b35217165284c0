/*
 * Checks what a RowList shows of a document and how a ListBox paints, scrolls and selects those
 * rows, using real Qt widgets and events. Most tests start from a ShownDocument, which ties a
 * LyricDocument to a RowList through DocumentSignals, so that an edit or a load made on the
 * document comes out as model signals, and the tests count these with QSignalSpy. The view tests
 * share a fixture holding a small list of 500 rows, and judge it by its geometry, its selection or
 * the pixels it paints. The expected bytes are compared beside the expected text, because decoding
 * is for display and must leave the rows as they were loaded.
 */
#include "platform/ListBox.h"
#include "platform/Failure.h"
#include "platform/Files.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using permina::core::Edit;
using permina::core::Encoding;
using permina::core::LyricDocument;
using permina::core::Sheet;
using permina::platform::DocumentSignals;
using permina::platform::ListBox;
using permina::platform::RowList;
using namespace std::string_literals;

namespace {

// A document with its signals, shown by a list: what the window gives its list.
struct ShownDocument {
    // The member initialisers run before this body, so `news` is already bound to `document` when
    // the list is told to follow it.
    explicit ShownDocument(RowList& rows) { rows.show(news); }
    // The rows of `file` in place of the document's, read as UTF-8 or as Shift-JIS.
    void load(const std::string& file, bool utf8) {
        // The split into rows takes no encoding; the encoding goes along separately and decides
        // how the rows read on screen.
        document.replaceRows(Sheet::fromBytes(file), utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
    }

    // Declared before `news`, which is built from it and must be destroyed first.
    LyricDocument document;
    DocumentSignals news{document};
};

// Asks the model the way a view does, so the result has passed through the decoding and any
// shortening; `rows.row()` gives the raw bytes instead.
QString shown(const RowList& rows, std::size_t index) {
    return rows.data(rows.index(static_cast<int>(index)), Qt::DisplayRole).toString();
}

// Adds up the differences of the three channels and ignores alpha. Channels off by 8, 6 and 7 make
// 21 and still count as near; 8, 8 and 8 make 24 and do not.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <
           24;
}

// The rows in sight that are painted in the selection's colour (the style may shade it a
// little), told by a pixel near the right end of each, where no text reaches.
std::vector<std::size_t> highlightedRows(ListBox& box) {
    const QImage image = box.viewport()->grab().toImage();
    // Both shades are needed, since the selection is painted in the inactive one when the window
    // is not the active one.
    const QColor highlight = box.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = box.palette().color(QPalette::Inactive, QPalette::Highlight);
    std::vector<std::size_t> rows;
    for (std::size_t index = box.topRow(); index < box.Items().count(); ++index) {
        const QRect rect = box.rowRect(index);
        // QRect's bottom is the last pixel inside the row, so a row ending at height - 1 is still
        // whole. The first row cut by the lower edge ends the search, and a selection there or out
        // of sight is not reported.
        if (rect.bottom() >= box.viewport()->height()) {
            break;
        }
        const QPoint probe(rect.right() - 3, rect.center().y());
        // The probe is in widget coordinates while the image holds device pixels: at a ratio of 2,
        // the point (190, 10) is read at (380, 20).
        const QColor colour = image.pixelColor(probe * image.devicePixelRatio());
        if (near(colour, highlight) || near(colour, inactive)) {
            rows.push_back(index);
        }
    }
    return rows;
}

// One row with the text expected for it. `row` has no line end, as the test adds it, and
// `showAsUtf8` set to false means Shift-JIS.
struct DisplayCase {
    const char* name;
    std::string row;
    bool showAsUtf8;
    QString shown;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as
// DisplayCase. Printing just the name keeps invalid bytes out of the test output.
void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

class RowDisplay : public testing::TestWithParam<DisplayCase> {};

// Rows are shown decoded and kept as they came, whatever the decoding made of them.
TEST_P(RowDisplay, decodesForTheEyeOnlyAndKeepsTheBytes) {
    const DisplayCase& c = GetParam();
    RowList rows;
    ShownDocument lyrics(rows);
    lyrics.load(c.row + "\r\n", c.showAsUtf8);
    ASSERT_EQ(rows.count(), 1U);
    EXPECT_EQ(shown(rows, 0), c.shown);
    EXPECT_EQ(rows.row(0), c.row);
    EXPECT_EQ(rows.sheet().toBytes(), c.row + "\r\n");
}

const QString kReplacement(QChar::ReplacementCharacter);

// Literals such as "a\x80" "b\xa0" are split because a hex escape takes in every hex digit after
// it: written together, \x80b would be one escape. The case names become part of the test names,
// so they must be unique and made of letters and digits. An undecodable lead byte costs just
// itself: in "\x81 x" the space survives after the replacement mark. The cut UTF-8 sequence
// \xe6\xad gives two marks, one for each byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowDisplay,
    testing::Values(
        // Second byte 0x5C stays part of its character and is no backslash or yen sign.
        DisplayCase{"secondByteBackslash", "[]\x83\x5c\x95\x5c"s, false, QStringLiteral("[]ソ表")},
        DisplayCase{"plainBackslash", "a\\b"s, false, QStringLiteral("a\\b")},
        DisplayCase{"necExtension", "\x87\x40\x87\x8a"s, false, QStringLiteral("①㈱")},
        DisplayCase{"ibmExtension", "\xfa\x40\xed\x40"s, false, QStringLiteral("ⅰ纊")},
        DisplayCase{"halfWidthKana", "\xb1\xb2"s, false, QStringLiteral("ｱｲ")},
        DisplayCase{"utf8File", "[]\xe6\xad\x8c\xe8\xa9\x9e"s, true, QStringLiteral("[]歌詞")},
        DisplayCase{"invalidSingleBytes",
                    "a\x80"
                    "b\xa0"
                    "c\xff"s,
                    false, "a" + kReplacement + "b" + kReplacement + "c" + kReplacement},
        DisplayCase{"leadByteCutByRowEnd", "ab\x83"s, false, "ab" + kReplacement},
        DisplayCase{"leadByteBeforeSpace", "\x81 x"s, false, kReplacement + " x"},
        // Control bytes show as themselves, never as one another or as the replacement mark.
        DisplayCase{"controlBytes",
                    "a\x1a"
                    "b\x1c"
                    "c\x7f"s,
                    false, QStringLiteral("a\u001Ab\u001Cc\u007F")},
        DisplayCase{"leadByteBeforeControlByte", "\x81\x7f"s, false, kReplacement + "\u007F"},
        DisplayCase{"invalidUtf8", "\xe6\xad x"s, true, kReplacement + kReplacement + " x"}),
    [](const testing::TestParamInfo<DisplayCase>& param) { return std::string(param.param.name); });

TEST(RowList, editsReachTheViewAndClearEmptiesIt) {
    RowList rows;
    ShownDocument lyrics(rows);
    lyrics.load("[]a\r\nb\r\n", false);
    QSignalSpy changed(&rows, &RowList::dataChanged);
    QSignalSpy inserted(&rows, &RowList::rowsInserted);
    QSignalSpy removed(&rows, &RowList::rowsRemoved);

    // The tap fills the empty "[]" of row 0, so it is a change of one row and not an insertion.
    lyrics.document.tap("[00:01:00]");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    // No row with an empty "[]" is left, so this tap adds a row of its own at the end, at index 2.
    lyrics.document.tap("[00:02:00]");
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are the parent, the first and the last row; this reads the
    // first.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 2);
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(shown(rows, 2), QStringLiteral("[00:02:00]"));
    EXPECT_EQ(rows.sheet().toBytes(), "[00:01:00]a\r\nb\r\n[00:02:00]\r\n");
    lyrics.document.undo();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(rows.rowCount(), 2);

    // The undo left two rows, 0 and 1, so row 3 does not exist and the edit is refused with an
    // exception.
    EXPECT_THROW(lyrics.document.apply(Edit::replace(3, "", "x")), std::out_of_range);
    lyrics.document.clear();
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(rows.sheet().toBytes(), "");
}

// A list shown another document shows that one's rows and follows its edits alone.
TEST(RowList, showsTheDocumentItIsGiven) {
    RowList rows;
    ShownDocument own(rows);
    own.load("own\r\n", false);
    LyricDocument document;
    document.replaceRows(Sheet::fromBytes("[]given\r\n"), Encoding::ShiftJis);
    DocumentSignals source(document);
    // Set up after both documents are loaded, so the one reset counted comes from `show` itself.
    QSignalSpy resets(&rows, &RowList::modelReset);
    rows.show(source);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(shown(rows, 0), QStringLiteral("[]given"));
    QSignalSpy changed(&rows, &RowList::dataChanged);
    document.tap("[00:01:00]");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(shown(rows, 0), QStringLiteral("[00:01:00]given"));
}

class ListBoxView : public testing::Test {
protected:
    // At 100 pixels high the list holds a small part of the 500 rows, which gives the tests
    // something to scroll. Waiting for the window to be exposed matters to those that compare what
    // is on the screen; if the wait fails, the test body is not run.
    void SetUp() override {
        std::string file;
        for (int i = 0; i < 500; ++i) {
            file += "[]row " + std::to_string(i) + "\r\n";
        }
        lyrics.load(file, false);
        box.resize(200, 100);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    }

    // The whole row must lie inside the viewport; one cut by an edge counts as out of sight.
    bool rowVisible(std::size_t index) const {
        return box.viewport()->rect().contains(box.rowRect(index));
    }

    // Must come before `lyrics`, which is built from this list's model and has to be destroyed
    // before it.
    ListBox box;
    ShownDocument lyrics{box.Items()};
};

TEST_F(ListBoxView, selectKeepsOneRowSelectedAndScrollsItIntoView) {
    EXPECT_EQ(box.selected(), std::nullopt);
    ASSERT_FALSE(rowVisible(400));

    box.select(400);
    EXPECT_EQ(box.selected(), 400U);
    EXPECT_TRUE(rowVisible(400));
    EXPECT_GT(box.verticalScrollBar()->value(), 0);

    // Going back up from row 400 tests scrolling in the other direction, and the pixels show that
    // row 400 did not stay highlighted as well.
    box.select(3);
    EXPECT_EQ(box.selected(), 3U);
    EXPECT_EQ(highlightedRows(box), std::vector<std::size_t>{3});
    EXPECT_TRUE(rowVisible(3));
}

// A file's rows put in place of the shown ones come in one reset: the view never sees an
// empty list on the way, so the scroll bar does not drop out and come back. A failed load
// leaves the list empty.
TEST_F(ListBoxView, aLoadReplacesTheRowsInOneReset) {
    permina::testing::TempFolder folder;
    std::string file;
    for (int i = 0; i < 800; ++i) {
        file += "[]line " + std::to_string(i) + "\r\n";
    }
    const QString path = folder.write("lyrics.txt", file);
    QSignalSpy resets(&box.Items(), &RowList::modelReset);
    QSignalSpy ranges(box.verticalScrollBar(), &QScrollBar::rangeChanged);

    // Gives back a function that reads the file when called, so the reading happens inside
    // `replaceRows` and a failure there is the document's to handle.
    const auto read = [](const QString& from) {
        return [from] { return permina::core::loadSheet(permina::platform::readWholeFile(from)); };
    };
    lyrics.document.replaceRows(read(path));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(box.Items().count(), 800U);
    EXPECT_EQ(shown(box.Items(), 799), "[]line 799");
    for (const QList<QVariant>& range : ranges) {
        // The second argument of rangeChanged is the new maximum. A maximum of 0 would mean that
        // the list had for a moment nothing to scroll.
        EXPECT_GT(range.at(1).toInt(), 0) << "the scroll bar went away on the way";
    }

    // The exception reaches the caller, yet the list is still reset once more, from 800 rows to
    // none.
    EXPECT_THROW(lyrics.document.replaceRows(read(folder.path(QString()))),
                 permina::platform::Failure);
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(box.Items().count(), 0U);
}

// Rows in sight are moved, not drawn again, when the list scrolls a little: what shows after each
// step is what a drawing of the whole shows.
TEST_F(ListBoxView, rowsMovedByAScrollLookAsIfDrawnAnew) {
    // Takes the pixels really on the screen, after the pending paint events have run. The window
    // is grabbed from the viewport's corner, as the list's frame lies outside the viewport.
    const auto shown = [&] {
        QApplication::processEvents();
        const QPoint at = box.viewport()->mapTo(&box, QPoint());
        return box.screen()
            ->grabWindow(box.winId(), at.x(), at.y(), box.viewport()->width(),
                         box.viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // `grab` has the viewport paint itself from scratch, which makes it the picture to compare
    // with. Both are turned into one format so that a different pixel layout cannot make equal
    // pictures differ.
    const auto whole = [&] {
        return box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Before anything scrolls the two ways of taking a picture must agree, or the later
    // comparisons would say nothing about scrolling.
    ASSERT_EQ(shown(), whole());
    // Rows with a look of their own are among those moved, so a mark left behind or painted twice
    // would show.
    box.setPassedRow(2);
    box.setMarkedRow(4);
    // Down a row at a time past the bottom, a jump, a page up, and back up a row at a time.
    for (std::size_t row = 0; row < 12; ++row) {
        box.select(row);
        ASSERT_EQ(shown(), whole()) << "row " << row;
    }
    // Makes sure the loop really went past the bottom edge; without a scroll its comparisons would
    // prove little.
    EXPECT_GT(box.verticalScrollBar()->value(), 0);
    box.verticalScrollBar()->setValue(300);
    ASSERT_EQ(shown(), whole()) << "after the jump";
    box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_EQ(shown(), whole()) << "after a page up";
    for (std::size_t row = 0; row < 4; ++row) {
        box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        ASSERT_EQ(shown(), whole()) << "a row up, " << row;
    }
}

TEST_F(ListBoxView, aClickSelectsOnlyTheClickedRow) {
    box.select(0);
    const QRect second = box.rowRect(1);
    // Control is held because in a list with multiple selection it would add row 1 to row 0; here
    // row 1 has to replace it.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(box.selected(), 1U);
    EXPECT_EQ(highlightedRows(box), std::vector<std::size_t>{1});
}

TEST_F(ListBoxView, rowsAreOneColumnOfOneHeightFillingTheWidth) {
    const QRect first = box.rowRect(0);
    EXPECT_EQ(first.topLeft(), QPoint(0, 0));
    EXPECT_EQ(first.width(), box.viewport()->width());
    EXPECT_GE(first.height(), box.fontMetrics().height());
    box.select(499);
    // The index equals the row count, 500, so the new row goes right after row 499.
    lyrics.document.apply(Edit::append(500, "[]a row added at the end"));
    box.select(500);
    const QRect added = box.rowRect(500);
    EXPECT_EQ(added.height(), first.height());
    EXPECT_TRUE(box.viewport()->rect().contains(added));

    // A bigger font makes every row taller.
    QFont bigger = box.font();
    // `pixelSize` is -1 for a font set in points, and then 30 pixels are used. A font of 12 pixels
    // becomes 24.
    bigger.setPixelSize(bigger.pixelSize() > 0 ? bigger.pixelSize() * 2 : 30);
    box.setFont(bigger);
    EXPECT_GT(box.rowRect(0).height(), first.height());
}

TEST_F(ListBoxView, arrowKeysMoveTheSelectionAndTabLeavesTheList) {
    box.setFocus();
    box.select(5);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.selected(), 6U);
    QTest::keyClick(&box, Qt::Key_Up);
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.selected(), 4U);

    // Tab moves on to the next control instead of along the rows.
    QWidget window;
    // The window is declared before the widgets inside it, so they are destroyed first and take
    // themselves out of it; in the other order it would try to delete objects on the stack.
    ListBox inWindow(&window);
    ShownDocument inWindowLyrics(inWindow.Items());
    // Created after the list, which puts it next in the tab order.
    QLineEdit next(&window);
    inWindowLyrics.load("a\r\nb\r\n", false);
    window.show();
    // Keyboard focus is given to a widget only in the active window, so `hasFocus` below depends
    // on this and on the wait.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    inWindow.setFocus();
    inWindow.select(0);
    QTest::keyClick(&inWindow, Qt::Key_Tab);
    EXPECT_TRUE(next.hasFocus());
    EXPECT_EQ(inWindow.selected(), 0U);
}

TEST_F(ListBoxView, removingAllRowsRemovesTheSelection) {
    box.select(10);
    lyrics.document.clear();
    EXPECT_EQ(box.selected(), std::nullopt);
    // With no rows to fill, the tap adds a row, which becomes row 0. The select(0) below needs it.
    lyrics.document.tap("[]new");
    EXPECT_EQ(box.selected(), std::nullopt) << "a new row does not inherit the old selection";

    box.select(0);
    lyrics.load("a\r\nb\r\n", false);
    EXPECT_EQ(box.selected(), std::nullopt) << "a newly loaded file starts unselected";
}

TEST_F(ListBoxView, pageHomeAndEndKeysMoveTheSelectionAndKeepItInSight) {
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.selected(), 0U) << "from no selection, the first row";
    QTest::keyClick(&box, Qt::Key_End);
    EXPECT_EQ(box.selected(), 499U);
    EXPECT_TRUE(rowVisible(499));
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.selected(), 499U) << "the last row stays the last";
    QTest::keyClick(&box, Qt::Key_PageUp);
    const std::size_t afterPageUp = *box.selected();
    EXPECT_LT(afterPageUp, 499U);
    // The row height depends on the font, so the landing row is only bounded: 491 to 498 from row
    // 499, about one view's height up.
    EXPECT_GT(afterPageUp, 490U);
    EXPECT_TRUE(rowVisible(afterPageUp));
    QTest::keyClick(&box, Qt::Key_PageDown);
    EXPECT_EQ(box.selected(), 499U);
    QTest::keyClick(&box, Qt::Key_Home);
    EXPECT_EQ(box.selected(), 0U);
    EXPECT_TRUE(rowVisible(0));
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
}

TEST_F(ListBoxView, wheelAndScrollBarMoveTheRowsInSightWithoutSelecting) {
    const QPoint middle = box.viewport()->rect().center();
    // An angle of -120 is one notch of a common mouse wheel turned towards the user, which scrolls
    // down. The event goes to the viewport, where real wheel events arrive.
    QWheelEvent wheel(middle, box.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box.viewport(), &wheel);
    EXPECT_GT(box.topRow(), 0U);
    EXPECT_EQ(box.selected(), std::nullopt);

    // The scroll bar counts in rows, not pixels, so the value 200 puts row 200 at the top.
    box.verticalScrollBar()->setValue(200);
    EXPECT_EQ(box.topRow(), 200U);
    EXPECT_EQ(box.rowAt(box.rowRect(203).center()), 203U);
    EXPECT_EQ(shown(box.Items(), 203), QStringLiteral("[]row 203"));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, box.rowRect(202).center());
    EXPECT_EQ(box.selected(), 202U);
    EXPECT_EQ(highlightedRows(box), std::vector<std::size_t>{202});

    // Scrolled to the end, the last row lies whole in sight.
    box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum());
    EXPECT_TRUE(rowVisible(499));
    EXPECT_EQ(box.rowAt(box.rowRect(499).center()), 499U);
    // One pixel below the last row there is no row, and `rowAt` says so instead of giving the
    // nearest one.
    EXPECT_EQ(box.rowAt(QPoint(1, box.rowRect(499).bottom() + 1)), std::nullopt);
}

TEST_F(ListBoxView, aMarkedRowIsDrawnApartFromTheSelection) {
    // Reads a pixel near the left edge at half the row's height. `highlightedRows` looks at the
    // right end, so the mark and the selection are told apart by place as well as by colour.
    const auto leftEdge = [this](std::size_t index) {
        const QImage image = box.viewport()->grab().toImage();
        return image.pixelColor(QPoint(1, box.rowRect(index).center().y()) *
                                image.devicePixelRatio());
    };
    const QColor plain = leftEdge(2);
    box.setMarkedRow(2);
    EXPECT_EQ(box.markedRow(), 2U);
    EXPECT_NE(leftEdge(2), plain);
    EXPECT_EQ(leftEdge(1), plain);
    EXPECT_EQ(box.selected(), std::nullopt);
    EXPECT_TRUE(highlightedRows(box).empty());

    box.setMarkedRow(std::nullopt);
    EXPECT_EQ(leftEdge(2), plain);
    box.setMarkedRow(4);
    lyrics.load("a\r\n", false);
    EXPECT_EQ(box.markedRow(), std::nullopt) << "a new file's rows are not the old ones";
}

// For the styles whose items the list draws itself, rows look exactly as the style would draw
// them: each state a row can be in, short and cut text, Japanese and none, focused or not. A
// style behind a proxy is left to draw its items, which gives the picture to match.
TEST(ListBoxLook, rowsLookAsTheStyleItselfDrawsThem) {
    for (const char* name : {"Fusion", "Windows"}) {
        SCOPED_TRACE(name);
        // The styles are declared before the window and the list because `setStyle` does not take
        // ownership; they must outlive the widgets that use them.
        const std::unique_ptr<QStyle> own(QStyleFactory::create(QString::fromLatin1(name)));
        ASSERT_NE(own, nullptr);
        // Confirms that the factory gave the very class asked for, such as QFusionStyle, and not
        // some other style under that name.
        ASSERT_STREQ(own->metaObject()->className(), (std::string("Q") + name + "Style").c_str());
        // The proxy owns the style it wraps, so that one needs no owner here.
        QProxyStyle proxy(QStyleFactory::create(QString::fromLatin1(name)));

        QWidget window;
        ListBox box(&window);
        ShownDocument lyrics(box.Items());
        // Rows 0 to 6 are a short one, an empty one, one too long for the width, a Japanese one,
        // the passed one, the marked one and a plain last one. The indices set below rely on this
        // order.
        lyrics.load("[]short\r\n\r\n[01:02:03]" + std::string(300, 'w') +
                        "\r\n[]\xE6\xAD\x8C\xE8\xA9\x9E\r\n" + "[]passed\r\n[]marked\r\nlast\r\n",
                    true);
        box.resize(200, 160);
        window.resize(220, 180);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box.setPassedRow(4);
        box.setMarkedRow(5);
        box.select(3);
        // Sets the style anew for each picture, so it does not matter which argument of the
        // comparisons below is evaluated first.
        const auto picture = [&](QStyle* style) {
            box.setStyle(style);
            return box.viewport()->grab().toImage();
        };
        box.setFocus();
        EXPECT_EQ(picture(own.get()), picture(&proxy)) << "focused";
        box.select(2);
        EXPECT_EQ(picture(own.get()), picture(&proxy)) << "a long row selected";
        box.clearFocus();
        EXPECT_EQ(picture(own.get()), picture(&proxy)) << "without the focus";
        box.setEnabled(false);
        EXPECT_EQ(picture(own.get()), picture(&proxy)) << "disabled";
        // Hands the list back to the application's style while `own` and `proxy` still exist.
        box.setStyle(nullptr);
    }
}

TEST_F(ListBoxView, doubleClickTellsTheRowAndRemovingTheLastRowDropsItsSelection) {
    QSignalSpy doubleClicked(&box, &ListBox::rowDoubleClicked);
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, box.rowRect(3).center());
    ASSERT_EQ(doubleClicked.count(), 1);
    EXPECT_EQ(doubleClicked.at(0).at(0).value<std::size_t>(), 3U);
    EXPECT_EQ(box.selected(), 3U);

    auto& document = lyrics.document;
    document.apply(Edit::append(500, "[00:01:00]"));
    document.apply(Edit::append(501, "[00:02:00]"));
    box.select(501);
    // Takes away row 501, the selected one. The selection has to go with it and not slip to row
    // 500, which is now the last.
    document.undo();
    EXPECT_EQ(box.Items().count(), 501U);
    EXPECT_EQ(box.selected(), std::nullopt);
    box.select(500);
    document.undo();
    EXPECT_EQ(box.Items().row(box.Items().count() - 1), "[]row 499");
}

TEST_F(ListBoxView, contextMenusWorkOnTheRows) {
    // A menu of the list's own actions.
    QAction action(QStringLiteral("tag"));
    box.addAction(&action);
    box.setContextMenuPolicy(Qt::ActionsContextMenu);
    // The menu opened by `sendEvent` below runs its own event loop and returns when it closes. The
    // timer must therefore be set beforehand, to fire inside that loop and look at the menu.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            auto* menu = qobject_cast<QMenu*>(popup);
            // A failed assertion leaves only this lambda, not the test around it.
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->actions().size(), 1);
            EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("tag"));
            // Without this the menu's loop would go on and `sendEvent` would not return.
            menu->close();
        } else {
            ADD_FAILURE() << "no menu came up";
        }
    });
    const QPoint at = box.rowRect(2).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
    QApplication::sendEvent(box.viewport(), &menuEvent);

    // A menu made by the program, told where the user asked for it.
    box.setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(&box, &ListBox::customContextMenuRequested);
    QContextMenuEvent custom(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
    QApplication::sendEvent(box.viewport(), &custom);
    ASSERT_EQ(requested.count(), 1);
    // The position is one within the viewport, so it can go straight to `rowAt`.
    EXPECT_EQ(box.rowAt(requested.at(0).at(0).toPoint()), 2U);
}

// A row of megabytes shows its start, marked as going on; its bytes stay whole.
TEST(RowList, longRowsShowTheirStartWithAMarkAndKeepEveryByte) {
    const std::string longRow = "[]" + std::string(5000000, 'x');
    // Exactly the longest row checked to show whole; 4097 below leaves room for that many
    // characters and the mark.
    const std::string limitRow(4096, 'y');
    RowList rows;
    ShownDocument lyrics(rows);
    lyrics.load(longRow + "\r\n" + limitRow + "\r\n", false);
    const QString text = shown(rows, 0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[]xxx")));
    EXPECT_TRUE(text.endsWith(QChar(0x2026)));
    EXPECT_LE(text.size(), 4097);
    EXPECT_GE(text.size(), 1000);
    EXPECT_EQ(shown(rows, 1), QString::fromStdString(limitRow)) << "a row that fits shows whole";
    EXPECT_EQ(rows.row(0), longRow);
    EXPECT_EQ(rows.sheet().toBytes(), longRow + "\r\n" + limitRow + "\r\n");

    // Cut in Shift-JIS text, the last character shown is whole.
    std::string kana;
    for (int i = 0; i < 3000; ++i) {
        kana += "\x83\x5c"; // ソ
    }
    // The single "x" shifts the two-byte characters to odd offsets. After 4096 bytes, for example,
    // come "x", 2047 whole characters and the lead byte of the next, so a plain cut there would
    // split a character and show a replacement mark.
    lyrics.load("x" + kana + "\r\n", false);
    const QString cut = shown(rows, 0);
    EXPECT_FALSE(cut.contains(QChar::ReplacementCharacter));
    // The last character is the mark that the row goes on, so the one before it is the last of the
    // text.
    EXPECT_EQ(cut.at(cut.size() - 2), QChar(0x30BD)); // ソ
}

// A UTF-8 file may begin with a byte-order mark: it is not shown, and it is kept.
TEST(RowList, byteOrderMarkOfAUtf8FileIsNotShownButKept) {
    // The second row begins with the same three bytes, so the comparison of the whole file also
    // shows that they are kept away from its start.
    const std::string file = "\xEF\xBB\xBF[]\xe6\xad\x8c\r\n\xEF\xBB\xBFx\r\n"s;
    RowList rows;
    ShownDocument lyrics(rows);
    lyrics.load(file, true);
    EXPECT_EQ(shown(rows, 0), QStringLiteral("[]歌"));
    EXPECT_EQ(rows.row(0), "\xEF\xBB\xBF[]\xe6\xad\x8c"s);
    EXPECT_EQ(rows.sheet().toBytes(), file);
}

} // namespace
