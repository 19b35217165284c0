/*
 * Drives the real main window through the fixture and compares what a user would see with fixed
 * values: geometry, texts, tab order, status line, scrolling, quitting and failure messages. Each
 * test gets a fresh fixture, acts on the form by key, click, resize or direct call, then reads the
 * widgets back. Tests that need a lyric file set the global LyricFileName themselves instead of
 * going through a load.
 */
#include "FormFixture.h"
#include "Messages.h"

#include "platform/Failure.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWindow>

using permina::testing::FormFixture;

namespace {

class MainWindow : public FormFixture {};

TEST_F(MainWindow, controlsStandWhereTheFormPutsThem) {
    EXPECT_EQ(form->windowHandle()->title(), "ペルミナ") << "no unsaved mark";
    EXPECT_EQ(form->size(), QSize(477, 233));
    const struct {
        QWidget* control;
        QRect geometry;
        QString text;
    } controls[] = {
        {form->start, {9, 15, 75, 61}, "スタート"},     {form->stop, {180, 51, 75, 25}, "ストップ"},
        {form->reset, {265, 51, 75, 25}, "リセット"},   {form->lap, {94, 51, 75, 25}, "挿入"},
        {form->load, {26, 184, 75, 25}, "ロード"},      {form->save, {375, 184, 75, 25}, "セーブ"},
        {form->quit, {358, 14, 75, 25}, "終了"},        {form->clear, {259, 184, 75, 25}, "消去"},
        {form->reload, {142, 184, 75, 25}, "リロード"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->geometry(), c.geometry) << c.text.toStdString();
        // The table holds plain QWidget pointers, and this cast is unchecked, so a row added to it
        // must name a button.
        EXPECT_EQ(static_cast<QAbstractButton*>(c.control)->text(), c.text);
    }
    EXPECT_EQ(form->lylic->geometry(), QRect(10, 80, 452, 97));
    EXPECT_EQ(form->time->geometry(), QRect(149, 21, 121, 20));
    EXPECT_EQ(form->label->text(), "経過時間");
    EXPECT_EQ(form->SpeedButton1->toolTip(), "ヘルプ");
    EXPECT_EQ(form->SpeedButton2->toolTip(), "このソフトについて");
    EXPECT_EQ(form->SpeedButton1->geometry(), QRect(368, 47, 23, 22));
    EXPECT_EQ(form->SpeedButton2->geometry(), QRect(400, 47, 23, 22));
    // The bar fills the last 19 pixel rows of the form: 214 + 19 = 233.
    EXPECT_EQ(form->StatusBar1->geometry(), QRect(0, 214, 477, 19));
    EXPECT_EQ(form->time->font().pixelSize(), 12);
    EXPECT_FALSE(form->windowIcon().isNull());
}

TEST_F(MainWindow, tabVisitsEnabledControlsInOrder) {
    form->start->setFocus();
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        // The key goes to whichever widget has focus now, so each pass starts where the previous
        // Tab landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    // The fifth Tab is back on start, which shows that the cycle closes and that no other control
    // takes part in it.
    EXPECT_EQ(visited, QStringList({"lylic", "time", "load", "quit", "start"}));
}

TEST_F(MainWindow, statusReplacesTheWholeLine) {
    form->Status(QStringLiteral("  spaced  "));
    EXPECT_EQ(status(), "  spaced  ");
    // The same text again must leave one copy, not two joined together.
    form->Status(QStringLiteral("  spaced  "));
    EXPECT_EQ(status(), "  spaced  ");
    form->Status({});
    EXPECT_EQ(status(), "");
}

TEST_F(MainWindow, smallerThanTheLayoutItScrollsAndTheStatusBarStaysAtTheBottom) {
    form->resize(300, 150);
    // Pending layout and resize events are handled first, so that the geometry read below is
    // current.
    QApplication::processEvents();
    auto* area = form->findChild<QScrollArea*>(QStringLiteral("clientArea"));
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    // QRect::bottom() is top + height - 1, so a bar flush with a 150 pixel high window ends at
    // 149.
    EXPECT_EQ(form->StatusBar1->geometry().bottom(), form->height() - 1);
    // Geometry is relative to the parent widget, so the button keeps its place in the layout while
    // the view around it shrinks.
    EXPECT_EQ(form->start->geometry(), QRect(9, 15, 75, 61));

    form->resize(700, 400);
    QApplication::processEvents();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_EQ(form->StatusBar1->geometry(), QRect(0, 381, 700, 19));
    EXPECT_EQ(form->quit->geometry(), QRect(358, 14, 75, 25));
}

TEST_F(MainWindow, quitClosesAtOnceEvenWhileRunningWithUnsavedRows) {
    LyricFileName = folder.write("song.txt", "[]a\r\n");
    click(form->start);
    click(form->lap);
    click(form->quit);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(folder.read("song.txt"), "[]a\r\n") << "nothing is saved on the way out";
}

TEST_F(MainWindow, aFailureInAHandlerIsShownAndTheWindowGoesOn) {
    // A reload of a file that has gone away fails inside the handler.
    LyricFileName = folder.path(QStringLiteral("gone.txt"));
    // Nothing was loaded here, and a click on a disabled button would never reach the handler.
    form->reload->setEnabled(true);
    form->Status(QStringLiteral("before"));
    click(form->reload);
    // Stops the test here if no failure was recorded, since front() needs a non-empty list.
    ASSERT_EQ(failures.texts.size(), 1);
    EXPECT_EQ(failures.texts.front(), permina::texts::cannotOpenFile(LyricFileName) + '.');
    EXPECT_EQ(failures.captions.front(), "ペルミナ");
    EXPECT_EQ(status(), "before") << "the rest of the handler is skipped";

    click(form->start);
    EXPECT_EQ(status(), texts::kStarted);
}

} // namespace
