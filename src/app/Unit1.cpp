#include "Unit1.h"

#include "Messages.h"
#include "Unit2.h"
#include "core/Clock.h"
#include "core/EmptyTag.h"
#include "core/PathText.h"
#include "core/TextGuess.h"
#include "core/TimeTag.h"
#include "platform/Application.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Ticks.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

using permina::platform::guard;

QString LyricFileName;
TForm1* Form1 = nullptr;

namespace {
const QString kTimeZero = QStringLiteral("[00:00:00]");
constexpr int kRefreshInterval = 10;
} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), HelpFolder(permina::platform::executableFolder()) {
    setupUi(this);
    canvas->setFont(permina::platform::formFont()); // the status bar keeps the system's font
    setWindowIcon(QIcon(QStringLiteral(":/stopwatch.xpm")));
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/help.xpm")));
    SpeedButton2->setIcon(QIcon(QStringLiteral(":/about.xpm")));
    move(264, 110);

    OpenDialog1.Filter = QStringLiteral("テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*");
    OpenDialog1.FilterIndex = 1;
    Action1.Caption = QStringLiteral("Action1");
    Action1.OnExecute = [this] { Action1Execute(nullptr); };
    ActionList1.Actions.push_back(&Action1);
    Timer1.OnTimer = [this] { Timer1Timer(&Timer1); };

    connect(start, &QPushButton::clicked, this, guard([this] { startClick(start); }));
    connect(stop, &QPushButton::clicked, this, guard([this] { stopClick(stop); }));
    connect(reset, &QPushButton::clicked, this, guard([this] { resetClick(reset); }));
    connect(lap, &QPushButton::clicked, this, guard([this] { lapClick(lap); }));
    connect(load, &QPushButton::clicked, this, guard([this] { loadClick(load); }));
    connect(save, &QPushButton::clicked, this, guard([this] { saveClick(save); }));
    connect(reload, &QPushButton::clicked, this, guard([this] { reloadClick(reload); }));
    connect(clear, &QPushButton::clicked, this, guard([this] { clearClick(clear); }));
    connect(quit, &QPushButton::clicked, this, guard([this] { quitClick(quit); }));
    connect(SpeedButton1, &QToolButton::clicked, this,
            guard([this] { SpeedButton1Click(SpeedButton1); }));
    connect(SpeedButton2, &QToolButton::clicked, this,
            guard([this] { SpeedButton2Click(SpeedButton2); }));

    // Key preview: the window sees every key meant for one of its controls first.
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    start->setFocus(); // the first control in tab order
}

