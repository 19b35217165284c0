#include "platform/ListBox.h"
#include "platform/Failure.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using permina::core::Sheet;
using permina::platform::ListBox;
using permina::platform::RowList;
using namespace std::string_literals;

namespace {

QString shown(const RowList& rows, std::size_t index) {
    return rows.data(rows.index(static_cast<int>(index)), Qt::DisplayRole).toString();
}

struct DisplayCase {
    const char* name;
    std::string row;
    bool showAsUtf8;
    QString shown;
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

class RowDisplay : public testing::TestWithParam<DisplayCase> {};

// Rows are shown decoded and kept as they came, whatever the decoding made of them.
TEST_P(RowDisplay, decodesForTheEyeOnlyAndKeepsTheBytes) {
    const DisplayCase& c = GetParam();
    RowList rows;
    rows.assign(Sheet::fromBytes(c.row + "\r\n"), c.showAsUtf8);
    ASSERT_EQ(rows.count(), 1U);
    EXPECT_EQ(shown(rows, 0), c.shown);
    EXPECT_EQ(rows.row(0), c.row);
    EXPECT_EQ(rows.sheet().toBytes(), c.row + "\r\n");
}

const QString kReplacement(QChar::ReplacementCharacter);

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
    rows.assign(Sheet::fromBytes("[]a\r\nb\r\n"), false);
    QSignalSpy changed(&rows, &RowList::dataChanged);
    QSignalSpy inserted(&rows, &RowList::rowsInserted);

    rows.replace(0, "[00:01:00]a");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    rows.append("[00:02:00]");
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 2);
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(shown(rows, 2), QStringLiteral("[00:02:00]"));
    EXPECT_EQ(rows.sheet().toBytes(), "[00:01:00]a\r\nb\r\n[00:02:00]\r\n");

    EXPECT_THROW(rows.replace(3, "x"), permina::platform::Failure);
    rows.clear();
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(rows.sheet().toBytes(), "");
}

class ListBoxView : public testing::Test {
protected:
    void SetUp() override {
        std::string file;
        for (int i = 0; i < 500; ++i) {
            file += "[]row " + std::to_string(i) + "\r\n";
        }
        box.Items().assign(Sheet::fromBytes(file), false);
        box.resize(200, 100);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    }

    bool rowVisible(std::size_t index) const {
        const QRect rect = box.visualRect(box.Items().index(static_cast<int>(index)));
        return box.viewport()->rect().contains(rect);
    }

    ListBox box;
};

TEST_F(ListBoxView, selectKeepsOneRowSelectedAndScrollsItIntoView) {
    EXPECT_EQ(box.selected(), std::nullopt);
    ASSERT_FALSE(rowVisible(400));

    box.select(400);
    EXPECT_EQ(box.selected(), 400U);
    EXPECT_TRUE(rowVisible(400));
    EXPECT_GT(box.verticalScrollBar()->value(), 0);

    box.select(3);
    EXPECT_EQ(box.selected(), 3U);
    EXPECT_EQ(box.selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(rowVisible(3));
}

TEST_F(ListBoxView, aClickSelectsOnlyTheClickedRow) {
    box.select(0);
    const QRect second = box.visualRect(box.Items().index(1));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(box.selected(), 1U);
    EXPECT_EQ(box.selectionModel()->selectedRows().size(), 1);
}

TEST_F(ListBoxView, rowsAreOneColumnOfOneHeightFillingTheWidth) {
    const QRect first = box.visualRect(box.Items().index(0));
    EXPECT_EQ(first.topLeft(), QPoint(0, 0));
    EXPECT_EQ(first.width(), box.viewport()->width());
    EXPECT_GE(first.height(), box.fontMetrics().height());
    box.select(499);
    box.Items().append("[]a row added at the end");
    box.select(500);
    const QRect added = box.visualRect(box.Items().index(500));
    EXPECT_EQ(added.height(), first.height());
    EXPECT_TRUE(box.viewport()->rect().contains(added));

    // A bigger font makes every row taller.
    QFont bigger = box.font();
    bigger.setPixelSize(bigger.pixelSize() > 0 ? bigger.pixelSize() * 2 : 30);
    box.setFont(bigger);
    EXPECT_GT(box.visualRect(box.Items().index(0)).height(), first.height());
}

TEST_F(ListBoxView, arrowKeysMoveTheSelectionAndTabLeavesTheList) {
    box.setFocus();
    box.select(5);
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.selected(), 6U);
    QTest::keyClick(&box, Qt::Key_Up);
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.selected(), 4U);
    EXPECT_FALSE(box.tabKeyNavigation());
}

TEST_F(ListBoxView, removingAllRowsRemovesTheSelection) {
    box.select(10);
    box.Items().clear();
    EXPECT_EQ(box.selected(), std::nullopt);
    box.Items().append("[]new");
    EXPECT_EQ(box.selected(), std::nullopt) << "a new row does not inherit the old selection";

    box.select(0);
    box.Items().assign(Sheet::fromBytes("a\r\nb\r\n"), false);
    EXPECT_EQ(box.selected(), std::nullopt) << "a newly loaded file starts unselected";
}

} // namespace
