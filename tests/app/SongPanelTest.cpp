// The song panel through the real window: it comes with a song and goes with it, its waveform
// marks the sheet's tags, a click seeks and a marker dragged sets its tag.
#include "SongPanel.h"
#include "../audio/SongFiles.h"
#include "FormFixture.h"
#include "platform/audio/NullOutput.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

namespace {

using permina::app::SongPanel;

using permina::audio::NullOutput;
using permina::platform::SongPlayer;
using permina::platform::Waveform;
using permina::testing::FormFixture;
using Rows = std::vector<std::string>;

constexpr std::int64_t kRate = permina::testing::kSongRate;
constexpr std::int64_t kSongMs = 20000;
const QPoint kInList{200, 120};

class SongPanelTest : public FormFixture {
protected:
    void SetUp() override {
        SongPlayer::setOutputFactory([this] {
            auto made = std::make_unique<NullOutput>();
            output = made.get();
            return made;
        });
        FormFixture::SetUp();
        wav = folder.path(QStringLiteral("song.wav"));
        permina::testing::writeClickWav(wav.toStdString(), kSongMs * kRate / 1000,
                                        {kRate, 5 * kRate, 12 * kRate});
    }
    void TearDown() override {
        FormFixture::TearDown();
        SongPlayer::setOutputFactory({});
    }

    SongPlayer& song() { return form->songControls().song(); }
    SongPanel* panel() const { return form->findChild<SongPanel*>(); }
    Waveform& waveform() const { return *panel()->waveform; }
    void bind(const QString& path) {
        form->WMDropFiles({path}, kInList);
        ASSERT_TRUE(song().isBound());
        ASSERT_NE(panel(), nullptr);
        ASSERT_TRUE(panel()->isVisible());
    }
    void load(const std::string& bytes) {
        form->WMDropFiles({folder.write("lyrics.txt", bytes)}, kInList);
        ASSERT_EQ(failures.texts.size(), 0);
    }
    // Geometry of every control the form places, the window's size first.
    std::vector<QRect> layout() const {
        std::vector<QRect> rects{QRect(QPoint(), form->size())};
        for (const QWidget* control : std::initializer_list<const QWidget*>{
                 form->start, form->lylic, form->stop, form->time, form->reset, form->load,
                 form->save, form->lap, form->StatusBar1, form->quit, form->clear, form->reload,
                 form->label}) {
            rects.push_back(control->geometry());
        }
        return rects;
    }
    // Presses at `from`, moves to `to` in steps, releases there.
    void drag(QWidget* widget, QPoint from, QPoint to) {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(widget, from + (to - from) * step / 4);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }

