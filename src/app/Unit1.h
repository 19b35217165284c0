#pragma once

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/OpenDialog.h"
#include "platform/Timer.h"
#include "ui_Unit1.h"

#include <QMainWindow>
#include <QString>

#include <cstdint>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QObject;

// The path of the current lyric file; empty when no file is current.
extern QString LyricFileName;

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

    // The folder the help page is looked for in; the executable's folder unless a test says other.
    QString HelpFolder;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // Non-visual components.
    permina::platform::OpenDialog OpenDialog1;
    permina::platform::Timer Timer1;
    permina::platform::ActionList ActionList1;
    permina::platform::Action Action1;

private:
    void LoadLyricFile(const QString& path);
    // Returns whether the file was read only up to a zero byte.
    [[nodiscard]] bool ReadLyricFileIntoSheet(const QString& path);
    void WarnOfCut(bool cut, const QString& path);
    void InsertTimeTag(const QString& fillMessage);
    std::int32_t CurrentReading() const;
    QRect ListRectangle() const;
    bool IsKeyForThisWindow(QObject* watched) const;
};

extern TForm1* Form1;
