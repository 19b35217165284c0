// Each feature group built alone, without the window: the document, its signals, the list and the
// services it needs are all it is given, and what it does shows in them.
#include "../audio/SongFiles.h"
#include "Corrections.h"
#include "ListMenu.h"
#include "LyricExport.h"
#include "LyricFile.h"
#include "Messages.h"
#include "RowEdits.h"
#include "SongControls.h"
#include "SongPanel.h"
#include "VideoDialog.h"
#include "VideoExport.h"
#include "core/LyricDocument.h"
#include "platform/DocumentSignals.h"
#include "platform/ListBox.h"
#include "platform/OpenDialog.h"
#include "platform/SongPlayer.h"
#include "platform/Waveform.h"
#include "platform/audio/NullOutput.h"
#include "support/SheetRows.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using permina::app::Corrections;
using permina::app::ListMenu;
using permina::app::LyricExport;
using permina::app::RowEdits;
using permina::app::SongControls;
using permina::app::SongPanel;

using permina::platform::OpenDialog;
using permina::platform::SongPlayer;
using Rows = std::vector<std::string>;

// Ten seconds, long enough to hold the times the tests use in the song: tags at 5 s, 6 s and 7 s
// and a replay from 3 s.
constexpr std::int64_t kSongMs = 10000;

// Holds what the window would otherwise supply, so that a feature can be built from it directly.
// An edit goes into document, news passes it on, and the list shows it; status texts end up in
// said, and save or open dialogs are answered from dialogAnswers. The tests then compare those
// with what the feature was told to do.
class FeatureAlone : public ::testing::Test {
protected:
    void SetUp() override {
        SongPlayer::setOutputFactory([] { return std::make_unique<permina::audio::NullOutput>(); });
        // Stands in for the file dialog. A request is recorded first, then gets the front entry of
        // dialogAnswers; with the queue empty it gets no answer at all, which a feature treats as
        // a cancel. Answers must therefore be queued before the call that opens the dialog, in the
        // order of the dialogs.
        OpenDialog::setRunner([this](QWidget*, const OpenDialog::Request& request) {
            dialogRequests.push_back(request);
            std::optional<OpenDialog::Answer> answer;
            if (!dialogAnswers.empty()) {
                answer = dialogAnswers.front();
                dialogAnswers.erase(dialogAnswers.begin());
            }
            return answer;
        });
        // Ties the list to the document's signals, so that later edits show in it without a call
        // from the test.
        list->Items().show(news);
        lyrics = folder.write("lyrics.txt", "[00:05:00]one\r\n[]two\r\n");
        ASSERT_FALSE(file.load(lyrics).cut);
    }
    // Both hooks are static and outlast the test, and the runner holds this fixture's address, so
    // they are emptied before the fixture is destroyed.
    void TearDown() override {
        OpenDialog::setRunner({});
        SongPlayer::setOutputFactory({});
    }

    Rows rows() const { return permina::testing::rowsOf(document.sheet()); }
    // An empty string when nothing was said, because back() needs a list with an entry.
    QString lastSaid() const { return said.isEmpty() ? QString() : said.back(); }
    QString writeSong() {
        QString wav = folder.path(QStringLiteral("song.wav"));
        // The length is given in samples: 10000 ms times the rate, divided by 1000, is ten times
        // the rate. Multiplying first keeps the integer division from dropping a part of the rate.
        permina::testing::writeClickWav(wav.toStdString(),
                                        kSongMs * permina::testing::kSongRate / 1000, {0});
        return wav;
    }

    permina::testing::TempFolder folder;
    permina::testing::RecordedFailures failures;
    std::vector<OpenDialog::Request> dialogRequests;
    std::vector<OpenDialog::Answer> dialogAnswers;
    QWidget window;
    // Belongs to window, its parent, so there is no delete here; window has to be declared before
    // it.
    permina::platform::ListBox* list = new permina::platform::ListBox(&window);
    permina::core::LyricDocument document;
    permina::platform::DocumentSignals news{document};
    QString path;
    // Works on path and document themselves, not on copies, so both are declared above it and
    // outlive it.
    permina::app::LyricFile file{path, document, &window};
    QString lyrics;
    QStringList said;
    // Read through a lambda at the moment an edit asks, so a test can change it after the features
    // are built.
    bool clockRuns = false;
    RowEdits edits{{
        .list = list,
        .document = &document,
        .status = [this](const QString& text) { said << text; },
        .clockRuns = [this] { return clockRuns; },
        .unitChanged = {},
    }};
    // The features add their entries to this menu when they are built, so it comes before them in
    // a test.
    ListMenu menu{window, *list};
};