    QString wav;
    NullOutput* output = nullptr;
};

TEST_F(SongPanelTest, comesWithASongBelowTheControlsAndTheOldLayoutReturnsWhenItIsClosed) {
    load("[00:01:00]one\r\n[]two\r\n");
    form->Status({});
    QApplication::processEvents();
    const std::vector<QRect> before = layout();
    const QImage pixels = form->grab().toImage();
    EXPECT_EQ(form->findChild<SongPanel*>(), nullptr) << "nothing is made before a song is bound";

    bind(wav);
    EXPECT_EQ(form->size(), QSize(477, 233 + SongPanel::kHeight));
    EXPECT_EQ(panel()->geometry(), QRect(0, 214, 477, SongPanel::kHeight));
    EXPECT_EQ(form->StatusBar1->geometry(), QRect(0, 214 + SongPanel::kHeight, 477, 19));
    EXPECT_EQ(form->lylic->geometry(), QRect(10, 80, 452, 97));
    EXPECT_EQ(form->save->geometry(), QRect(375, 184, 75, 25));
    EXPECT_EQ(panel()->title->text(), QStringLiteral("song.wav")) << "no tags: the file's name";
    EXPECT_EQ(panel()->time->text(), QStringLiteral("00:00 / 00:20"));

    // The list takes what the window grows by; the buttons below it and the panel follow.
    form->resize(677, 233 + SongPanel::kHeight + 150);
    QApplication::processEvents();
    EXPECT_EQ(form->lylic->geometry(), QRect(10, 80, 652, 247));
    EXPECT_EQ(form->save->geometry(), QRect(375, 334, 75, 25));
    EXPECT_EQ(form->load->geometry(), QRect(26, 334, 75, 25));
    EXPECT_EQ(panel()->geometry(), QRect(0, 364, 677, SongPanel::kHeight));
    EXPECT_EQ(form->start->geometry(), QRect(9, 15, 75, 61));

    form->songControls().closeClick();
    form->Status({}); // the status line says the song was closed
    QApplication::processEvents();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(layout(), before);
    EXPECT_TRUE(form->grab().toImage() == pixels) << "the window looks as it did, pixel for pixel";

    bind(wav); // again: the same panel, the same growth
    EXPECT_EQ(form->size(), QSize(477, 233 + SongPanel::kHeight));
    form->WMDropFiles({folder.write("not a song.mp3", "text\r\n")}, kInList);
    EXPECT_TRUE(panel()->isVisible()) << "a failed bind keeps the song bound before";
}

TEST_F(SongPanelTest, namesTheSongByItsOwnTagsAndShowsItsTempo) {
    const QString mp3 = folder.path(QStringLiteral("tagged.mp3"));
    ASSERT_EQ(
        QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", wav, "-metadata",
                                     "title=夜の歌", "-metadata", "artist=歌い手", mp3}),
        0);
    bind(mp3);
    EXPECT_EQ(panel()->title->text(), QStringLiteral("夜の歌 — 歌い手"));
    EXPECT_EQ(panel()->tempo->value(), 100);

    panel()->tempo->setValue(70); // typed or stepped in the box
    EXPECT_EQ(song().tempo(), 70);
    form->lylic->setFocus();
    QTest::keyClick(form->lylic, Qt::Key_Down, Qt::ControlModifier); // slower by key
    panel()->refresh();
    EXPECT_EQ(panel()->tempo->value(), 65) << "the box shows the tempo however it was set";
}

TEST_F(SongPanelTest, everyTagIsAMarkerWhereItsTagIsAndTheSelectedRowsStandOut) {
    load("[00:01:00]one\r\n[00:03:00]t[00:03:50]w[00:04:00]\r\n[]three\r\n[00:08:00]four\r\n");
    bind(wav);
    QApplication::processEvents();
    const std::vector<permina::core::TagMark> expected{
        {0, 0, 1000}, {1, 0, 3000}, {1, 1, 3500}, {1, 2, 4000}, {3, 0, 8000}};
    EXPECT_EQ(waveform().marks(), expected);
    for (const auto& mark : expected) {
        const auto handle = waveform().markerHandle(mark.row, mark.tag);
        ASSERT_TRUE(handle) << mark.row;
        EXPECT_EQ(handle->x(), waveform().zoomX(mark.milliseconds));
    }

    // The drawn markers: the selected row's in their own colour, the others alike.
    form->lylic->select(1);
    QApplication::processEvents();
    const QImage image = waveform().grab().toImage();
    const int foot = waveform().zoomArea().bottom() - 2;
    const auto colourAt = [&](std::int64_t ms) {
        return image.pixelColor(waveform().zoomX(ms), foot);
    };
    EXPECT_EQ(colourAt(1000), colourAt(8000));
    EXPECT_NE(colourAt(3000), colourAt(1000));
    EXPECT_EQ(colourAt(3000), colourAt(3500)) << "the unit tags of the selected row too";
    EXPECT_NE(colourAt(1000), image.pixelColor(waveform().zoomX(2000), foot)) << "no marker there";

    // Edits move the markers; taken back, they return.
    form->lylic->select(0);
    QTest::keyClick(form->lylic, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(waveform().marks().front().milliseconds, 1010);
    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier); // undo
    EXPECT_EQ(waveform().marks(), expected);
}

