#pragma once

#include "core/EditRecord.h"
#include "core/Stopwatch.h"
#include "core/TagPlacement.h"
#include "platform/Controls.h"
#include "platform/FileDrop.h"
#include "platform/KeyPreview.h"
#include "platform/OpenDialog.h"
#include "platform/Ticks.h"
#include "platform/Timer.h"
#include "ui_Unit1.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>

class QObject;

// The path of the current lyric file; empty when no file is current.
extern QString LyricFileName;

// The main window: the stopwatch, the lyric sheet and the commands on them.
// Its controls are public members, as the form description creates them.
class TForm1 : public QMainWindow, public Ui::TForm1 {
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

    // The folder the help page is looked for in; the executable's folder unless a test says other.
    QString HelpFolder;

public:
    // Non-visual components.
    permina::platform::OpenDialog OpenDialog1;
    permina::platform::Timer Timer1;
    permina::platform::ActionList ActionList1;
    permina::platform::Action Action1;

private:
    // The file buttons in the states of the lyric file. "Path only", a path whose load failed,
    // shows the buttons of "no file": a failed load leaves them as they were.
    void showNoFile();
    void showFileCurrent();

    void loadLyricFile(const QString& path);
    // Returns whether the file was read only up to a zero byte.
    [[nodiscard]] bool readLyricFileIntoSheet(const QString& path);
    void warnOfCut(bool cut, const QString& path);
    void insertTimeTag(const QString& fillMessage);
    // Makes an edit of the sheet, records it and selects its row.
    void makeEdit(permina::core::Edit edit);
    std::int32_t currentReading() const;
    QRect listRectangle() const;

    permina::core::Stopwatch stopwatch_;
    permina::platform::ReadingSource* clock_ = &permina::platform::tickCounter();
    permina::core::EditRecord edits_;
    permina::core::EmptyTagFinder emptyTags_;
    permina::platform::KeyPreview* keyPreview_;
    permina::platform::FileDropTarget* dropTarget_;
};

extern TForm1* Form1;