TEST_F(FeatureAlone, correctionsEditTheDocumentTheyAreGivenAndSaySo) {
    Corrections corrections({
                                .widget = &window,
                                .list = list,
                                .document = &document,
                                .edits = &edits,
                                .settingsUsable = false,
                                .status = [this](const QString& text) { said << text; },
                                .canTap = [] { return true; },
                                .reading = [] { return 12340; },
                                .clockRuns = [this] { return clockRuns; },
                            },
                            menu);
    corrections.addTimingEntries(menu);

    // Nothing is selected yet, so the nudge changes no row and only says why.
    corrections.nudgeLaterAction()->trigger();
    EXPECT_EQ(lastSaid(), texts::kNoRowSelected);
    list->select(0);
    corrections.nudgeLaterAction()->trigger();
    // Tags count minutes, seconds and hundredths: 10 ms later turns 00:05:00 into 00:05:01.
    EXPECT_EQ(rows(), (Rows{"[00:05:01]one", "[]two"}));
    EXPECT_EQ(lastSaid(), texts::tagNudged(10));
    EXPECT_EQ(list->Items().shownText(0), QStringLiteral("[00:05:01]one")) << "the list follows";

    // 12340 ms is 12 s and 34 hundredths. Making the tag text is no edit: the undo that follows
    // takes back the nudge.
    EXPECT_EQ(corrections.tapTag(12340), "[00:12:34]");
    corrections.undoAction()->trigger();
    EXPECT_EQ(rows(), (Rows{"[00:05:00]one", "[]two"}));
    EXPECT_EQ(lastSaid(), texts::kUndone);
    // Acts on row 0, selected before the nudge, and leaves its brackets empty, as on a row not
    // tapped yet.
    corrections.resetTagAction()->trigger();
    EXPECT_EQ(rows(), (Rows{"[]one", "[]two"}));
    EXPECT_TRUE(failures.texts.isEmpty()) << failures.texts.join('\n').toStdString();
}

// The song's keys edit through the same edits as the corrections: the replay takes back the last
// tap and plays from before it, and the song dialog starts beside the lyric file.
TEST_F(FeatureAlone, songControlsReplayTheLastTapAndStartTheDialogBesideTheLyrics) {
    std::vector<std::int32_t> positions;
    int resets = 0;
    SongControls songs(
        {
            .widget = &window,
            .list = list,
            .document = &document,
            .documentSignals = &news,
            .edits = &edits,
            .lyricFile = &file,
            .settingsUsable = false,
            .startClock = [] {},
            .stopClock = [] {},
            .resetClock = [&resets] { ++resets; },
            .showPosition = [&positions](std::int32_t at) { positions.push_back(at); },
            .status = [this](const QString& text) { said << text; },
        },
        menu);

    // No answer is queued, so this dialog is cancelled; the request alone shows the folder it
    // would start in.
    songs.openClick();
    ASSERT_EQ(dialogRequests.size(), 1U);
    EXPECT_EQ(dialogRequests.front().fileName, folder.path(QString()) + '/');
    EXPECT_EQ(lastSaid(), texts::kCancelled);

    const QString wav = writeSong();
    songs.bind(wav);
    ASSERT_TRUE(songs.song().isBound()) << failures.texts.join('\n').toStdString();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(lastSaid(), texts::songBound(wav));

    // The tap goes to the first row without a tag, here the second. The replay has to take exactly
    // this one back and leave the 5 s tag that came from the file.
    document.tap("[00:06:00]");
    songs.replayAction()->trigger();
    EXPECT_EQ(rows(), (Rows{"[00:05:00]one", "[]two"}));
    // The song goes back to 3 s, ahead of the undone tap at 6 s, and the position shown has to
    // agree with the player's.
    EXPECT_EQ(songs.song().position(), 3000);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 3000);
    EXPECT_EQ(lastSaid(), texts::kUndone);
}

TEST_F(FeatureAlone, lyricExportWritesTheDocumentAndNeverTheLyricFile) {
    // No song is bound to it, and the export has to work all the same.
    SongPlayer player;
    LyricExport exporter(
        {
            .widget = &window,
            .document = &document,
            .lyricFile = &file,
            .settingsUsable = false,
            .status = [this](const QString& text) { said << text; },
            .song = &player,
        },
        menu);

    const QString target = folder.path("out.lrc");
    dialogAnswers.push_back({target, 1});
    exporter.exportAction()->trigger();
    ASSERT_EQ(dialogRequests.size(), 1U);
    EXPECT_EQ(dialogRequests.front().fileName, folder.path("lyrics.lrc")) << "beside the lyrics";
    // The LRC form writes a period before the hundredths: [00:05:00] in the sheet becomes
    // [00:05.00].
    EXPECT_NE(folder.read("out.lrc").find("[00:05.00]one"), std::string::npos);
    EXPECT_EQ(lastSaid(), texts::exported(target));

    // Choosing the lyric file as the target must fail before a byte is written, which the read
    // below confirms.
    dialogAnswers.push_back({lyrics, 1});
    EXPECT_EQ(permina::testing::failureOf([&] { exporter.exportClick(); }),
              texts::exportWouldReplaceLyrics(lyrics));
    EXPECT_EQ(folder.read("lyrics.txt"), "[00:05:00]one\r\n[]two\r\n");
}