TForm1::~TForm1() {
    qApp->removeEventFilter(this);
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

// --- Stopwatch -------------------------------------------------------------------------------

QString TForm1::GetTimeTag(std::int32_t milliseconds) {
    return QString::fromLatin1(permina::core::timeTag(milliseconds));
}

std::int32_t TForm1::CurrentReading() const {
    return permina::core::tickDifference(permina::platform::GetTickCount(), time->Tag);
}

void TForm1::startClick(QObject* /*Sender*/) {
    const std::uint32_t now = permina::platform::GetTickCount();
    if (time->Tag != 0) {
        time->Tag = permina::core::tickDifference(now, time->Tag);
        Status(messages::kResumed);
    } else {
        time->Tag = permina::core::tickAsClockValue(now);
        Status(messages::kStarted);
    }
    start->setEnabled(false);
    if (!LyricFileName.isEmpty()) {
        lap->setEnabled(true);
    }
    stop->setEnabled(true);
    Timer1.setInterval(kRefreshInterval);
}

void TForm1::stopClick(QObject* /*Sender*/) {
    time->Tag = CurrentReading();
    Status(messages::kStopped);
    stop->setEnabled(false);
    start->setEnabled(true);
    reset->setEnabled(true);
    lap->setEnabled(false);
    Timer1.setInterval(0);
}

void TForm1::resetClick(QObject* /*Sender*/) {
    time->Tag = 0;
    Status(messages::kReset);
    stop->setEnabled(false);
    start->setEnabled(true);
    reset->setEnabled(false);
    lap->setEnabled(false);
    time->setText(kTimeZero);
    Timer1.setInterval(0);
}

void TForm1::Timer1Timer(QObject* /*Sender*/) {
    time->setText(GetTimeTag(CurrentReading()));
}

// --- Lyric files -----------------------------------------------------------------------------

bool TForm1::ReadLyricFileIntoSheet(const QString& path) {
    return lylic->Items().load(path);
}

void TForm1::WarnOfCut(bool cut, const QString& path) {
    // The rows stop at a zero byte; a save would drop the rest of the file, so say so at once.
    if (cut) {
        permina::platform::application::showFailure(messages::cutAtZeroByte(path));
    }
}

void TForm1::LoadLyricFile(const QString& path) {
    LyricFileName = path;
    lylic->Items().clear();
    const bool cut = ReadLyricFileIntoSheet(LyricFileName);
    Status(path + messages::kLoadedSuffix);
    load->setEnabled(false);
    clear->setEnabled(true);
    save->setEnabled(true);
    reload->setEnabled(true);
    WarnOfCut(cut, path);
}

void TForm1::loadClick(QObject* /*Sender*/) {
    if (!OpenDialog1.Execute(this)) {
        Status(messages::kCancelled);
        return;
    }
    LoadLyricFile(OpenDialog1.FileName);
}

void TForm1::saveClick(QObject* /*Sender*/) {
    if (LyricFileName.isEmpty()) {
        Status(messages::kNothingLoaded);
        return;
    }
    permina::platform::writeSheet(LyricFileName, lylic->Items().sheet());
    Status(LyricFileName + messages::kSavedSuffix);
}

void TForm1::reloadClick(QObject* /*Sender*/) {
    lylic->Items().clear();
    const bool cut = ReadLyricFileIntoSheet(LyricFileName);
    Status(LyricFileName + messages::kReloadedSuffix);
    WarnOfCut(cut, LyricFileName);
}

void TForm1::clearClick(QObject* /*Sender*/) {
    lylic->Items().clear();
    LyricFileName.clear();
    Status(messages::kCleared);
    load->setEnabled(true);
    clear->setEnabled(false);
    save->setEnabled(false);
    reload->setEnabled(false);
}

// --- Time-tag insertion ----------------------------------------------------------------------

void TForm1::InsertTimeTag(const QString& fillMessage) {
    // The reading comes first, so the time the scan takes never shifts the tag.
    const std::string tag = permina::core::timeTag(CurrentReading());
    auto& rows = lylic->Items();
    if (const auto found = permina::core::findEmptyTagRow(rows.sheet())) {
        rows.replace(*found, permina::core::fillEmptyTag(rows.row(*found), tag));
        lylic->select(*found);
        Status(fillMessage);
    } else {
        rows.append(tag);
        lylic->select(rows.count() - 1);
        Status(messages::kAppended);
    }
}

void TForm1::lapClick(QObject* /*Sender*/) {
    InsertTimeTag(messages::kFilledByButton);
}

void TForm1::Action1Execute(QObject* /*Sender*/) {
    InsertTimeTag(messages::kFilledByKey);
}

void TForm1::FormKeyDown(QObject* /*Sender*/, std::uint16_t& Key,
                         permina::platform::ShiftState /*Shift*/) {
    if (Key != permina::platform::VK_RETURN || !lap->isEnabled()) {
        return;
    }
    ActionList1.Actions.front()->Execute();
}

bool TForm1::IsKeyForThisWindow(QObject* watched) const {
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) {
        return false;
    }
    // A key event travels up from the focused control to its parents; look at it only once,
    // where it starts.
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && focus->window() == this ? widget == focus : widget == this;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !IsKeyForThisWindow(watched)) {
        return QMainWindow::eventFilter(watched, event);
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    std::uint16_t code = permina::platform::virtualKeyCode(key);
    // Plain Enter on a focused push button is that button's click and never reaches the window.
    const bool plainEnter = code == permina::platform::VK_RETURN &&
                            (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool onPushButton = qobject_cast<QPushButton*>(watched) != nullptr;
    if (plainEnter && onPushButton) {
        return false;
    }
    permina::platform::guarded(
        [&] { FormKeyDown(this, code, permina::platform::shiftState(key)); });
    // The key goes on to the focused control, except Enter with a modifier on a push button:
    // Qt would click the button, where a button clicks on plain Enter only.
    return code == permina::platform::VK_RETURN && onPushButton;
}

// --- Dropped files ---------------------------------------------------------------------------

QRect TForm1::ListRectangle() const {
    // The list's place in the window's client coordinates, as it is now (scrolling included).
    return {lylic->mapTo(this, QPoint(0, 0)), lylic->size()};
}

void TForm1::WMDropFiles(const QStringList& paths, QPoint point) {
    for (const QString& path : paths) {
        const QRect list = ListRectangle();
        if (!permina::platform::fileExists(path)) {
            continue;
        }
        // Both far edges count as inside, one pixel beyond the list's last column and row.
        if (point.x() < list.left() || point.x() > list.left() + list.width() ||
            point.y() < list.top() || point.y() > list.top() + list.height()) {
            continue;
        }
        if (permina::core::extensionOf(path.toStdString()) == ".txt") {
            LoadLyricFile(path);
        } else {
            Status(messages::kNotText);
        }
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    const QPoint point = event->position().toPoint();
    permina::platform::guarded([&] { WMDropFiles(paths, point); });
}

// --- Help and About --------------------------------------------------------------------------

void TForm1::SpeedButton1Click(QObject* /*Sender*/) {
    const QString helpPage = HelpFolder + QStringLiteral("help.html");
    if (!permina::platform::fileExists(helpPage)) {
        Status(messages::kNoHelp);
        return;
    }
    permina::platform::openWithDesktop(QUrl::fromLocalFile(helpPage));
}

void TForm1::SpeedButton2Click(QObject* /*Sender*/) {
    AboutBox->exec();
}