// A shift moves the markers of its row and every row after it, the tags inside rows with them;
// taken back, they return.
TEST_F(SongPanelTest, aShiftMovesTheMarkersOfEveryRowFromTheSelectedOne) {
    load("[00:01:00]one\r\n[00:03:00]t[00:03:50]w[00:04:00]\r\n[]three\r\n[00:08:00]four\r\n"
         "[00:09:00]five\r\n");
    bind(wav);
    QApplication::processEvents();
    const std::vector<permina::core::TagMark> before = waveform().marks();
    form->lylic->select(1);
    form->lylic->setFocus();
    QTest::keyClick(form->lylic, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    const std::vector<permina::core::TagMark> shifted{{0, 0, 1000}, {1, 0, 3010}, {1, 1, 3510},
                                                      {1, 2, 4010}, {3, 0, 8010}, {4, 0, 9010}};
    EXPECT_EQ(waveform().marks(), shifted);
    const auto handle = waveform().markerHandle(4, 0);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->x(), waveform().zoomX(9010));
    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier); // undo
    EXPECT_EQ(waveform().marks(), before);
    QTest::keyClick(form->lylic, Qt::Key_Y, Qt::ControlModifier); // redo
    EXPECT_EQ(waveform().marks(), shifted);
}

// A marker dragged with Shift held snaps to an onset within 4 pixels of where it is dropped (and
// only then); without Shift it goes where it is dropped, as before.
TEST_F(SongPanelTest, aMarkerDraggedWithShiftSnapsToAnOnsetWithinFourPixels) {
    load("[00:01:00]one\r\n[00:03:00]t[00:03:50]w[00:04:50]\r\n");
    bind(wav);
    QApplication::processEvents();
    waveform().setOnsets({3700});
    form->lylic->select(1);
    form->lylic->setFocus();
    QTest::keyClick(form->lylic, Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(form->lylic, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(waveform().selectedTag(), 1U) << "the chosen unit's tag stands out";
    const auto dragTo = [&](int x, Qt::KeyboardModifiers modifiers) {
        const auto handle = waveform().markerHandle(1, 1);
        ASSERT_TRUE(handle);
        const QPoint to(x, handle->y());
        QTest::mousePress(&waveform(), Qt::LeftButton, modifiers, *handle);
        for (int step = 1; step <= 4; ++step) {
            const QPointF at = *handle + (to - *handle) * step / 4;
            QMouseEvent move(QEvent::MouseMove, at, waveform().mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, modifiers);
            QApplication::sendEvent(&waveform(), &move);
        }
        QTest::mouseRelease(&waveform(), Qt::LeftButton, modifiers, to);
    };
    const int onsetX = waveform().zoomX(3700);
    const auto unitTag = [&] { return form->document().row(1).substr(11, 10); };
    dragTo(onsetX + 3, Qt::ShiftModifier);
    EXPECT_EQ(unitTag(), "[00:03:70]");
    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier);
    dragTo(onsetX + 3, Qt::NoModifier);
    EXPECT_NE(unitTag(), "[00:03:70]") << "without Shift, where it is dropped";
    EXPECT_NE(unitTag(), "[00:03:50]");
    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier);
    dragTo(onsetX + 8, Qt::ShiftModifier);
    EXPECT_NE(unitTag(), "[00:03:70]") << "too far from the onset";
}

