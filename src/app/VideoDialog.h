#pragma once

#include "platform/VideoExport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace permina::app {

// What the dialog is chosen in: the choices a video is made with, kept between runs.
struct VideoChoices {
    QString style;
    permina::platform::VideoBackground background;
    QSize size = QSize(1920, 1080);
    int fps = 30;
};

// The time still to go of a render that has done `done` of `total` frames in `elapsedMs`;
// nothing before the first frame.
std::optional<std::int64_t> timeLeftMs(std::int64_t elapsedMs, std::int64_t done,
                                       std::int64_t total);

// The dialog "動画を書き出す": the style, the background, the size and rate, a preview of a
// frame at a chosen time, then the render with its progress, time left and a cancel button.
class VideoDialog : public QDialog {
    Q_OBJECT

public:
    // What the dialog needs of the program around it.
    struct Source {
        QString song; // the bound song
        std::int64_t songMs = 0;
        QStringList styles; // the names to choose from, the first the default
        // The script of the lyrics at a frame size in a style; throws Failure.
        std::function<std::string(const QString& style, QSize size)> script;
        // What to say before rendering: tags past the song's end, and the like; empty if none.
        std::function<QString(const QString& style, QSize size)> notes;
        // Where the video goes: asked when 書き出す is pressed; empty when the user cancels.
        std::function<QString()> target;
    };

    VideoDialog(QWidget* parent, Source source, const VideoChoices& choices);
    ~VideoDialog() override;

    VideoChoices choices() const;
    // The file the last render finished, empty when none did.
    const QString& written() const { return written_; }
    // The frame last previewed.
    const QImage& preview() const { return preview_; }

    // Draws the preview at the time chosen; the dialog does it itself a moment after a change.
    void updatePreview();
    // Asks where, then renders on a thread of its own; the dialog stays responsive meanwhile.
    void startRender();
    bool rendering() const { return worker_.joinable(); }

    // The cancel button while rendering (the render ends at its next frame), else closing.
    void reject() override;

signals:
    void renderEnded(bool written);

private:
    // The request of the choices made; throws Failure for a background or style that does not
    // read.
    permina::platform::VideoRequest request();
    void chooseColour();
    void chooseImage();
    void showProgress(std::int64_t done, std::int64_t total);
    void finishRender(bool written, const QString& failure, const QString& target);
    void setChoosing(bool choosing);

    Source source_;
    QComboBox* style_ = nullptr;
    QComboBox* background_ = nullptr;
    QPushButton* colourButton_ = nullptr;
    QLineEdit* image_ = nullptr;
    QPushButton* imageButton_ = nullptr;
    QComboBox* size_ = nullptr;
    QComboBox* fps_ = nullptr;
    QSlider* time_ = nullptr;
    QLabel* timeText_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* notes_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* left_ = nullptr;
    QPushButton* render_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* previewSoon_ = nullptr;
    struct Prepared {
        QString style;
        QSize size;
        permina::platform::VideoBackground background;
        permina::platform::VideoRequest request;
        QString notes; // what is said before rendering
    };
    std::optional<Prepared> prepared_;
    QColor colour_;
    QImage preview_;
    QString written_;

    std::thread worker_;
    std::atomic<bool> cancelled_ = false;
    QElapsedTimer elapsed_;
};

} // namespace permina::app
