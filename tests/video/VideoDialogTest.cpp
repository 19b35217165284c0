// The video dialog alone, over a hand-written script: what it says, previews and renders.
#include "VideoDialog.h"
#include "audio/SongFiles.h"
#include "platform/Failure.h"
#include "support/TestSupport.h"
#include "video/VideoFiles.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using permina::app::VideoChoices;
using permina::app::VideoDialog;
using permina::testing::TempFolder;

// The one event shows from 200 to 2400 ms. Each `\kf80` wipes its square for 80 hundredths of a
// second, so the first is swept from 200 to 1000 ms and the second from 1000 to 1800 ms. The times
// picked in the tests rest on this.
std::string script() {
    return permina::testing::assScript(
        "Noto Sans CJK JP",
        {"0:00:00.20,0:00:02.40,Lyric,,0,0,0,,{\\an7\\pos(100,300)}{\\kf80}■{\\kf80}■"});
}

struct Fixture {
    TempFolder folder;
    QString song;
    QString target;
    Fixture() {
        song = folder.path(QStringLiteral("song.wav"));
        // Three seconds of samples: this has to agree with `songMs` in `source()` and with the 90
        // frames expected of a finished render.
        permina::testing::writeClickWav(song.toStdString(),
                                        std::int64_t{3} * permina::testing::kSongRate, {});
        target = folder.path(QStringLiteral("video.mp4"));
    }
    // The song is a parameter so that a test can pass an empty path for a dialog without one. The
    // `target` callback holds `this`, so the fixture must outlive the dialog; the tests declare it
    // first.
    VideoDialog::Source source(QString songPath) const {
        VideoDialog::Source made;
        made.song = std::move(songPath);
        made.songMs = 3000;
        made.styles = {QStringLiteral("標準")};
        made.script = [](const QString&, QSize) { return script(); };
        made.target = [this] { return target; };
        return made;
    }
    // The same size as the default PlayRes of `assScript()`, so a script position such as
    // (100,300) is that very pixel of the frame.
    VideoChoices small() const {
        VideoChoices choices;
        choices.size = QSize(1280, 720);
        return choices;
    }
};

QString notesOf(const VideoDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("videoNotes"))->text();
}

TEST(VideoDialogTest, WithoutASongItSaysSoAndOffersNoRender) {
    const Fixture fixture;
    VideoDialog dialog(nullptr, fixture.source({}), fixture.small());
    EXPECT_TRUE(notesOf(dialog).contains(QStringLiteral("曲が要ります")));
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text().startsWith(QStringLiteral("書き出す"))) {
            EXPECT_FALSE(button->isEnabled());
        }
    }
    // Called directly, past the disabled button: the dialog itself has to refuse.
    dialog.startRender();
    EXPECT_FALSE(dialog.rendering());
}

TEST(VideoDialogTest, ThePreviewIsTheFrameAtTheChosenTimeAndItsNotesAreShown) {
    const Fixture fixture;
    VideoDialog::Source source = fixture.source(fixture.song);
    source.notes = [](const QString&, QSize) { return QStringLiteral("行 3 は曲の後"); };
    VideoDialog dialog(nullptr, std::move(source), fixture.small());
    dialog.findChild<QSlider*>()->setValue(1000);
    dialog.updatePreview();
    ASSERT_EQ(dialog.preview().size(), QSize(1280, 720));
    // The expected frame is built without the dialog. Size and frame rate stay at the request's
    // defaults, so the equality below also needs those to agree with `small()`.
    permina::platform::VideoRequest request;
    request.song = fixture.song;
    request.script = script();
    request.background = permina::platform::backgroundImage({}, fixture.song, QSize(1280, 720));
    EXPECT_EQ(dialog.preview(), permina::platform::videoFrame(request, 1000));
    // At 100 ms the line, which starts at 200 ms, is not yet up; this shows that the slider's time
    // reaches the preview.
    EXPECT_NE(dialog.preview(), permina::platform::videoFrame(request, 100));
    EXPECT_EQ(notesOf(dialog), QStringLiteral("行 3 は曲の後"));
}

TEST(VideoDialogTest, ABackgroundThatDoesNotReadIsSaidInsteadOfAPreview) {
    const Fixture fixture;
    VideoChoices choices = fixture.small();
    choices.background.kind = permina::platform::VideoBackground::Kind::Image;
    // The file exists but holds plain text, so it is the reading of the picture that fails, not
    // the finding of it.
    choices.background.image = fixture.folder.write(QStringLiteral("cover.png"), "text");
    VideoDialog dialog(nullptr, fixture.source(fixture.song), choices);
    dialog.updatePreview();
    EXPECT_EQ(notesOf(dialog), permina::texts::imageNotRead(choices.background.image));
    dialog.startRender();
    EXPECT_FALSE(dialog.rendering());
    EXPECT_FALSE(QFileInfo::exists(fixture.target));
}

// The render runs while the dialog's own loop goes on; a cancel leaves no file, a render to the
// end leaves the video.
TEST(VideoDialogTest, ARenderCanBeCancelledOrFinished) {
    const Fixture fixture;
    VideoDialog dialog(nullptr, fixture.source(fixture.song), fixture.small());
    // The spy must be connected before the render starts, or an early end would go unrecorded.
    QSignalSpy ended(&dialog, &VideoDialog::renderEnded);

    dialog.startRender();
    ASSERT_TRUE(dialog.rendering());
    dialog.reject(); // the cancel button while rendering
    // `wait()` runs the event loop and counts only a signal that arrives during the wait, so
    // `renderEnded` has to come after `reject()` has returned.
    ASSERT_TRUE(ended.wait(60000));
    // Taking the record out leaves the spy empty, so the `takeFirst()` after the second render
    // reads that render's result.
    EXPECT_FALSE(ended.takeFirst().at(0).toBool());
    EXPECT_FALSE(dialog.rendering());
    EXPECT_FALSE(QFileInfo::exists(fixture.target));
    EXPECT_TRUE(notesOf(dialog).contains(QStringLiteral("やめました")));

    dialog.startRender();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(ended.takeFirst().at(0).toBool());
    EXPECT_EQ(dialog.written(), fixture.target);
    const permina::testing::Probe probe = permina::testing::probe(fixture.target);
    EXPECT_EQ(probe.videoCodec, u"h264");
    EXPECT_EQ(probe.videoFrames, 90);
}

// 10 of 100 steps in 1000 ms is 100 ms a step, so the other 90 need 9000 ms. With nothing done
// there is no pace to go by, and 3 done of 2 makes no sense, so both give no value; all done gives
// 0.
TEST(VideoDialogTest, TimeLeftGrowsFromThePaceSoFar) {
    const struct {
        std::int64_t elapsed, done, total;
        std::optional<std::int64_t> left;
    } cases[] = {{0, 0, 100, std::nullopt},
                 {1000, 10, 100, 9000},
                 {5000, 100, 100, 0},
                 {30, 3, 2, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(permina::app::timeLeftMs(c.elapsed, c.done, c.total), c.left);
    }
}

} // namespace