// The zoomed view finds the markers in view by their time while the tags run in time order, and
// looks at every one while they do not; the overview's ticks follow each edit.
TEST_F(SongPanelTest, markersOutOfTimeOrderAreDrawnTooAndTheOverviewFollowsEdits) {
    // The first row's marker lies past the zoomed view, before the two in it.
    load("[00:15:00]a\r\n[00:01:00]b\r\n[00:08:00]c\r\n");
    bind(wav);
    const QColor marker(40, 130, 60);
    const auto zoomColour = [&](std::int64_t ms) {
        return waveform().grab().toImage().pixelColor(waveform().zoomX(ms),
                                                      waveform().zoomArea().bottom() - 2);
    };
    const auto overviewColour = [&](std::int64_t ms) {
        const QRect area = waveform().overviewArea();
        return waveform().grab().toImage().pixelColor(static_cast<int>(ms * area.width() / 20000),
                                                      area.bottom() - 1);
    };
    QApplication::processEvents();
    ASSERT_EQ(waveform().viewStart(), 0);
    ASSERT_EQ(waveform().viewSpan(), 10000);
    for (const std::int64_t ms : {1000, 8000}) {
        EXPECT_EQ(zoomColour(ms), marker) << ms << " ms, tags out of order";
    }
    for (const std::int64_t ms : {15000, 1000, 8000}) {
        EXPECT_EQ(overviewColour(ms), marker) << ms << " ms in the overview";
    }

    form->lylic->select(0);
    form->lylic->setFocus();
    QTest::keyClick(form->lylic, Qt::Key_Delete); // the row out of order goes: in order now
    QApplication::processEvents();
    EXPECT_EQ(zoomColour(1000), marker);
    EXPECT_EQ(zoomColour(8000), marker);
    EXPECT_NE(overviewColour(15000), marker) << "the emptied tag's tick is gone";
    EXPECT_EQ(overviewColour(1000), marker);

    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier); // out of order again
    QApplication::processEvents();
    EXPECT_EQ(zoomColour(1000), marker);
    EXPECT_EQ(zoomColour(8000), marker);
    EXPECT_EQ(overviewColour(15000), marker);
}

TEST_F(SongPanelTest, aClickSeeksInTheZoomedViewAndInTheOverview) {
    load("[]one\r\n");
    bind(wav);
    QApplication::processEvents();
    const QRect zoom = waveform().zoomArea();
    const QPoint inZoom(zoom.width() / 2, zoom.center().y());
    const std::int64_t there = waveform().zoomTime(inZoom.x());
    QTest::mouseClick(&waveform(), Qt::LeftButton, {}, inZoom);
    EXPECT_EQ(song().position(), there);
    EXPECT_EQ(form->time->text(), TForm1::GetTimeTag(static_cast<std::int32_t>(there)))
        << "the clock follows the song";

    const QPoint inOverview(waveform().width() * 3 / 4, waveform().overviewArea().center().y());
    QTest::mouseClick(&waveform(), Qt::LeftButton, {}, inOverview);
    EXPECT_NEAR(static_cast<double>(song().position()), 15000, 100);
    panel()->refresh();
    EXPECT_LE(waveform().viewStart(), song().position()) << "the zoomed view follows";
    EXPECT_GT(waveform().viewStart() + waveform().viewSpan(), song().position());

    // The slider: a page is a second.
    panel()->seekSlider->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_NEAR(static_cast<double>(song().position()), 14000, 100);

    // Dragging where no marker is scrolls the view and seeks nowhere.
    const std::int64_t start = waveform().viewStart();
    const std::int64_t position = song().position();
    drag(&waveform(), inZoom, inZoom + QPoint(100, 0));
    EXPECT_LT(waveform().viewStart(), start);
    EXPECT_EQ(song().position(), position);

    // The wheel zooms about the time under the mouse.
    const std::int64_t span = waveform().viewSpan();
    const std::int64_t under = waveform().zoomTime(inZoom.x());
    QWheelEvent wheel(inZoom, waveform().mapToGlobal(inZoom), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&waveform(), &wheel);
    EXPECT_LT(waveform().viewSpan(), span);
    EXPECT_NEAR(static_cast<double>(waveform().zoomTime(inZoom.x())), static_cast<double>(under),
                static_cast<double>(waveform().viewSpan()) / waveform().width() + 1);
}

