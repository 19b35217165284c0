/*
 * Shows a bound song in a panel and fits that panel into the window. A timer polls the player, and
 * each tick refreshes the time, slider, tempo box and waveform, while user input leaves only as
 * signals, so the controls never drive the player themselves. The layout class records the
 * window's geometry when it opens, places everything relative to that record while open, and puts
 * it back on closing. The grid made in the constructor must exist before the preview is placed.
 */
#include "SongPanel.h"

#include "platform/DocumentSignals.h"
#include "platform/SongPlayer.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace permina::app {

namespace {
constexpr int kPanelRefreshInterval = 40; // ms: smooth enough for the eye, cheap for the player
constexpr int kSliderStep = 100;          // ms a step of the seek slider

// Whole seconds, rounded down, as minutes and seconds: 125999 ms gives 125 s and so "02:05". A
// negative time reads "00:00", and from 100 minutes on the minutes simply take a third digit.
QString clockText(std::int64_t milliseconds) {
    const std::int64_t seconds = std::max<std::int64_t>(milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The file's own title and artist, else its name.
QString songName(const permina::platform::SongPlayer& player) {
    // The artist counts only beside a title: a file that names an artist but no title still shows
    // its file name.
    const permina::core::SongInfo info = player.info();
    const QString title = QString::fromStdString(info.title);
    const QString artist = QString::fromStdString(info.artist);
    if (title.isEmpty()) {
        return QFileInfo(player.path()).fileName();
    }
    return artist.isEmpty() ? title : title + QStringLiteral(" — ") + artist;
}
} // namespace

SongPanel::SongPanel(permina::platform::SongPlayer& player,
                     permina::platform::DocumentSignals& document, QWidget* parent)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("songPanel"));
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("songTitle"));
    // Titles come from the song's file, so any markup in them is shown as written, not
    // interpreted.
    title->setTextFormat(Qt::PlainText);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long name is cut
    time = new QLabel(this);
    time->setObjectName(QStringLiteral("songTime"));
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    seekSlider = new QSlider(Qt::Horizontal, this);
    seekSlider->setObjectName(QStringLiteral("songSeek"));
    seekSlider->setFocusPolicy(Qt::NoFocus); // the keys stay with the list and the tapping
    auto* tempoLabel = new QLabel(QStringLiteral("再生速度"), this);
    tempo = new QSpinBox(this);
    tempo->setObjectName(QStringLiteral("songTempo"));
    tempo->setRange(50, 100);
    tempo->setSingleStep(5);
    tempo->setSuffix(QStringLiteral("%"));
    tempo->setValue(100);
    // Without this, valueChanged would come at every digit typed, and a half-typed number could go
    // out as a tempo request.
    tempo->setKeyboardTracking(false);
    tempo->setFocusPolicy(Qt::ClickFocus);
    waveform = new permina::platform::Waveform(this);
    waveform->setObjectName(QStringLiteral("waveform"));
    waveform->showPeaks(&peaks_);
    waveform->showDocument(document, [&document] { return document.document().encoding(); });

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 2, 15, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(time, 0, 2, 1, 2);
    grid->addWidget(seekSlider, 1, 0, 1, 2);
    grid->addWidget(tempoLabel, 1, 2);
    grid->addWidget(tempo, 1, 3);
    grid->addWidget(waveform, 2, 0, 1, 4);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);

    // A drag asks for one seek, when the handle is let go, not one for each place it passes.
    // Slider values are steps of 100 ms, so 123 asks for 12300 ms.
    connect(seekSlider, &QSlider::sliderReleased, this,
            [this] { emit seekRequested(std::int64_t{seekSlider->value()} * kSliderStep); });
    connect(seekSlider, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is the drag itself, which the release above reports. For the other actions
        // value() still holds the old place here, so sliderPosition() is read instead.
        if (action != QAbstractSlider::SliderMove) {
            // A click beside the handle: the slider moves after this signal.
            emit seekRequested(std::int64_t{seekSlider->sliderPosition()} * kSliderStep);
        }
    });
    connect(tempo, &QSpinBox::valueChanged, this, [this](int percent) {
        // A value the player already has asks for nothing, so a box that merely catches up with
        // the player causes no second change.
        if (percent != player_.tempo()) {
            emit tempoRequested(percent);
        }
    });
    connect(waveform, &permina::platform::Waveform::seekRequested, this, &SongPanel::seekRequested);
    connect(waveform, &permina::platform::Waveform::tagDropped, this, &SongPanel::tagDropped);
    refresher_.setInterval(kPanelRefreshInterval);
    connect(&refresher_, &QTimer::timeout, this, &SongPanel::refresh);
}

// Takes the grid's row 3, below the waveform. The cast relies on the constructor having set a
// QGridLayout.
void SongPanel::placePreview(QWidget* preview) {
    auto* grid = static_cast<QGridLayout*>(layout());
    preview->setParent(this);
    // As high as its text, which grows with the window's width: at least its row's height, and
    // at most a third more, so that the waveform keeps most of its own.
    preview->setMinimumHeight(kPreviewHeight - grid->verticalSpacing());
    // With a row of 80 and a spacing of 2, the height stays between 78 and 104: 80 * 4 / 3 is 106
    // in whole numbers, less 2.
    preview->setMaximumHeight(kPreviewHeight * 4 / 3 - grid->verticalSpacing());
    grid->addWidget(preview, 3, 0, 1, 4);
    // setParent() hides a widget, so it has to be shown again.
    preview->show();
}

