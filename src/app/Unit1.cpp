#include "Unit1.h"

#include "HelpViewer.h"
#include "Messages.h"
#include "SongPanel.h"
#include "Unit2.h"
#include "core/PathText.h"
#include "core/SheetImport.h"
#include "core/TextGuess.h"
#include "core/TimeTag.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/KaraokePreview.h"
#include "platform/Questions.h"
#include "platform/SafeSave.h"
#include "platform/Settings.h"
#include "platform/SongPlayer.h"
#include "platform/Ticks.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using permina::app::Corrections;
using permina::app::HelpViewer;
using permina::app::ListMenu;
using permina::app::LyricExport;
using permina::app::RowEdits;
using permina::app::RubyEdits;
using permina::app::SongControls;
using permina::app::SongPanel;
using permina::app::SongPanelLayout;
using permina::app::VideoExport;
using permina::platform::connectGuarded;

TForm1* Form1 = nullptr;

namespace {
const QString kTimeZero = QStringLiteral("[00:00:00]");
constexpr int kRefreshInterval = 10;
} // namespace

TForm1::TForm1(QWidget* parent)
    : Form(parent), HelpFolder(permina::platform::executableFolder()),
      keyPreview_(new permina::platform::KeyPreview(
          this, [this](std::uint16_t& key,
                       permina::platform::ShiftState shift) { FormKeyDown(this, key, shift); })),
      dropTarget_(new permina::platform::FileDropTarget(
          this, [this](const QStringList& paths, QPoint point) { WMDropFiles(paths, point); })) {
    setupUi(this);
    lyricFile_.emplace(LyricFileName, document_, this);
    // The list, the title's unsaved mark and the row marks follow the document.
    lylic->Items().show(documentSignals_);
    connect(&documentSignals_, &permina::platform::DocumentSignals::replaced, this,
            [this] { sheetChanged(); });
    connect(&documentSignals_, &permina::platform::DocumentSignals::edited, this, [this] {
        sheetChanged();
        songs_->showPassedRow();
    });
    connect(&documentSignals_, &permina::platform::DocumentSignals::unsavedChanged, this,
            [this] { sheetChanged(); });
    canvas->setFont(permina::platform::formFont()); // the status bar keeps the system's font
    // Its Japanese comes from the form font, so a message loads no second Japanese font.
    StatusBar1->setFont(permina::platform::withFormFallbacks(StatusBar1->font()));
    setWindowIcon(QIcon(QStringLiteral(":/stopwatch.xpm")));
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/help.xpm")));
    SpeedButton2->setIcon(QIcon(QStringLiteral(":/about.xpm")));
    move(264, 110);

    OpenDialog1.Filter = permina::app::ImportedSheet::openFilter();
    OpenDialog1.FilterIndex = 1;
    Action1.Caption = QStringLiteral("Action1");
    Action1.OnExecute = [this] { Action1Execute(nullptr); };
    ActionList1.Actions.push_back(&Action1);
    Timer1.OnTimer = [this] { Timer1Timer(&Timer1); };

    const auto onClick = [this](QAbstractButton* button, auto handler) {
        connectGuarded(button, &QAbstractButton::clicked, this,
                       [this, button, handler] { (this->*handler)(button); });
    };
    onClick(start, &TForm1::startClick);
    onClick(stop, &TForm1::stopClick);
    onClick(reset, &TForm1::resetClick);
    onClick(lap, &TForm1::lapClick);
    onClick(load, &TForm1::loadClick);
    onClick(save, &TForm1::saveClick);
    onClick(reload, &TForm1::reloadClick);
    onClick(clear, &TForm1::clearClick);
    onClick(quit, &TForm1::quitClick);
    onClick(SpeedButton1, &TForm1::SpeedButton1Click);
    onClick(SpeedButton2, &TForm1::SpeedButton2Click);
    createListMenu();
    createButtonKeys();
    title_ = windowTitle();
    setWindowTitle(title_ + QStringLiteral("[*]")); // "*" while changes are unsaved
    start->setFocus();                              // the first control in tab order
}

