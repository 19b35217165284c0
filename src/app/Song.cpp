// The bound song: the clock reads its position, and keys move about in it while tagging.
#include "Messages.h"
#include "Unit1.h"
#include "core/RowSpan.h"
#include "core/TagEdit.h"
#include "core/UnitTiming.h"
#include "platform/Application.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QSettings>

#include <algorithm>

namespace {
const QString kSongFolderKey = QStringLiteral("songFolder");
// Milliseconds, as are the tag times and song positions it is combined with.
constexpr std::int64_t kReplayLead = 3000;
constexpr std::int64_t kSeekStep = 5000;
constexpr int kTempoStep = 5;
} // namespace

// Builds the song entries, the file dialog, the player's connections and the karaoke preview. The
// entries have no keys yet, and loopRowAction is made by createLoopEntry(), which therefore has to
// run before a song can be bound.
void TForm1::createSongMenu() {
    listMenu->addSeparator();
    // Their keys come while a song is bound (enableSongKeys).
    const auto add = [this](const QString& caption, const std::function<void()>& handler) {
        return addListAction(caption, {}, handler);
    };
    openSongAction =
        add(messages::kOpenSongCaption + QStringLiteral("..."), [this] { openSongClick(); });
    closeSongAction = add(messages::kCloseSongCaption, [this] { closeSongClick(); });
    replayAction = add(messages::kReplayCaption, [this] { replayLastTap(); });
    seekBackAction = add(messages::kSeekBackCaption, [this] { seekSongBy(-kSeekStep); });
    seekForwardAction = add(messages::kSeekForwardCaption, [this] { seekSongBy(kSeekStep); });
    slowerAction = add(messages::kSlowerCaption, [this] { changeSongTempo(-kTempoStep); });
    fasterAction = add(messages::kFasterCaption, [this] { changeSongTempo(kTempoStep); });

    songDialog.Title = messages::kOpenSongCaption;
    songDialog.Filter = permina::platform::songFilter();
    songDialog.FilterIndex = 1;
    // Qt does not carry exceptions through signal delivery, so the handler runs inside guarded().
    connect(lylic, &permina::platform::ListBox::rowDoubleClicked, this,
            [this](std::size_t row) { permina::platform::guarded([&] { seekSongToRow(row); }); });
    connect(&song_, &permina::platform::SongPlayer::ended, this,
            [this](std::int64_t position) { songStopped(position, {}); });
    connect(
        &song_, &permina::platform::SongPlayer::soundLost, this,
        [this](std::int64_t position, const QString& message) { songStopped(position, message); });
    karaokePreview_ = new permina::platform::KaraokePreview(this);
    karaokePreview_->hide(); // until the song's panel places it
    karaokePreview_->setDocument(documentSignals_, [this] { return lylic->Items().showsAsUtf8(); });
    // The loop can stop by itself when its span function finds no span for the row any more; the
    // clock is then stopped along with it.
    connect(&song_, &permina::platform::SongPlayer::loopStopped, this, [this] {
        if (stop->isEnabled()) {
            stopClick(nullptr);
        }
        Status(messages::kLoopRowGone);
    });
}

void TForm1::createLoopEntry() {
    // At the menu's end, so that the entries before it keep their places.
    loopRowAction = addListAction(messages::kLoopRowCaption, {}, [this] { loopSelectedRow(); });
    // The first call that may be made to enableSongKeys(), since it uses the loop action and the
    // earlier ones without a null check.
    enableSongKeys(false);
}

// Gives the song actions their keys and enables them, or takes both away. An empty shortcut list
// leaves Backspace and the Ctrl combinations free for other uses while no song is bound.
void TForm1::enableSongKeys(bool bound) {
    const auto keys = [bound](const QKeySequence& key) {
        return bound ? QList<QKeySequence>{key} : QList<QKeySequence>{};
    };
    replayAction->setShortcuts(keys(QKeySequence(Qt::Key_Backspace)));
    seekBackAction->setShortcuts(keys(QKeySequence(Qt::CTRL | Qt::Key_Left)));
    seekForwardAction->setShortcuts(keys(QKeySequence(Qt::CTRL | Qt::Key_Right)));
    slowerAction->setShortcuts(keys(QKeySequence(Qt::CTRL | Qt::Key_Down)));
    fasterAction->setShortcuts(keys(QKeySequence(Qt::CTRL | Qt::Key_Up)));
    loopRowAction->setShortcuts(keys(QKeySequence(Qt::CTRL | Qt::Key_L)));
    for (QAction* action : {closeSongAction, replayAction, seekBackAction, seekForwardAction,
                            slowerAction, fasterAction, loopRowAction}) {
        action->setEnabled(bound);
    }
    if (!bound) {
        // The passed row follows from a song position, so the mark goes when there is no song to
        // supply one.
        lylic->setPassedRow(std::nullopt);
    }
}