// The video of the document and the bound song: the dialog says when no song is bound, renders
// where the user chose, and opens again with the choices and in the folder of the last video.
TEST_F(FeatureAlone, videoExportRendersTheDocumentWithTheSongAndKeepsItsChoices) {
    SongPlayer player;
    permina::app::VideoExport video(
        {
            .widget = &window,
            .document = &document,
            .lyricFile = &file,
            .settingsUsable = true,
            .status = [this](const QString& text) { said << text; },
            .song = &player,
        },
        menu);
    // With no song the dialog still opens, but its render button is disabled.
    video.exportAction()->trigger();
    ASSERT_NE(video.dialog(), nullptr);
    for (QPushButton* button : video.dialog()->findChildren<QPushButton*>()) {
        if (button->text().startsWith(QStringLiteral("書き出す"))) {
            EXPECT_FALSE(button->isEnabled()) << "no song to make a video of";
        }
    }
    video.dialog()->reject();
    // Lets the closing finish before dialog() is expected to be null.
    QCoreApplication::processEvents();
    ASSERT_EQ(video.dialog(), nullptr);

    ASSERT_TRUE(player.bind(writeSong()));
    video.exportAction()->trigger();
    permina::app::VideoDialog* dialog = video.dialog();
    ASSERT_NE(dialog, nullptr);
    const QList<QComboBox*> combos = dialog->findChildren<QComboBox*>();
    for (QComboBox* combo : combos) {
        // The size box is recognised by the text it shows at first; the size read back from
        // choices() later confirms the pick.
        if (combo->currentText() == u"1920×1080") {
            combo->setCurrentIndex(1); // 1280×720
        }
    }
    ASSERT_TRUE(QDir().mkpath(folder.path("videos")));
    const QString target = folder.path("videos/one.mp4");
    dialogAnswers.push_back({target, 1});
    // Listens before the render starts, so that its end cannot be missed.
    QSignalSpy ended(dialog, &permina::app::VideoDialog::renderEnded);
    dialog->startRender();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(ended.front().at(0).toBool());
    ASSERT_EQ(dialogRequests.size(), 1U);
    EXPECT_EQ(dialogRequests.back().fileName, folder.path("lyrics.mp4")) << "beside the lyrics";
    EXPECT_TRUE(QFileInfo(target).size() > 0);
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(lastSaid(), QStringLiteral("動画を書き出しました: %1").arg(target));

    video.exportAction()->trigger();
    ASSERT_NE(video.dialog(), nullptr);
    EXPECT_EQ(video.dialog()->choices().size, QSize(1280, 720));
    // An answer without a file name, which counts as a cancel just as an empty queue does.
    dialogAnswers.push_back({});
    video.dialog()->startRender(); // asked where, and cancelled
    ASSERT_EQ(dialogRequests.size(), 2U);
    // The folder comes from the last video, but the name again from the lyric file: lyrics.mp4,
    // not one.mp4.
    EXPECT_EQ(dialogRequests.back().fileName, folder.path("videos/lyrics.mp4"));
    video.dialog()->reject();
}

TEST_F(FeatureAlone, songPanelMarksTheTagsOfTheDocumentItIsGivenAndFollowsItsEdits) {
    SongPlayer player;
    ASSERT_TRUE(player.bind(writeSong()));
    // Built after player, news and window, which it uses, and so destroyed before them.
    SongPanel panel(player, news, &window);
    panel.showSong();
    // A row without a tag gets no mark: of the two rows only the one at 5 s shows.
    ASSERT_EQ(panel.waveform->marks().size(), 1U);
    EXPECT_EQ(panel.waveform->marks().front().milliseconds, 5000);

    // showSong is not called again: the new mark at 7 s, and the loss of both after clear, come
    // through the document's signals.
    document.tap("[00:07:00]");
    ASSERT_EQ(panel.waveform->marks().size(), 2U);
    EXPECT_EQ(panel.waveform->marks().back().milliseconds, 7000);
    document.clear();
    EXPECT_TRUE(panel.waveform->marks().empty());
}

} // namespace
