// The song panel of the window: made when the first song is bound, shown while one is.
#include "Messages.h"
#include "SongPanel.h"
#include "Unit1.h"
#include "core/TagEdit.h"
#include "platform/Application.h"
#include "platform/Failure.h"
#include "platform/KaraokePreview.h"

// Follows the song's binding. Unbinding only hides the panel, so the next song finds the same one
// with its connections intact; if none was ever made, there is nothing to undo.
void TForm1::showSongPanel(bool bound) {
    if (!bound) {
        if (songPanel_ != nullptr) {
            songPanel_->forgetSong();
            songPanelLayout_->close();
        }
        return;
    }
    if (songPanel_ == nullptr) {
        // Without a wanted panel the song stays bound, just with nothing to show it.
        if (!songPanelWanted_) {
            return;
        }
        createSongPanel();
    }
    songPanel_->showSong();
    songPanelLayout_->open();
}

// Builds the panel and its layout once and wires them to the list, the onsets and the song
// controls. Current state is copied in first, because the signals tell only of later changes.
void TForm1::createSongPanel() {
    using permina::platform::guarded;
    songPanel_ = new SongPanel(
        songs_->song(), documentSignals_, [this] { return lylic->Items().showsAsUtf8(); }, canvas);
    songPanelLayout_ =
        new SongPanelLayout(*this, *clientArea, *lylic, {load, reload, clear, save}, *songPanel_);
    songPanel_->setSelectedRow(lylic->selected());
    songPanel_->placePreview(songs_->preview());
    // The onsets are hints to see; only the snap command moves a tag to one.
    const permina::platform::SongOnsets& onsets = songs_->onsets();
    // Onsets found before the panel existed would otherwise not show, as their signal has already
    // gone by.
    songPanel_->waveform->setOnsets(onsets.onsets());
    connect(&onsets, &permina::platform::SongOnsets::found, songPanel_,
            [this] { songPanel_->waveform->setOnsets(songs_->onsets().onsets()); });
    connect(&onsets, &permina::platform::SongOnsets::cleared, songPanel_,
            [this] { songPanel_->waveform->setOnsets({}); });
    connect(lylic, &permina::platform::ListBox::selectionChanged, songPanel_,
            [this] { songPanel_->setSelectedRow(lylic->selected()); });
    connect(songPanel_, &SongPanel::seekRequested, this,
            [this](std::int64_t milliseconds) { guarded([&] { songs_->seekTo(milliseconds); }); });
    connect(songPanel_, &SongPanel::tempoRequested, this, [this](int percent) {
        // changeTempo() takes a difference: 80 chosen while the song plays at 100 becomes -20.
        guarded([&] { songs_->changeTempo(percent - songs_->song().tempo()); });
    });
    connect(songPanel_, &SongPanel::tagDropped, this,
            [this](std::size_t row, std::size_t tag, std::int32_t milliseconds) {
                guarded([&] { setTagOfRow(row, tag, milliseconds); });
            });
}

// Sets one tag of a row, then selects that row and reports the tag as it now stands in the text.
void TForm1::setTagOfRow(std::size_t row, std::size_t tag, std::int32_t milliseconds) {
    const permina::core::Edit* edit = permina::platform::changingRows(
        [&] { return document_.setTag(row, tag, milliseconds, lylic->Items().showsAsUtf8()); });
    // No edit came of it, so selection and status stay as they are.
    if (edit == nullptr) {
        return;
    }
    selectEdited(row);
    const auto tags =
        permina::core::rowTags(document_.row(row), row,
                               lylic->Items().showsAsUtf8() ? permina::core::Encoding::Utf8
                                                            : permina::core::Encoding::ShiftJis);
    // The tags are read anew from the edited row, whose offsets may have shifted; the index is
    // checked before it is used on them.
    if (tag < tags.size()) {
        const std::string_view text = document_.row(row).substr(tags[tag].offset, tags[tag].length);
        Status(texts::tagSet(
            row, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))));
    }
}