TEST_F(SongPanelTest, aDraggedMarkerSetsItsTagAsOneUndoableEditAndStopsAtItsNeighbour) {
    load("[00:01:00]one\r\n[]two\r\n[00:03:00]three\r\n[00:06:00]four\r\n");
    bind(wav);
    QApplication::processEvents();
    const auto handle = waveform().markerHandle(2, 0);
    ASSERT_TRUE(handle);

    // A second later.
    const int second = waveform().zoomX(1000) - waveform().zoomX(0);
    drag(&waveform(), *handle, *handle + QPoint(second, 0));
    const std::string moved = rows()[2];
    EXPECT_EQ(moved.substr(0, 4), "[00:") << moved;
    EXPECT_NEAR(permina::core::leadingTag(moved, 2)->milliseconds, 4000, 1000.0 * 2 / second + 10);
    EXPECT_EQ(form->lylic->selected(), 2U);
    EXPECT_EQ(rows()[3], "[00:06:00]four") << "one row changed";

    // Far past the next tag: it stops there.
    const auto again = waveform().markerHandle(2, 0);
    ASSERT_TRUE(again);
    drag(&waveform(), *again, *again + QPoint(second * 5, 0));
    EXPECT_EQ(rows()[2], "[00:06:00]three");

    // Each drag one step back.
    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier); // undo
    EXPECT_EQ(rows()[2], moved);
    QTest::keyClick(form->lylic, Qt::Key_Z, Qt::ControlModifier); // undo
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[]two", "[00:03:00]three", "[00:06:00]four"}));
    EXPECT_EQ(song().position(), 0) << "a drag is no seek";

    // A click on a marker without moving it goes to its tag and edits nothing.
    QTest::mouseClick(&waveform(), Qt::LeftButton, {}, *waveform().markerHandle(0, 0));
    EXPECT_EQ(song().position(), 1000);
    QTest::keyClick(form->lylic, Qt::Key_Y, Qt::ControlModifier); // redo
    EXPECT_EQ(rows()[2], moved) << "the redo history is still there";
}

// The waveform is drawn again only where something changed (the position's line, a tag that came
// or moved, the numbers it hides or lets show): what it shows after each step is what a drawing of
// the whole shows.
TEST_F(SongPanelTest, whatIsDrawnPieceByPieceAsTheSongPlaysAndTagsChangeIsTheWholePicture) {
    // Numbers of two digits, so that the one a tap draws hides the next one's (at 2.3 s), and then
    // one of a row after it but to its left (at 2.8 s).
    std::string rows;
    for (int row = 0; row < 9; ++row) {
        rows += "plain\r\n";
    }
    load(rows + "[00:00:40]one\r\n[00:00:70]t[00:00:90]w[00:01:00]\r\n[]three\r\n[]four\r\n" +
         "[]five\r\n[00:02:30]six\r\n[00:02:80]seven\r\n[00:09:00]eight\r\n");
    bind(wav);
    ASSERT_NE(output, nullptr);
    // The outline and the onsets come from threads of their own: the picture holds still first.
    QTRY_VERIFY(panel()->peaks().finished() && form->songControls().onsets().isFound());
    form->startClick(form->start);
    const auto shown = [&] {
        QApplication::processEvents();
        const QPoint at = waveform().mapTo(form.get(), QPoint());
        return form->screen()
            ->grabWindow(form->winId(), at.x(), at.y(), waveform().width(), waveform().height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto whole = [&] {
        return waveform().grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    ASSERT_EQ(shown(), whole());
    const QImage before = shown();
    // Playing (a few of the panel's refreshes), a tap now and then; the last taps add rows.
    for (int step = 1; step <= 60; ++step) {
        output->play(130 * kRate / 1000);
        panel()->refresh();
        if (step % 8 == 0) {
            form->lylic->select(16); // elsewhere, so that only the tap's own marks are drawn anew
            form->Action1Execute(nullptr);
        }
        ASSERT_EQ(shown(), whole()) << "step " << step << ", at " << song().position() << " ms";
    }
    EXPECT_NE(shown(), before) << "the steps changed the picture";
    // Edits of tags before and among the others: a nudge, a reset, and their undo.
    form->lylic->select(11);
    form->lylic->setFocus();
    for (const auto& [key, modifiers] :
         std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Up, Qt::AltModifier},
             {Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier},
             {Qt::Key_Delete, Qt::NoModifier},
             {Qt::Key_Z, Qt::ControlModifier},
             {Qt::Key_Z, Qt::ControlModifier}}) {
        QTest::keyClick(form->lylic, key, modifiers);
        ASSERT_EQ(shown(), whole()) << "after the key " << key;
    }
}

} // namespace
