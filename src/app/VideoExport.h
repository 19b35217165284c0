#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace permina::core {
class LyricDocument;
}
namespace permina::platform {
class SongPlayer;
}

namespace permina::app {

class ListMenu;
class LyricFile;
class VideoDialog;

// The karaoke video of the lyrics and the bound song, from the list's menu: "動画を書き出す...".
class VideoExport : public QObject {
    Q_OBJECT

public:
    struct Window {
        QWidget* widget = nullptr; // the dialog's parent
        const permina::core::LyricDocument* document = nullptr;
        // The lyric file: the video is named after it and starts beside it.
        const LyricFile* lyricFile = nullptr;
        bool settingsUsable = true;
        std::function<void(const QString&)> status;
        const permina::platform::SongPlayer* song = nullptr;
    };

    VideoExport(Window window, ListMenu& menu);

    void exportClick();
    QAction* exportAction() const { return action_; }
    // The dialog while it is open (for the tests); null otherwise.
    VideoDialog* dialog() const { return dialog_; }

signals:
    void dialogShown();

private:
    QString askTarget();

    Window window_;
    QAction* action_ = nullptr;
    VideoDialog* dialog_ = nullptr;
};

} // namespace permina::app