// Has three outcomes: the new song is bound, binding fails and the former song stays, or binding
// fails and none is left. The clock source and the keys change in the last two of the successful
// and empty cases, never when the former song stays.
void TForm1::bindSong(const QString& path) {
    // Read before bind(), which may drop the former song; afterwards there is no telling whether
    // one was there.
    const bool wasBound = song_.isBound();
    if (stop->isEnabled()) {
        stopClick(nullptr);
    }
    const auto bound = song_.bind(path);
    if (!bound && song_.isBound()) {
        // The song bound before stays, where it was, with its keys.
        if (bound.cancelled) {
            Status(bound.message);
        } else {
            permina::platform::application::showFailure(bound.message);
        }
        return;
    }
    if (!bound) {
        // No song is bound: the clock is the stopwatch's again.
        clock_ = &permina::platform::tickCounter();
        enableSongKeys(false);
        // The reading on show belonged to the lost song. If there was no song before, the
        // stopwatch's own reading is kept.
        if (wasBound) {
            resetClick(nullptr);
        }
        if (bound.cancelled) {
            Status(bound.message);
        } else {
            permina::platform::application::showFailure(bound.message);
        }
        return;
    }
    // The source is switched before resetClick(), so the reset already works with the song as the
    // clock.
    clock_ = &songReading_;
    songEnded_ = false;
    enableSongKeys(true);
    resetClick(nullptr);
    // Without usable settings the song is bound all the same, but its folder is not remembered.
    if (settingsUsable_) {
        QSettings().setValue(kSongFolderKey, QFileInfo(path).absolutePath());
    }
    Status(messages::songBound(path));
}

void TForm1::openSongClick() {
    // The dialog starts in the folder of the last song bound, else in the lyric file's.
    QString folder = settingsUsable_ ? QSettings().value(kSongFolderKey).toString() : QString();
    if (folder.isEmpty() && !LyricFileName.isEmpty()) {
        folder = QFileInfo(LyricFileName).absolutePath();
    }
    if (!folder.isEmpty()) {
        // The trailing slash makes the path name a folder with no file chosen: "/music" becomes
        // "/music/".
        songDialog.FileName = folder + QLatin1Char('/');
    }
    if (!songDialog.Execute(this)) {
        Status(messages::kCancelled);
        return;
    }
    bindSong(songDialog.FileName);
}

void TForm1::closeSongClick() {
    if (!song_.isBound()) {
        return;
    }
    // The clock is stopped while the song is still bound, and changes back to the tick counter
    // after the song is gone.
    if (stop->isEnabled()) {
        stopClick(nullptr);
    }
    song_.unbind();
    clock_ = &permina::platform::tickCounter();
    enableSongKeys(false);
    resetClick(nullptr);
    Status(messages::kSongClosed);
}

// Brings the stopwatch, the displayed time and the row marks to the song's position. The seeking
// methods call it directly, so that a jump shows even while the clock stands still.
void TForm1::followSong() {
    if (!song_.isBound()) {
        return;
    }
    // A signed 32-bit count of milliseconds holds a little under 25 days, far beyond the length of
    // a song.
    const auto position = static_cast<std::int32_t>(song_.position());
    stopwatch_.setReading(position, static_cast<std::uint32_t>(position));
    time->Tag = stopwatch_.clockValue();
    time->setText(GetTimeTag(position));
    if (!stopwatch_.running() && position != 0) {
        reset->setEnabled(true); // a seek while idle leaves a position to go back from
    }
    showPassedRow();
}

// Serves both the natural end and a loss of sound, told apart by the message: empty means the song
// ran out. After a loss songEnded_ is left alone, as the song was not played through.
void TForm1::songStopped(std::int64_t /*position*/, const QString& message) {
    // The player has stopped where the sound did; the clock stops there as by ストップ.
    if (stop->isEnabled()) {
        stopClick(nullptr);
    }
    if (!message.isEmpty()) {
        permina::platform::application::showFailure(message);
        return;
    }
    // The end of the song: スタート plays it again from the start.
    songEnded_ = true;
    Status(messages::kSongEnded);
}