TForm1::~TForm1() {
    delete songPanel_; // before the player and the document it shows
    // Cleared only if it still points here, so that destroying one form never drops the pointer to
    // another.
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::Status(const QString& text) {
    StatusBar1->showMessage(text);
}

void TForm1::quitClick(QObject* /*Sender*/) {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Starts as false, so that the window closes only after a clear yes; a question cut short by a
    // failure leaves it open.
    bool mayClose = false;
    permina::platform::guarded([&] { mayClose = mayDiscardChanges(); });
    if (mayClose) {
        event->accept();
    } else {
        event->ignore();
    }
}

// --- Feature groups --------------------------------------------------------------------------

void TForm1::createListMenu() {
    settingsUsable_ = permina::platform::settingsFileUsable();
    listMenu_ = std::make_unique<ListMenu>(*this, *lylic);
    // The groups edit rows through it, so that none calls another.
    rowEdits_ = std::make_unique<RowEdits>(RowEdits::Services{
        .list = lylic,
        .document = &document_,
        .status = [this](const QString& text) { Status(text); },
        .clockRuns = [this] { return stopwatch_.running(); },
        .unitChanged = [this] { showSelectedUnit(); },
    });
    createCorrections();
    createSongControls();
    createLyricExport();
    // Beside the export; the entries after it are found by their keys, not their places.
    createVideoExport();
    // Before the timing entries, so that the measurement stays the last entry one can choose.
    createRubyEdits();
    // Added last, so that the entries before them keep their places.
    corrections_->addTimingEntries(*listMenu_);
    songs_->addLoopEntry(*listMenu_);
    songs_->addOnsetEntry(*listMenu_);
    songs_->addUnitKeys();
    if (!settingsUsable_) {
        Status(texts::settingsNotRead(permina::platform::settingsFilePath()));
    }
}

void TForm1::createCorrections() {
    corrections_ =
        std::make_unique<Corrections>(Corrections::Window{
                                          .widget = this,
                                          .list = lylic,
                                          .document = &document_,
                                          .edits = rowEdits_.get(),
                                          .settingsUsable = settingsUsable_,
                                          .status = [this](const QString& text) { Status(text); },
                                          .canTap = [this] { return lap->isEnabled(); },
                                          .reading = [this] { return currentReading(); },
                                          .clockRuns = [this] { return stopwatch_.running(); },
                                      },
                                      *listMenu_);
}

void TForm1::createSongControls() {
    songs_ = std::make_unique<SongControls>(
        SongControls::Window{
            .widget = this,
            .list = lylic,
            .document = &document_,
            .documentSignals = &documentSignals_,
            .edits = rowEdits_.get(),
            .lyricFile = &*lyricFile_,
            .settingsUsable = settingsUsable_,
            .startClock =
                [this] {
                    if (start->isEnabled()) {
                        startClick(nullptr);
                    }
                },
            .stopClock =
                [this] {
                    if (stop->isEnabled()) {
                        stopClick(nullptr);
                    }
                },
            .resetClock = [this] { resetClick(nullptr); },
            .showPosition = [this](std::int32_t position) { showSongPosition(position); },
            .status = [this](const QString& text) { Status(text); },
        },
        *listMenu_);
    connect(songs_.get(), &SongControls::songBound, this, &TForm1::showSongPanel);
}

void TForm1::createLyricExport() {
    export_ = std::make_unique<LyricExport>(
        LyricExport::Window{
            .widget = this,
            .document = &document_,
            .lyricFile = &*lyricFile_,
            .settingsUsable = settingsUsable_,
            .status = [this](const QString& text) { Status(text); },
            .song = &songs_->song(),
        },
        *listMenu_);
}

void TForm1::createRubyEdits() {
    ruby_ =
        std::make_unique<RubyEdits>(RubyEdits::Window{
                                        .widget = this,
                                        .list = lylic,
                                        .document = &document_,
                                        .documentSignals = &documentSignals_,
                                        .settingsUsable = settingsUsable_,
                                        .status = [this](const QString& text) { Status(text); },
                                        .openReadings = {},
                                        .songBound = [this] { return songs_->song().isBound(); },
                                    },
                                    *listMenu_);
}

void TForm1::createVideoExport() {
    video_ = std::make_unique<VideoExport>(
        VideoExport::Window{
            .widget = this,
            .document = &document_,
            .lyricFile = &*lyricFile_,
            .settingsUsable = settingsUsable_,
            .status = [this](const QString& text) { Status(text); },
            .song = &songs_->song(),
        },
        *listMenu_);
}

// --- Stopwatch -------------------------------------------------------------------------------

QString TForm1::GetTimeTag(std::int32_t milliseconds) {
    return QString::fromLatin1(permina::core::timeTag(milliseconds));
}

// A bound song's own position goes before the stopwatch, so that a tag names the place in the song
// even after a seek. Without a song the stopwatch works out the reading from its clock.
std::int32_t TForm1::currentReading() const {
    if (const auto position = songs_->reading()) {
        return *position;
    }
    return stopwatch_.reading(songs_->clock().now());
}

void TForm1::showSongPosition(std::int32_t position) {
    // The position goes in twice, as the reading and as the clock value, because the clock of a
    // bound song is its position: at 12,340 ms both are 12,340.
    stopwatch_.setReading(position, static_cast<std::uint32_t>(position));
    time->Tag = stopwatch_.clockValue();
    time->setText(GetTimeTag(position));
    if (!stopwatch_.running() && position != 0) {
        reset->setEnabled(true); // a seek while idle leaves a position to go back from
    }
}

void TForm1::startClick(QObject* /*Sender*/) {
    // Asked first: if the song cannot play, the stopwatch and the buttons stay as they were.
    if (!songs_->starting()) {
        return;
    }
    const auto how = stopwatch_.start(songs_->clock().now());
    time->Tag = stopwatch_.clockValue();
    // After the start, so that the song's actual position settles the reading the stopwatch begins
    // with.
    songs_->followSong();
    Status(how == permina::core::Stopwatch::Start::resumed ? texts::kResumed : texts::kStarted);
    start->setEnabled(false);
    // This button's state also decides whether the Return key taps, so without a loaded file
    // neither does.
    if (!LyricFileName.isEmpty()) {
        lap->setEnabled(true);
    }
    stop->setEnabled(true);
    Timer1.setInterval(kRefreshInterval);
    // Brings the row the next tap fills into view as the clock starts.
    if (const auto next = lylic->markedRow()) {
        lylic->scrollToRow(*next);
    }
}

void TForm1::stopClick(QObject* /*Sender*/) {
    // The song pauses before its clock is read, so that the stopwatch does not stop at a place the
    // song then plays past. followSong() afterwards takes over the position where it came to rest.
    songs_->stopping();
    stopwatch_.stop(songs_->clock().now());
    time->Tag = stopwatch_.clockValue();
    songs_->followSong();
    Status(texts::kStopped);
    stop->setEnabled(false);
    start->setEnabled(true);
    reset->setEnabled(true);
    lap->setEnabled(false);
    Timer1.setInterval(0);
}

// Works whether the clock runs or stands, as the song controls call it without looking at the
// button. The song goes back first, so that anything shown on the way is replaced by the zero text
// and the button states set below.
void TForm1::resetClick(QObject* /*Sender*/) {
    songs_->resetting();
    stopwatch_.reset();
    time->Tag = stopwatch_.clockValue();
    Status(texts::kReset);
    stop->setEnabled(false);
    start->setEnabled(true);
    reset->setEnabled(false);
    lap->setEnabled(false);
    time->setText(kTimeZero);
    Timer1.setInterval(0);
}

void TForm1::Timer1Timer(QObject* /*Sender*/) {
    time->setText(GetTimeTag(currentReading()));
    songs_->showPassedRow();
}

// --- Lyric files -----------------------------------------------------------------------------

void TForm1::showFileButtons() {
    // Loading and the other three exclude each other: with a file current, it must be cleared
    // before the load button can be used again. A dropped file does not depend on these buttons.
    const bool current = lyricFile_->isCurrent();
    load->setEnabled(!current);
    clear->setEnabled(current);
    save->setEnabled(current);
    reload->setEnabled(current);
}

void TForm1::loadLyricFile(const QString& path) {
    // A failed read leaves the buttons as they were: "path only" after no file, or the file
    // buttons of the file that was current.
    const auto read = lyricFile_->load(path);
    if (read.cancelled) { // declined or cancelled: all as before
        Status(texts::kCancelled);
        return;
    }
    sheetChanged(); // the list's marks went with the rows it showed before
    const auto* imported = lyricFile_->imported();
    Status((imported != nullptr ? imported->loadedMessage() : path + texts::kLoadedSuffix) +
           read.suffix());
    showFileButtons();
    lyricFile_->warnOfCut(read);
}

void TForm1::loadClick(QObject* /*Sender*/) {
    // The question comes before the dialog, so a user who wants to stay is not asked for a file.
    if (!mayDiscardChanges()) {
        return;
    }
    if (!OpenDialog1.Execute(this)) {
        Status(texts::kCancelled);
        return;
    }
    loadLyricFile(OpenDialog1.FileName);
}

void TForm1::saveClick(QObject* /*Sender*/) {
    if (LyricFileName.isEmpty()) {
        Status(texts::kNothingLoaded);
        return;
    }
    if (!lyricFile_->save()) {
        Status(texts::kCancelled);
        return;
    }
    sheetChanged(); // a sheet read from another format is now its file's
    Status(LyricFileName + texts::kSavedSuffix);
}

bool TForm1::mayDiscardChanges() {
    const auto answer = lyricFile_->mayDiscardChanges();
    if (answer == permina::app::LyricFile::Discard::saved) {
        sheetChanged();
        Status(LyricFileName + texts::kSavedSuffix);
    }
    return answer != permina::app::LyricFile::Discard::stay;
}

void TForm1::reloadClick(QObject* /*Sender*/) {
    if (!mayDiscardChanges()) {
        return;
    }
    const auto read = lyricFile_->reload();
    if (read.cancelled) {
        Status(texts::kCancelled);
        return;
    }
    sheetChanged();
    const auto* imported = lyricFile_->imported();
    Status(
        (imported != nullptr ? imported->loadedMessage() : LyricFileName + texts::kReloadedSuffix) +
        read.suffix());
    lyricFile_->warnOfCut(read);
}

void TForm1::clearClick(QObject* /*Sender*/) {
    if (!mayDiscardChanges()) {
        return;
    }
    lyricFile_->clear();
    Status(texts::kCleared);
    showFileButtons();
}

// --- Time-tag insertion ----------------------------------------------------------------------

void TForm1::sheetChanged() {
    // Only on a change: each call sets the window's title on the display again, a round trip
    // to the X server at every tap.
    if (const bool unsaved = lyricFile_->hasUnsavedChanges(); unsaved != isWindowModified()) {
        setWindowModified(unsaved);
    }
    const auto* imported = lyricFile_->imported();
    const QString title = title_ + (imported != nullptr ? imported->titleSuffix() : QString()) +
                          QStringLiteral("[*]");
    if (title != windowTitle()) {
        setWindowTitle(title);
    }
    // The row the next tap fills, marked apart from the selection.
    lylic->setMarkedRow(document_.nextEmptyRow());
    if (corrections_) {
        corrections_->showUnitMarks();
    }
}

void TForm1::insertTimeTag(const QString& fillMessage) {
    // The reading comes first, so the time the search takes never shifts the tag.
    const std::string tag = corrections_->tapTag(currentReading());
    if (!document_.nextEmptyRow() && lylic->Items().full()) {
        throw permina::platform::Failure(permina::texts::cannotInsertLine());
    }
    const bool byUnit = corrections_->tapsByUnit();
    const permina::core::Edit& edit = permina::platform::changingRows([&]() -> const auto& {
        return byUnit ? document_.tapUnit(tag, rowEdits_->chosenRow()) : document_.tap(tag);
    });
    const bool appended = edit.changes.front().added();
    rowEdits_->selectEdited(edit.firstRow());
    Status(appended ? texts::kAppended
           : byUnit ? texts::rowTimedByUnit(edit.firstRow())
                    : fillMessage);
}

void TForm1::lapClick(QObject* /*Sender*/) {
    insertTimeTag(texts::kFilledByButton);
}

void TForm1::Action1Execute(QObject* /*Sender*/) {
    insertTimeTag(texts::kFilledByKey);
}

void TForm1::FormKeyDown(QObject* /*Sender*/, std::uint16_t& Key,
                         permina::platform::ShiftState /*Shift*/) {
    // Return taps only while the button could, that is, while the clock runs with a file loaded at
    // its start. Other keys are left alone.
    if (Key != permina::platform::VK_RETURN || !lap->isEnabled()) {
        return;
    }
    // Relies on the constructor having put Action1 first in the list.
    ActionList1.Actions.front()->Execute();
}

// --- Files named on the command line ---------------------------------------------------------

void TForm1::openFiles(const QStringList& paths) {
    // Each file on its own: a song that cannot be played still leaves the lyrics loaded.
    for (const QString& given : paths) {
        const QString path = QFileInfo(given).absoluteFilePath();
        permina::platform::guarded([&] {
            if (permina::platform::isSongPath(path)) {
                songs_->bind(path);
            } else if (mayDiscardChanges()) {
                loadLyricFile(path); // whatever its name: the user chose it as lyrics
            }
        });
    }
}

// --- Dropped files ---------------------------------------------------------------------------

bool TForm1::isOnList(QPoint point) const {
    // The list's place in the window's client coordinates, as it is now (scrolling included).
    // Both far edges count as inside, one pixel beyond the list's last column and row.
    const QRect list(lylic->mapTo(this, QPoint(0, 0)), lylic->size());
    // With left at 10 and a width of 200, x = 210 still counts, whereas QRect's own right() would
    // end at 209.
    return point.x() >= list.left() && point.x() <= list.left() + list.width() &&
           point.y() >= list.top() && point.y() <= list.top() + list.height();
}

void TForm1::WMDropFiles(const QStringList& paths, QPoint point) {
    for (const QString& path : paths) {
        if (!permina::platform::fileExists(path) || !isOnList(point)) {
            continue;
        }
        if (permina::platform::isSongPath(path)) {
            songs_->bind(path);
        } else if (permina::core::extensionOf(path.toStdString()) != ".txt" &&
                   !opensAsLyrics(path)) {
            Status(texts::kNotText);
        } else if (mayDiscardChanges()) {
            loadLyricFile(path);
        }
    }
}

bool TForm1::opensAsLyrics(const QString& path) {
    // The readers tell a format by the file's start.
    constexpr std::size_t kLookedAt = std::size_t{1} << 16;
    return permina::core::formatToRead(QFileInfo(path).suffix().toStdString(),
                                       permina::platform::fileStart(path, kLookedAt)) != nullptr;
}

// --- The song panel: made when the first song is bound, shown while one is ------------------

void TForm1::showSongPanel(bool bound) {
    if (!bound) {
        if (songPanel_ != nullptr) {
            songPanel_->forgetSong();
            songPanelLayout_->close();
        }
        return;
    }
    if (songPanel_ == nullptr) {
        if (!songPanelWanted_) {
            return;
        }
        createSongPanel();
    }
    songPanel_->showSong();
    songPanelLayout_->open();
}

void TForm1::createSongPanel() {
    using permina::platform::guarded;
    songPanel_ = new SongPanel(songs_->song(), documentSignals_, canvas);
    songPanelLayout_ =
        new SongPanelLayout(*this, *clientArea, *lylic, {load, reload, clear, save}, *songPanel_);
    songPanel_->setSelectedRow(lylic->selected());
    showSelectedUnit();
    songPanel_->placePreview(songs_->preview());
    // The onsets are hints to see; only the snap command moves a tag to one.
    const permina::platform::SongOnsets& onsets = songs_->onsets();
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
        guarded([&] { songs_->changeTempo(percent - songs_->song().tempo()); });
    });
    connect(songPanel_, &SongPanel::tagDropped, this,
            [this](std::size_t row, std::size_t tag, std::int32_t milliseconds) {
                guarded([&] { rowEdits_->setTag(row, tag, milliseconds); });
            });
}

