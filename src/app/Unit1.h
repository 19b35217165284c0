#pragma once

#include "Corrections.h"
#include "ListMenu.h"
#include "LyricExport.h"
#include "LyricFile.h"
#include "RowEdits.h"
#include "RubyEdits.h"
#include "SongControls.h"
#include "VideoExport.h"
#include "core/EditRecord.h"
#include "core/LyricDocument.h"
#include "core/Stopwatch.h"
#include "core/TagEdit.h"
#include "core/TagPlacement.h"
#include "core/TimeTag.h"
#include "platform/Controls.h"
#include "platform/DocumentSignals.h"
#include "platform/FileDrop.h"
#include "platform/Form.h"
#include "platform/KeyPreview.h"
#include "platform/OpenDialog.h"
#include "platform/Ticks.h"
#include "platform/Timer.h"
#include "ui_Unit1.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCloseEvent;
class QMenu;
class QObject;

namespace permina::app {
class SongPanel;
class SongPanelLayout;
} // namespace permina::app

// The path of the current lyric file; empty when no file is current. The window's LyricFile
// keeps it: no other code writes it.
inline QString LyricFileName;

// The main window: the stopwatch, the lyric sheet and the commands on them.
// Its controls are public members, as the form description creates them.
class TForm1 : public permina::platform::Form, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void startClick(QObject* Sender);
    void Status(const QString& text);
    void quitClick(QObject* Sender);
    void loadClick(QObject* Sender);
    void saveClick(QObject* Sender);
    void clearClick(QObject* Sender);
    void lapClick(QObject* Sender);
    void stopClick(QObject* Sender);
    void resetClick(QObject* Sender);
    static QString GetTimeTag(std::int32_t milliseconds);
    void Timer1Timer(QObject* Sender);
    void FormKeyDown(QObject* Sender, std::uint16_t& Key, permina::platform::ShiftState Shift);
    void Action1Execute(QObject* Sender);
    void reloadClick(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);

    // The drop of one or more files at a point in the window's client coordinates.
    void WMDropFiles(const QStringList& paths, QPoint point);
    // Files named on the command line: songs are bound, any other file is loaded as lyrics.
    void openFiles(const QStringList& paths);

    // The folder the help page is looked for in; the executable's folder unless a test says other.
    QString HelpFolder;

    // The list's context menu; its entries also work by their keys anywhere in the window.
    QMenu* listMenu() const { return listMenu_->menu(); }
    // Corrections of the sheet, from the list's context menu and their keys.
    permina::app::Corrections& corrections() { return *corrections_; }

    // The song the clock follows while one is bound: its position is the reading.
    permina::app::SongControls& songControls() { return *songs_; }

    // Writes the lyrics in a format players read, from the list's context menu.
    permina::app::LyricExport& lyricExport() { return *export_; }
    permina::app::VideoExport& videoExport() { return *video_; }
    permina::app::RubyEdits& rubyEdits() { return *ruby_; }

    // The rows with their history, which the list shows.
    permina::core::LyricDocument& document() { return document_; }

    // Whether a bound song brings its panel (true unless told otherwise). The panel's benchmark
    // plays without it for the floor of its cost; set before the first song is bound.
    void setSongPanelWanted(bool wanted) { songPanelWanted_ = wanted; }

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    // Non-visual components.
    permina::platform::OpenDialog OpenDialog1;
    permina::platform::Timer Timer1;
    permina::platform::ActionList ActionList1;
    permina::platform::Action Action1;

private:
    // The file buttons in the state of the lyric file. "Path only", a path whose load failed,
    // shows the buttons of "no file": a failed load leaves them as they were.
    void showFileButtons();

    void loadLyricFile(const QString& path);
    void insertTimeTag(const QString& fillMessage);
    // Reflects a change of the sheet: the unsaved mark in the title, and where a sheet read from
    // another format came from.
    void sheetChanged();
    // Whether a dropped file other than ".txt" is one of the formats the program reads.
    static bool opensAsLyrics(const QString& path);
    // The list's context menu, each group adding its entries in their order.
    void createListMenu();
    void createCorrections();
    void createSongControls();
    // The song panel below the controls while a song is bound.
    void showSongPanel(bool bound);
    // The unit cursor in the list and the waveform.
    void showSelectedUnit();
    void createSongPanel();
    void createLyricExport();
    void createVideoExport();
    void createRubyEdits();
    // Ctrl+S, Ctrl+O and F1: セーブ, ロード and the help button, each while its button is enabled.
    void createButtonKeys();
    // The stopwatch reads the position the song is at, and shows it.
    void showSongPosition(std::int32_t position);
    // Whether the command about to throw the sheet away may go on: when it holds unsaved changes
    // the user is asked to save them, throw them away or cancel.
    bool mayDiscardChanges();
    std::int32_t currentReading() const;
    // Whether a drop at the point (window client coordinates) falls on the list.
    bool isOnList(QPoint point) const;

    permina::core::Stopwatch stopwatch_;
    // The rows with their history; the list, the title and the row marks follow its signals.
    permina::core::LyricDocument document_;
    permina::platform::DocumentSignals documentSignals_{document_};
    std::unique_ptr<permina::app::ListMenu> listMenu_;
    std::unique_ptr<permina::app::RowEdits> rowEdits_;
    std::unique_ptr<permina::app::Corrections> corrections_;
    std::unique_ptr<permina::app::SongControls> songs_;
    std::unique_ptr<permina::app::LyricExport> export_;
    std::unique_ptr<permina::app::VideoExport> video_;
    std::unique_ptr<permina::app::RubyEdits> ruby_;
    permina::app::SongPanel* songPanel_ = nullptr; // made with the first song
    permina::app::SongPanelLayout* songPanelLayout_ = nullptr;
    bool songPanelWanted_ = true;
    permina::platform::KeyPreview* keyPreview_;
    permina::platform::FileDropTarget* dropTarget_;
    // False when the settings file is not one to read (a pipe, say): the defaults apply.
    bool settingsUsable_ = true;
    // The file the sheet belongs to, at LyricFileName; made with the list it reads into.
    std::optional<permina::app::LyricFile> lyricFile_;
    QString title_; // the window's own, before what the sheet adds
};

extern TForm1* Form1;