// Goes back to shortly before the tag at the head of the row that the latest undoable edit
// changed. Without such an edit, or when the row has no leading tag after it, the song stays where
// it is.
void TForm1::replayLastTap() {
    if (!song_.isBound()) {
        return;
    }
    const permina::core::Edit* edit = undoEdit();
    if (edit == nullptr) {
        return;
    }
    // The first change of the edit stands for the whole, and after() is its row as the edit left
    // it.
    const auto& change = edit->changes.front();
    const auto tag = permina::core::leadingTag(change.after(), change.row());
    if (!tag) {
        return;
    }
    songEnded_ = false;
    // A tag at 12500 ms seeks to 9500; one at 1200 would give -1800 and seeks to 0.
    song_.seek(std::max<std::int64_t>(0, tag->milliseconds - kReplayLead));
    followSong();
}

void TForm1::seekSongBy(std::int64_t delta) {
    if (!song_.isBound()) {
        return;
    }
    songEnded_ = false;
    std::int64_t target = std::max<std::int64_t>(0, song_.position() + delta);
    // A length of 0 sets no upper limit; taking the minimum with it would send every seek to the
    // start. With a length of 200000, a step forward from 198000 stops at 200000.
    if (song_.length() > 0) {
        target = std::min(target, song_.length());
    }
    song_.seek(target);
    followSong();
}

void TForm1::seekSongToRow(std::size_t row) {
    // The row comes from the list's signal, so it is checked against the document before it is
    // used as an index.
    if (!song_.isBound() || row >= document_.count()) {
        return;
    }
    const auto tag = permina::core::leadingTag(document_.row(row), row);
    if (!tag) {
        return;
    }
    songEnded_ = false;
    song_.seek(tag->milliseconds);
    followSong();
}

void TForm1::changeSongTempo(int step) {
    if (!song_.isBound()) {
        return;
    }
    song_.setTempo(song_.tempo() + step);
    // The tempo is read back from the player, so the message shows what is in force even if it
    // differs from the sum asked for.
    Status(messages::songTempo(song_.tempo()));
}

// Works as a switch: a running loop is ended whatever row is selected, otherwise the selected row
// begins one.
void TForm1::loopSelectedRow() {
    if (!song_.isBound()) {
        return;
    }
    if (song_.isLooping()) {
        song_.endLoop();
        Status(messages::kLoopEnded);
        return;
    }
    const auto row = selectedRow();
    if (!row) {
        return;
    }
    // Taken afresh at each pass: a nudge of the row is heard on the next.
    const auto span = [this, row = *row]() -> std::optional<permina::platform::SongSpan> {
        const auto found =
            permina::core::rowSpan(document_.sheet(), row, lylic->Items().showsAsUtf8());
        if (!found) {
            return std::nullopt;
        }
        // A row with no known end is passed on with -1 as its end.
        return permina::platform::SongSpan{found->start, found->end.value_or(-1)};
    };
    // A trial call before the player gets the function, so that a row without a playable span is
    // refused with a reason: it has a tag but an empty span, or it has no tag.
    if (!span()) {
        Status(permina::core::leadingTag(document_.row(*row), *row) ? messages::kRowSpanEmpty
                                                                    : messages::kNoTagInRow);
        return;
    }
    songEnded_ = false;
    if (const auto looping = song_.loop(span); !looping) {
        permina::platform::application::showFailure(looping.message);
        return;
    }
    // A clock already running is left to run; starting it again is not needed for the loop.
    if (!stop->isEnabled()) {
        startClick(nullptr); // the clock runs with the song
    }
    followSong();
    // Rows count from 0 in the code and from 1 in the message, so row 4 is announced as 5.
    Status(messages::loopingRow(*row + 1));
}

// Marks the row reached at the current reading and how far into it the singing has come. With no
// row passed, or no sung part found in it, sungEnd stays 0.
void TForm1::showPassedRow() {
    const std::int32_t reading = currentReading();
    const auto row = document_.passedAt(reading);
    qsizetype sungEnd = 0;
    if (row) {
        const std::string_view text = document_.row(*row);
        if (const auto end =
                permina::core::sungUntil(text, *row, lylic->Items().showsAsUtf8(), reading)) {
            // The end found in the stored text is converted to a position in the text as the list
            // shows it, since the two can differ.
            sungEnd = lylic->Items().shownPosition(*row, *end);
        }
    }
    lylic->setPassedRow(row, sungEnd);
    karaokePreview_->setPosition(reading);
}
