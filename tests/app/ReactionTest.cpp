#include "FormFixture.h"

#include "Messages.h"
#include "ReactionDialog.h"
#include "platform/SongPlayer.h"
#include "platform/audio/NullOutput.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <vector>

namespace {

using permina::app::InitialiseApplication;
using permina::app::ReactionDialog;

using permina::audio::NullOutput;
using permina::platform::SongPlayer;

constexpr std::int64_t kRate = 48000; // the click track's rate
const QString kOffsetKey = QStringLiteral("reactionOffsetMs");

// The window with every song player on a null output whose clock the test moves.
class Reaction : public permina::testing::FormFixture {
protected:
    void SetUp() override {
        SongPlayer::setOutputFactory([this] {
            auto made = std::make_unique<NullOutput>();
            outputs.push_back(made.get());
            return made;
        });
        InitialiseApplication();
        QSettings().remove(kOffsetKey);
        FormFixture::SetUp();
    }
    void TearDown() override {
        FormFixture::TearDown();
        QSettings().remove(kOffsetKey);
        SongPlayer::setOutputFactory({});
    }

    // Starts the click track and taps Enter at each click plus the lateness given for it, then
    // lets the track play to its end.
    void tapAlong(ReactionDialog& dialog, const std::vector<std::int64_t>& lateness) {
        QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
        ASSERT_TRUE(dialog.measuring()) << dialog.resultLabel()->text().toStdString();
        NullOutput* output = outputs.back(); // the dialog's own player
        const permina::core::ClickTrack track;
        std::int64_t heard = 0;
        for (std::size_t i = 0; i < lateness.size(); ++i) {
            const std::int64_t at = track.clickAt(static_cast<int>(i)) + lateness[i];
            output->play((at - heard) * kRate / 1000);
            heard = at;
            QTest::keyClick(&dialog, Qt::Key_Return);
        }
        output->play((track.lengthMs() + 100 - heard) * kRate / 1000);
        QTRY_VERIFY(!dialog.measuring());
    }

    std::vector<NullOutput*> outputs;
};

TEST_F(Reaction, steadyTapsOfferTheirMedianLatenessAndWanderingOnesChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> lateness;
        bool offered;
        std::int32_t offset;
        QString said;
    };
    const std::vector<Case> cases = {
        {"steady, 110 ms late",
         {110, 120, 100, 110, 105, 115, 110, 110, 100, 120},
         true,
         110,
         texts::measureReactionResult(110, 8, 10, 10, 110, 500)},
        {"early taps offer no negative offset", std::vector<std::int64_t>(10, -30), true, 0,
         texts::measureReactionResult(-30, 0, 10, 10, 0, 500)},
        {"too wide to trust",
         {0, 200, 10, 190, 20, 180, 30, 170, 40, 160},
         false,
         0,
         texts::measureReactionTooWide(155)},
        {"too few taps", {100, 100, 100}, false, 0, texts::measureReactionTooFew(3, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReactionDialog dialog(form.get(), 500);
        dialog.show();
        tapAlong(dialog, c.lateness);
        EXPECT_EQ(dialog.resultLabel()->text(), c.said);
        EXPECT_EQ(dialog.takeButton()->isEnabled(), c.offered);
        if (c.offered) {
            QTest::mouseClick(dialog.takeButton(), Qt::LeftButton);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.takenOffset(), c.offset);
        }
    }
}

// Features meet: measured with lyrics loaded and a song bound, the offset takes effect for the
// next tap, is kept, and the song stays as it was.
TEST_F(Reaction, theMenuEntrySetsTheOffsetTheNextTapTakesAndKeepsTheSongBound) {
    const QString song = folder.write("song.wav", permina::core::clickTrackWav({}, 48000));
    const QString lyrics = folder.write("lyrics.txt", "[]one\r\n[]two\r\n");
    form->WMDropFiles({song, lyrics}, {200, 120});
    ASSERT_TRUE(form->songControls().song().isBound());

    QTimer::singleShot(0, [this] {
        auto* dialog = qobject_cast<ReactionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        tapAlong(*dialog, std::vector<std::int64_t>(10, 130));
        QTest::mouseClick(dialog->takeButton(), Qt::LeftButton);
    });
    form->corrections().measureReactionAction()->trigger();
    EXPECT_EQ(form->corrections().reactionOffset(), 130);
    EXPECT_EQ(QSettings().value(kOffsetKey).toInt(), 130);
    EXPECT_EQ(status(), texts::reactionOffsetSet(130));
    EXPECT_TRUE(form->songControls().song().isBound());
    EXPECT_EQ(form->songControls().song().path(), song);

    // Cancelled: nothing changes.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    form->corrections().measureReactionAction()->trigger();
    EXPECT_EQ(form->corrections().reactionOffset(), 130);

    // The next tap along the song takes the measured offset off its reading.
    click(form->start);
    outputs.front()->play(kRate); // the window's player: 1000 ms heard
    form->lylic->setFocus();
    QTest::keyClick(form->lylic, Qt::Key_Return);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[00:00:87]one", "[]two"}));

    // While the stopwatch runs the dialog does not open.
    form->corrections().measureReactionAction()->trigger();
    EXPECT_EQ(status(), texts::kStopBeforeMeasuring);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
