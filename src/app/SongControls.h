#pragma once

#include "platform/OpenDialog.h"
#include "platform/SongOnsets.h"
#include "platform/SongPlayer.h"
#include "platform/Ticks.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace permina::core {
class LyricDocument;
struct Edit;
} // namespace permina::core

namespace permina::platform {
class DocumentSignals;
class KaraokePreview;
class ListBox;
} // namespace permina::platform

namespace permina::app {

class ListMenu;
class RowEdits;
class LyricFile;

// The song the clock follows while one is bound: binding and closing it, and the keys that move
// about in it while tagging. Its entries in the list's menu are there from the start; their keys
// only while a song is bound, so that without one the keys do what they did.
class SongControls : public QObject {
    Q_OBJECT

public:
    // What the song needs of the window around it.
    struct Window {
        QWidget* widget = nullptr; // the dialog's parent
        permina::platform::ListBox* list = nullptr;
        permina::core::LyricDocument* document = nullptr;
        permina::platform::DocumentSignals* documentSignals = nullptr; // the document's news
        RowEdits* edits = nullptr; // how the rows are edited: the replay's undo, the snap's nudge
        // The lyric file, whose folder the song dialog starts in.
        const LyricFile* lyricFile = nullptr;
        bool settingsUsable = true;
        std::function<void()> startClock; // as スタート, while the clock is stopped
        std::function<void()> stopClock;  // as ストップ, while the clock runs
        std::function<void()> resetClock; // as リセット
        // The stopwatch reads this song position and shows it.
        std::function<void(std::int32_t)> showPosition;
        std::function<void(const QString&)> status;
    };

    SongControls(Window window, ListMenu& menu);
    // Adds the snap to an onset at the end of the menu, so that the entries before keep their
    // places.
    void addOnsetEntry(ListMenu& menu);

    void bind(const QString& path);
    void openClick();
    void closeClick();
    // Takes back the last tap and plays again from 3 s before it.
    void replayLastTap();
    void seekBy(std::int64_t delta);
    // Within the song's stated length.
    void seekTo(std::int64_t milliseconds);
    void seekToRow(std::size_t row);
    void changeTempo(int step);
    // Plays the selected row's stretch of the song over and over; again, the song plays on.
    void loopRow();
    // Plays the unit chosen with the unit cursor once, from its tag to the next, at the tempo
    // chosen (Alt+P).
    void playUnit();
    void addUnitKeys();
    // The loop's entry, at the end of the menu so that the entries before it keep their places.
    void addLoopEntry(ListMenu& menu);
    // Moves the selected row's tag to the onset nearest to it within 150 ms, if there is one.
    void snapToOnset();

    permina::platform::SongPlayer& song() { return song_; }
    // Where the bound song's notes begin, once found (its found() signal says when): for views
    // of the song to draw.
    const permina::platform::SongOnsets& onsets() const { return onsets_; }
    // What the stopwatch reads: the song position while one is bound, else the tick counter.
    permina::platform::ReadingSource& clock() const { return *clock_; }
    // The song position while a song is bound.
    std::optional<std::int32_t> reading();

    // The stopwatch's buttons: スタート plays the song (again from its start after its end) and
    // is false when it cannot; ストップ pauses it; リセット takes it back to its start.
    [[nodiscard]] bool starting();
    void stopping();
    void resetting();
    // Makes the stopwatch read the song position, after the song moved or stopped.
    void followSong();
    // Marks the row whose tag the song passed last; nothing without a song.
    void showPassedRow();
    // Alt+O with a unit chosen: that unit's tag alone, to an onset between its neighbours.
    void snapSelectedUnit();

    QAction* openAction() const { return openAction_; }
    QAction* closeAction() const { return closeAction_; }
    QAction* replayAction() const { return replayAction_; }
    QAction* fasterAction() const { return fasterAction_; }
    QAction* loopAction() const { return loopAction_; }
    // The rows being sung, wiped along the song; made and fed here, placed by the window.
    permina::platform::KaraokePreview* preview() const { return preview_; }
    QAction* snapToOnsetAction() const { return snapToOnsetAction_; }

signals:
    // A song was bound (true), or none is bound any more (false): a view of the song shows or
    // hides with it.
    void songBound(bool bound);

private:
    // Where in the song a tag's time lies: an LRC sheet's "[offset:]" moves every time, as its
    // export does.
    std::int64_t songTimeOf(std::int64_t tagMs) const;
    // The song entries act only while a song is bound: else their keys do what they did.
    void enableKeys(bool bound);
    void songStopped(const QString& message);
    void showFailureOrCancel(const permina::platform::SongResult& result);

    Window window_;
    permina::platform::SongPlayer song_;
    permina::platform::SongOnsets onsets_;
    permina::platform::SongReading songReading_{song_};
    bool songEnded_ = false; // the song played to its end and has not moved since
    permina::platform::ReadingSource* clock_ = &permina::platform::tickCounter();
    permina::platform::OpenDialog dialog_;
    QAction* openAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* replayAction_ = nullptr;
    QAction* seekBackAction_ = nullptr;
    QAction* seekForwardAction_ = nullptr;
    QAction* slowerAction_ = nullptr;
    QAction* fasterAction_ = nullptr;
    QAction* loopAction_ = nullptr;
    QAction* playUnitAction_ = nullptr;
    bool playingUnit_ = false; // the loop under way plays a unit once
    permina::platform::KaraokePreview* preview_ = nullptr;
    QAction* snapToOnsetAction_ = nullptr;
};

} // namespace permina::app