void SongPanel::showSong() {
    title->setText(songName(player_));
    title->setToolTip(player_.path());
    peaks_.start(player_.path());
    waveform->setLength(player_.length());
    // Fills the controls at once rather than at the timer's first tick; the timer then keeps them
    // current until forgetSong().
    refresh();
    refresher_.start();
}

void SongPanel::forgetSong() {
    refresher_.stop();
    peaks_.cancel();
    title->clear();
    time->clear();
}

void SongPanel::refresh() {
    if (!player_.isBound()) {
        return;
    }
    std::int64_t length = player_.length();
    // The player may give no length; then the part of the song the outline has covered so far
    // stands in, and the total grows as that work goes on.
    if (length <= 0) {
        length = peaks_.peaks().coveredMilliseconds();
    }
    const std::int64_t position = player_.position();
    time->setText(clockText(position) + QStringLiteral(" / ") + clockText(length));
    waveform->setPosition(position);
    // While the handle is held, neither range nor value is touched, or the song's progress would
    // pull it from under the pointer.
    if (!seekSlider->isSliderDown()) {
        const QSignalBlocker quiet(seekSlider);
        seekSlider->setRange(0, static_cast<int>(length / kSliderStep));
        seekSlider->setValue(static_cast<int>(position / kSliderStep));
    }
    // A box with the focus may hold a number still being typed, so it is left alone until the
    // focus goes elsewhere.
    if (tempo->value() != player_.tempo() && !tempo->hasFocus()) {
        const QSignalBlocker quiet(tempo);
        tempo->setValue(player_.tempo());
    }
}

// Being the panel's child, the layout is deleted with it. The area must already hold its widget,
// since the canvas is taken from it here.
SongPanelLayout::SongPanelLayout(QMainWindow& window, QScrollArea& area, QWidget& list,
                                 std::vector<QWidget*> belowList, SongPanel& panel)
    : QObject(&panel), window_(window), area_(area), canvas_(*area.widget()), list_(list),
      belowList_(std::move(belowList)), panel_(panel) {
    panel_.setParent(&canvas_);
    panel_.hide();
}

void SongPanelLayout::open() {
    // Binding another song calls this again. Recording the geometry a second time would take the
    // stretched layout for the original one, and close() could not undo it.
    if (open_) {
        return;
    }
    open_ = true;
    windowSize_ = window_.size();
    canvasSize_ = canvas_.size();
    listGeometry_ = list_.geometry();
    belowGeometry_.clear();
    for (QWidget* widget : belowList_) {
        belowGeometry_.push_back(widget->geometry());
    }
    area_.viewport()->installEventFilter(this);
    panel_.show();
    // A maximized or full-screen window keeps its size; the panel then has to fit in the room
    // there is, and the area scrolls if that is too small.
    if ((window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0) {
        window_.resize(window_.width(), window_.height() + SongPanel::kHeight);
    }
    // Needed even when the window was not resized, as no Resize event need come then.
    place();
}

void SongPanelLayout::close() {
    if (!open_) {
        return;
    }
    // Cleared before the sizes are restored, so that no resize on the way lays the panel out
    // again.
    open_ = false;
    area_.viewport()->removeEventFilter(this);
    panel_.hide();
    list_.setGeometry(listGeometry_);
    // Both lists run in step: open() stored one geometry for each widget, in the same order.
    for (std::size_t i = 0; i < belowList_.size(); ++i) {
        belowList_[i]->setGeometry(belowGeometry_[i]);
    }
    canvas_.resize(canvasSize_);
    if ((window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0) {
        // Back to the size from before open(), even if the user has resized the window since.
        window_.resize(windowSize_);
    }
}

// Only watches: the event still goes on to the viewport.
bool SongPanelLayout::eventFilter(QObject* watched, QEvent* event) {
    if (open_ && watched == area_.viewport() && event->type() == QEvent::Resize) {
        place();
    }
    return QObject::eventFilter(watched, event);
}

// The room the viewport has beyond the layout with the panel goes to the list: below it, the
// buttons under the list and then the panel.
void SongPanelLayout::place() {
    // Example: a canvas of 400 x 500 needs at least 400 x 730 with the panel's 230. In a viewport
    // of 450 x 800, dx is 50 and dy 70: the list grows by both, the buttons move down 70, and the
    // panel spans y 570 to 800. In a smaller viewport dx and dy are 0 and the canvas keeps its
    // least size. Working from the recorded geometry keeps repeated calls from adding up.
    const QSize least(canvasSize_.width(), canvasSize_.height() + SongPanel::kHeight);
    const QSize room = area_.viewport()->size().expandedTo(least);
    const int dx = room.width() - least.width();
    const int dy = room.height() - least.height();
    canvas_.resize(room);
    list_.setGeometry(listGeometry_.adjusted(0, 0, dx, dy));
    for (std::size_t i = 0; i < belowList_.size(); ++i) {
        belowList_[i]->setGeometry(belowGeometry_[i].translated(0, dy));
    }
    panel_.setGeometry(0, canvasSize_.height() + dy, room.width(), SongPanel::kHeight);
}

} // namespace permina::app