void TForm1::showSelectedUnit() {
    if (corrections_) {
        corrections_->showUnitMarks();
    }
    if (songPanel_ != nullptr) {
        const auto tag = rowEdits_->selectedUnitTag();
        songPanel_->waveform->setSelectedTag(tag ? std::optional(tag->tag) : std::nullopt);
    }
}

// --- Keys: save, open and help, the keys people try first in any editor ---------------------

// Each stands for its button and does what a click does, and only while the button can be clicked.
void TForm1::createButtonKeys() {
    const auto keyFor = [this](QAbstractButton* button, const QKeySequence& key) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // A click on a disabled button does nothing, and so the key does nothing then.
        connect(action, &QAction::triggered, button, &QAbstractButton::click);
        addAction(action); // wherever the focus is in the window
    };
    keyFor(save, QKeySequence(Qt::CTRL | Qt::Key_S));
    keyFor(load, QKeySequence(Qt::CTRL | Qt::Key_O));
    keyFor(SpeedButton1, QKeySequence(Qt::Key_F1));
}

// --- Help and About --------------------------------------------------------------------------

void TForm1::SpeedButton1Click(QObject* /*Sender*/) {
    const QString helpPage = permina::platform::findHelpPage(HelpFolder);
    if (helpPage.isEmpty()) {
        Status(texts::kNoHelp);
        return;
    }
    // Where nothing on this desktop opens it, or its opener fails: show it ourselves.
    const auto showHere = [form = QPointer<TForm1>(this), helpPage] {
        if (form) {
            form->Status(texts::kNoHelp);
            auto* viewer = form->findChild<HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
            (viewer != nullptr ? viewer : new HelpViewer(form))->showPage(helpPage);
        }
    };
    if (!permina::platform::openWithDesktop(QUrl::fromLocalFile(helpPage), showHere)) {
        showHere();
    }
}

void TForm1::SpeedButton2Click(QObject* /*Sender*/) {
    AboutBox->exec();
}
