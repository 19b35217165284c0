#pragma once

#include "platform/SongPeaks.h"
#include "platform/Waveform.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMainWindow;
class QScrollArea;
class QSlider;
class QSpinBox;

namespace permina::platform {
class DocumentSignals;
class SongPlayer;
} // namespace permina::platform

namespace permina::app {

// The bound song in view below the window's controls: its title and artist (or its file's name),
// where it plays and how long it is, a slider to seek, its tempo with a box to set it, and its
// waveform with the sheet's tags. What the user does here goes out as requests; the window
// carries them out as it does those of its keys.
class SongPanel : public QWidget {
    Q_OBJECT
public:
    // The karaoke preview's row below the waveform, and the whole panel.
    static constexpr int kPreviewHeight = 80;
    static constexpr int kHeight = 150 + kPreviewHeight;

    SongPanel(permina::platform::SongPlayer& player, permina::platform::DocumentSignals& document,
              QWidget* parent = nullptr);

    // The song just bound: its name, length and outline. The outline is worked out anew.
    void showSong();
    // No song is bound: the outline's work stops.
    void forgetSong();
    // Takes the player's position and tempo again (it also does so by itself while shown).
    void refresh();
    void setSelectedRow(std::optional<std::size_t> row) { waveform->setSelectedRow(row); }
    // Puts the rows being sung, wiped as the song plays, below the waveform.
    void placePreview(QWidget* preview);

    permina::platform::Waveform* waveform = nullptr;
    QLabel* title = nullptr;
    QLabel* time = nullptr;
    QSlider* seekSlider = nullptr;
    QSpinBox* tempo = nullptr;
    const permina::platform::SongPeaks& peaks() const { return peaks_; }

signals:
    void seekRequested(std::int64_t milliseconds);
    void tempoRequested(int percent);
    void tagDropped(std::size_t row, std::size_t tag, std::int32_t milliseconds);

private:
    permina::platform::SongPlayer& player_;
    permina::platform::SongPeaks peaks_;
    QTimer refresher_;
};

// The window's layout while a song is bound: the panel below the controls, above the status bar,
// the window as much taller; the list then grows with the window and the buttons below it keep
// to its bottom. Without a song, the controls stand exactly where the form puts them.
class SongPanelLayout : public QObject {
    Q_OBJECT
public:
    SongPanelLayout(QMainWindow& window, QScrollArea& area, QWidget& list,
                    std::vector<QWidget*> belowList, SongPanel& panel);

    void open();
    void close();
    bool isOpen() const { return open_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QMainWindow& window_;
    QScrollArea& area_;
    QWidget& canvas_;
    QWidget& list_;
    std::vector<QWidget*> belowList_;
    SongPanel& panel_;
    bool open_ = false;
    // As they were before the panel came.
    QSize windowSize_;
    QSize canvasSize_;
    QRect listGeometry_;
    std::vector<QRect> belowGeometry_;
};

} // namespace permina::app
