// The bound song: the clock reads its position, and keys move about in it while tagging.
#include "SongControls.h"

#include "ListMenu.h"
#include "LyricFile.h"
#include "Messages.h"
#include "RowEdits.h"
#include "core/EditRecord.h"
#include "core/LyricDocument.h"
#include "core/Onsets.h"
#include "core/RowSpan.h"
#include "core/SheetImport.h"
#include "core/TagEdit.h"
#include "core/UnitTiming.h"
#include "platform/Application.h"
#include "platform/DocumentSignals.h"
#include "platform/ExportFile.h"
#include "platform/KaraokePreview.h"
#include "platform/ListBox.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QSettings>

#include <algorithm>
#include <memory>
#include <utility>

namespace permina::app {

namespace {
const QString kSongFolderKey = QStringLiteral("songFolder");
// Replay lead and seek step are in milliseconds, the unit of the song's positions.
constexpr std::int64_t kReplayLead = 3000;
constexpr std::int64_t kSeekStep = 5000;
constexpr int kTempoStep = 5;
} // namespace

// The window's list, document signals and widget must exist by now, since they are connected to or
// used as parent here. The entries start disabled through enableKeys(false), which also emits
// songBound.
SongControls::SongControls(Window window, ListMenu& menu) : window_(std::move(window)) {
    menu.addSeparator();
    // Each entry shows its key always, so that it can be learnt before a song is bound; they act
    // while one is (enableKeys), and a disabled entry leaves its key to the list.
    const auto add = [this, &menu](const QString& caption, const QList<QKeySequence>& keys,
                                   const std::function<void()>& handler) {
        return menu.add(caption, keys, this, handler);
    };
    openAction_ = add(texts::kOpenSongCaption + QStringLiteral("..."), {}, [this] { openClick(); });
    closeAction_ = add(texts::kCloseSongCaption, {}, [this] { closeClick(); });
    replayAction_ =
        add(texts::kReplayCaption, {QKeySequence(Qt::Key_Backspace)}, [this] { replayLastTap(); });
    seekBackAction_ = add(texts::kSeekBackCaption, {QKeySequence(Qt::CTRL | Qt::Key_Left)},
                          [this] { seekBy(-kSeekStep); });
    seekForwardAction_ = add(texts::kSeekForwardCaption, {QKeySequence(Qt::CTRL | Qt::Key_Right)},
                             [this] { seekBy(kSeekStep); });
    slowerAction_ = add(texts::kSlowerCaption, {QKeySequence(Qt::CTRL | Qt::Key_Down)},
                        [this] { changeTempo(-kTempoStep); });
    fasterAction_ = add(texts::kFasterCaption, {QKeySequence(Qt::CTRL | Qt::Key_Up)},
                        [this] { changeTempo(kTempoStep); });
    enableKeys(false);

    dialog_.Title = texts::kOpenSongCaption;
    dialog_.Filter = permina::platform::songFilter();
    dialog_.FilterIndex = 1;
    connect(window_.list, &permina::platform::ListBox::rowDoubleClicked, this,
            [this](std::size_t row) { permina::platform::guarded([&] { seekToRow(row); }); });
    // An empty message tells songStopped that the song ran to its end; a lost sound brings its own
    // message and is shown as a failure.
    connect(&song_, &permina::platform::SongPlayer::ended, this,
            [this](std::int64_t /*position*/) { songStopped({}); });
    connect(&song_, &permina::platform::SongPlayer::soundLost, this,
            [this](std::int64_t /*position*/, const QString& message) { songStopped(message); });
    connect(&song_, &permina::platform::SongPlayer::loopStopped, this, [this] {
        window_.stopClock();
        // One signal serves both kinds of loop. A unit gives its span once, so its stop is
        // expected; a row's loop stops this way when its span can no longer be found. The flag is
        // cleared so that the next loop is not taken for a unit.
        window_.status(playingUnit_ ? texts::kUnitPlayed : texts::kLoopRowGone);
        playingUnit_ = false;
    });
    // The row a loop plays is a row of the rows it began on: other rows (a load, a clear) end it.
    connect(window_.documentSignals, &permina::platform::DocumentSignals::replaced, this,
            [this] { song_.endLoop(); });
    preview_ = new permina::platform::KaraokePreview(window_.widget);
    preview_->hide(); // until the song's panel places it
    // The encoding is asked of the document at each call, so the preview follows a change of it.
    preview_->setDocument(*window_.documentSignals,
                          [document = window_.document] { return document->encoding(); });
}

void SongControls::addLoopEntry(ListMenu& menu) {
    loopAction_ = menu.add(texts::kLoopRowCaption, {QKeySequence(Qt::CTRL | Qt::Key_L)}, this,
                           [this] { loopRow(); });
    // Brings the new entry in line with the song's state, as the constructor's enableKeys ran
    // before it existed. This emits songBound again.
    enableKeys(song_.isBound());
}

void SongControls::addUnitKeys() {
    // A key of the window, not an entry of the menu, so that the menu keeps its entries.
    playUnitAction_ = new QAction(window_.widget);
    playUnitAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    playUnitAction_->setShortcutContext(Qt::WindowShortcut);
    permina::platform::connectGuarded(playUnitAction_, &QAction::triggered, this,
                                      [this] { playUnit(); });
    window_.widget->addAction(playUnitAction_);
}

// Plays the selected unit once, as a loop that yields its span a single time. It checks for a song
// itself because enableKeys does not switch this action.
void SongControls::playUnit() {
    if (!song_.isBound()) {
        return;
    }
    const auto tag = window_.edits->selectedUnitTag();
    // No unit and a unit without a tag both leave `tag` empty, so the selection is asked first to
    // choose the right message.
    if (!window_.edits->selectedUnit()) {
        window_.status(texts::kNoUnitSelected);
        return;
    }
    if (!tag) {
        window_.status(texts::kUnitHasNoTag);
        return;
    }
    const permina::core::LyricDocument& document = *window_.document;
    const auto timing =
        permina::core::rowTiming(document.row(tag->row), tag->row, document.encoding());
    // The unit's span: its tag to the next one (the piece its tag begins).
    const auto& piece = timing.pieces[tag->tag];
    // A next tag at the same time or earlier leaves nothing to play: a piece from 12000 to 12000
    // is refused here.
    if (piece.end <= piece.start) {
        window_.status(texts::kRowSpanEmpty);
        return;
    }
    // One pass: the span is given once, and the song stops where it ends.
    auto given = std::make_shared<bool>(false);
    const permina::platform::SongSpan span{piece.start, piece.end};
    songEnded_ = false;
    if (const auto playing =
            song_.loop([given, span]() -> std::optional<permina::platform::SongSpan> {
                // The first call sets the flag and returns the span, the next returns nothing and
                // so ends the loop. The flag sits behind a shared pointer because the lambda
                // cannot change its own captures and its copies must agree on it.
                if (*given) {
                    return std::nullopt;
                }
                *given = true;
                return span;
            });
        !playing) {
        permina::platform::application::showFailure(playing.message);
        return;
    }
    // Set after the loop was accepted, so a refused one does not leave the flag behind;
    // loopStopped reads it to choose its message.
    playingUnit_ = true;
    window_.startClock();
    followSong();
    window_.status(texts::kUnitPlaying);
}

void SongControls::addOnsetEntry(ListMenu& menu) {
    menu.addSeparator();
    // Its key shows always and acts while a song is bound, as the other song entries'.
    snapToOnsetAction_ = menu.add(texts::kSnapToOnsetCaption, {QKeySequence(Qt::ALT | Qt::Key_O)},
                                  this, [this] { snapToOnset(); });
    snapToOnsetAction_->setEnabled(song_.isBound());
}

// Called at each change of binding and once more when the loop entry is added. Without a song no
// row is being passed, so the mark in the list goes too.
void SongControls::enableKeys(bool bound) {
    for (QAction* action : {closeAction_, replayAction_, seekBackAction_, seekForwardAction_,
                            slowerAction_, fasterAction_, loopAction_, snapToOnsetAction_}) {
        // The loop and onset entries are added after construction, so their pointers can still be
        // null here.
        if (action != nullptr) {
            action->setEnabled(bound);
        }
    }
    if (!bound) {
        window_.list->setPassedRow(std::nullopt);
    }
    emit songBound(bound);
}

// A cancelled result is the user's choice and goes to the status line; other failures are shown as
// such.
void SongControls::showFailureOrCancel(const permina::platform::SongResult& result) {
    if (result.cancelled) {
        window_.status(result.message);
    } else {
        permina::platform::application::showFailure(result.message);
    }
}

// Has three outcomes: the new song is bound, the old one stays after a failure, or none is left
// and the stopwatch takes over. A failed result alone does not tell the last two apart, so isBound
// is asked again.
void SongControls::bind(const QString& path) {
    // Must be read before song_.bind, which can change the answer.
    const bool wasBound = song_.isBound();
    window_.stopClock();
    const auto bound = song_.bind(path);
    if (!bound && song_.isBound()) {
        // The song bound before stays, where it was, with its keys.
        showFailureOrCancel(bound);
        return;
    }
    if (!bound) {
        // No song is bound: the clock is the stopwatch's again.
        onsets_.clear();
        clock_ = &permina::platform::tickCounter();
        enableKeys(false);
        // The clock is reset when a song has been lost. If the stopwatch was in use already, it is
        // stopped but not reset.
        if (wasBound) {
            window_.resetClock();
        }
        showFailureOrCancel(bound);
        return;
    }
    // The clock is switched before resetClock runs, as on the other paths that change it. Onsets
    // are searched for the new path, and until isFound says so the snap commands report that they
    // are not there yet.
    clock_ = &songReading_;
    songEnded_ = false;
    onsets_.search(path);
    enableKeys(true);
    window_.resetClock();
    if (window_.settingsUsable) {
        QSettings().setValue(kSongFolderKey, QFileInfo(path).absolutePath());
    }
    window_.status(texts::songBound(path));
}

void SongControls::openClick() {
    // The dialog starts in the folder of the last song bound, else in the lyric file's.
    QString folder =
        window_.settingsUsable ? QSettings().value(kSongFolderKey).toString() : QString();
    const QString& lyrics = window_.lyricFile->path();
    if (folder.isEmpty() && !lyrics.isEmpty()) {
        folder = QFileInfo(lyrics).absolutePath();
    }
    if (!folder.isEmpty()) {
        // The trailing slash makes the name a folder without a file.
        dialog_.FileName = folder + QLatin1Char('/');
    }
    if (!dialog_.Execute(window_.widget)) {
        window_.status(texts::kCancelled);
        return;
    }
    bind(dialog_.FileName);
}

// Mirrors bind: the clock stops while the song is still bound, then the song and its onsets go,
// and the stopwatch is in place before the reset.
void SongControls::closeClick() {
    if (!song_.isBound()) {
        return;
    }
    window_.stopClock();
    song_.unbind();
    onsets_.clear();
    clock_ = &permina::platform::tickCounter();
    enableKeys(false);
    window_.resetClock();
    window_.status(texts::kSongClosed);
}

// Empty without a song, which callers use as their test for one. The position is narrowed to 32
// bits, room for about 24 days of milliseconds.
std::optional<std::int32_t> SongControls::reading() {
    if (!song_.isBound()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(song_.position());
}

// Returns false when the song could not be played. Without a song it returns true, as the
// stopwatch needs nothing from here.
bool SongControls::starting() {
    if (song_.isBound() && songEnded_) {
        // The flag is cleared and the song rewound before play, so that only a song that ran out
        // starts over and a paused one goes on from where it is.
        songEnded_ = false;
        song_.seek(0); // played to its end: スタート plays it again
        followSong();
    }
    if (song_.isBound()) {
        if (const auto played = song_.play(); !played) {
            permina::platform::application::showFailure(played.message);
            return false;
        }
    }
    return true;
}

void SongControls::stopping() {
    if (song_.isBound()) {
        song_.pause();
    }
}

// The flag goes even without a song, so an old end cannot cause a rewind later.
void SongControls::resetting() {
    songEnded_ = false;
    if (song_.isBound()) {
        song_.reset();
    }
}

// Brings the shown position, the passed row and the preview up to the song's position. The seeks
// call it themselves, so the display is right while the clock stands still too.
void SongControls::followSong() {
    const auto position = reading();
    if (!position) {
        return;
    }
    window_.showPosition(*position);
    showPassedRow();
}

void SongControls::songStopped(const QString& message) {
    // The player has stopped where the sound did; the clock stops there as by ストップ.
    window_.stopClock();
    if (!message.isEmpty()) {
        permina::platform::application::showFailure(message);
        // Returns before songEnded_ is set, so after a lost sound the next start does not rewind
        // to the beginning.
        return;
    }
    // The end of the song: スタート plays it again from the start.
    songEnded_ = true;
    window_.status(texts::kSongEnded);
}

void SongControls::replayLastTap() {
    if (!song_.isBound()) {
        return;
    }
    const permina::core::Edit* edit = window_.edits->undo();
    if (edit == nullptr) {
        return;
    }
    // The time comes from the first change of the edit undo() returned, read from the text after
    // that edit, where the tag was put. An edit without a leading tag there moves nothing; front()
    // needs at least one change.
    const auto& change = edit->changes.front();
    const auto tag = permina::core::leadingTag(change.after(), change.row());
    if (!tag) {
        return;
    }
    songEnded_ = false;
    // Goes back by the lead but not below zero: with no offset, a tag at 62000 seeks to 59000 and
    // one at 2000 to 0.
    song_.seek(std::max<std::int64_t>(0, songTimeOf(tag->milliseconds) - kReplayLead));
    followSong();
}

void SongControls::seekBy(std::int64_t delta) {
    if (song_.isBound()) {
        seekTo(song_.position() + delta);
    }
}

void SongControls::seekTo(std::int64_t milliseconds) {
    if (!song_.isBound()) {
        return;
    }
    songEnded_ = false;
    // Keeps the target within the song: 5000 back from 3000 gives 0, and 5000 on from 198000 in a
    // song of 200000 gives 200000. A length of zero or less sets no upper limit.
    std::int64_t target = std::max<std::int64_t>(0, milliseconds);
    if (song_.length() > 0) {
        target = std::min(target, song_.length());
    }
    song_.seek(target);
    followSong();
}

void SongControls::seekToRow(std::size_t row) {
    const permina::core::LyricDocument& document = *window_.document;
    // The row comes from the list, so it is checked against the document before it is read.
    if (!song_.isBound() || row >= document.count()) {
        return;
    }
    const auto tag = permina::core::leadingTag(document.row(row), row);
    if (!tag) {
        return;
    }
    songEnded_ = false;
    // Seeks to the tag's own time, without the lead that replayLastTap takes.
    song_.seek(std::max<std::int64_t>(0, songTimeOf(tag->milliseconds)));
    followSong();
}

// Turns a tag's time into a song position by subtracting the offset the sheet gives: with an
// offset of 500, a tag at 10000 lies at 9500. The result can be negative, so the callers limit it
// to zero.
std::int64_t SongControls::songTimeOf(std::int64_t tagMs) const {
    const permina::core::LyricDocument& document = *window_.document;
    permina::platform::SheetRows rows(document.sheet(), document.encoding());
    return tagMs - permina::core::lrcOffsetMs(rows);
}

void SongControls::changeTempo(int step) {
    if (!song_.isBound()) {
        return;
    }
    song_.setTempo(song_.tempo() + step);
    // Shows the tempo read back from the player, not the sum that was asked for.
    window_.status(texts::songTempo(song_.tempo()));
}

void SongControls::snapToOnset() {
    if (!song_.isBound()) {
        return;
    }
    const auto row = window_.list->selected();
    if (!row) {
        window_.status(texts::kNoRowSelected);
        return;
    }
    // A selected unit takes precedence: its own tag is moved, not the one leading the row.
    if (window_.edits->selectedUnit()) {
        snapSelectedUnit();
        return;
    }
    const std::string_view text = window_.document->row(*row);
    const auto tag = permina::core::leadingTag(text, *row);
    if (!tag) {
        window_.status(texts::kNoTagInRow);
        return;
    }
    if (!onsets_.isFound()) {
        window_.status(texts::kOnsetsNotFoundYet);
        return;
    }
    const auto onset = permina::core::nearestOnset(onsets_.onsets(), tag->milliseconds);
    if (!onset) {
        window_.status(texts::kNoOnsetNear);
        return;
    }
    // A tag holds hundredths: an onset within the same hundredth is where the tag already is.
    if (permina::core::timeTag(static_cast<std::int32_t>(*onset), tag->form) ==
        text.substr(tag->offset, tag->length)) {
        window_.status(texts::kTagAtOnset);
        return;
    }
    // The edit takes a difference, not a time: a tag at 12340 with its onset at 12500 is nudged by
    // 160.
    window_.edits->nudgeSelectedTag(static_cast<std::int32_t>(*onset - tag->milliseconds));
}

void SongControls::snapSelectedUnit() {
    const auto tag = window_.edits->selectedUnitTag();
    if (!tag) {
        window_.status(texts::kUnitHasNoTag);
        return;
    }
    if (!onsets_.isFound()) {
        window_.status(texts::kOnsetsNotFoundYet);
        return;
    }
    const permina::core::LyricDocument& document = *window_.document;
    // The onset must lie within the range tagRange gives for this tag. No range counts as no onset
    // near.
    const auto range =
        permina::core::tagRange(document.sheet(), tag->row, tag->tag, document.encoding());
    const auto onset =
        range ? permina::core::nearestOnsetWithin(onsets_.onsets(), tag->milliseconds, *range)
              : std::nullopt;
    if (!onset) {
        window_.status(texts::kNoOnsetNear);
        return;
    }
    const auto to = static_cast<std::int32_t>(*onset);
    // Both times are written out in the tag's form and compared as text, so a move too small to
    // show in the tag makes no edit: 12340 and 12343 share a hundredth.
    if (permina::core::timeTag(to, tag->form) ==
        permina::core::timeTag(tag->milliseconds, tag->form)) {
        window_.status(texts::kTagAtOnset);
        return;
    }
    // Takes the new time itself, unlike nudgeSelectedTag; the difference serves the message.
    window_.edits->setSelectedUnitTag(to, texts::tagNudged(to - tag->milliseconds));
}

void SongControls::showPassedRow() {
    const auto reading = this->reading();
    if (!reading) {
        return;
    }
    permina::core::LyricDocument& document = *window_.document;
    permina::platform::ListBox& list = *window_.list;
    const auto row = document.passedAt(*reading);
    // Stays 0 when no row is passed or sungUntil finds nothing, so no part of the row is marked as
    // sung.
    qsizetype sungEnd = 0;
    if (row) {
        const std::string_view text = document.row(*row);
        if (const auto end = permina::core::sungUntil(text, *row, document.encoding(), *reading)) {
            // sungUntil answers with a place in the row's bytes, while the list needs the place in
            // the text it shows.
            sungEnd = list.Items().shownPosition(*row, *end);
        }
    }
    // An empty row is handed on too, which clears the mark when the position lies before the first
    // passed row. The preview gets the position in either case.
    list.setPassedRow(row, sungEnd);
    preview_->setPosition(*reading);
}

void SongControls::loopRow() {
    if (!song_.isBound()) {
        return;
    }
    // The command toggles: while a loop runs it ends it, whatever row is selected now.
    if (song_.isLooping()) {
        song_.endLoop();
        window_.status(texts::kLoopEnded);
        return;
    }
    const auto row = window_.list->selected();
    if (!row) {
        window_.status(texts::kNoRowSelected);
        return;
    }
    const permina::core::LyricDocument& document = *window_.document;
    // Taken afresh at each pass: a nudge of the row is heard on the next.
    const auto span = [this, row = *row]() -> std::optional<permina::platform::SongSpan> {
        const auto found =
            permina::core::rowSpan(window_.document->sheet(), row, window_.document->encoding());
        if (!found) {
            return std::nullopt;
        }
        return permina::platform::SongSpan{found->start, found->end.value_or(-1)};
    };
    // Tried once before the loop begins, so a row that cannot be looped gets a message: an empty
    // span if it has a leading tag, otherwise a missing tag.
    if (!span()) {
        window_.status(permina::core::leadingTag(document.row(*row), *row) ? texts::kRowSpanEmpty
                                                                           : texts::kNoTagInRow);
        return;
    }
    songEnded_ = false;
    // Cleared before the loop starts, so that its stop is not reported as a unit played to its
    // end.
    playingUnit_ = false;
    if (const auto looping = song_.loop(span); !looping) {
        permina::platform::application::showFailure(looping.message);
        return;
    }
    window_.startClock(); // the clock runs with the song
    followSong();
    // Rows count from 0 in the document and from 1 in the message.
    window_.status(texts::loopingRow(*row + 1));
}

} // namespace permina::app
