#pragma once

#include "core/Export.h"
#include "platform/OpenDialog.h"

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

// Writes the lyrics in a format players read, to a file the user chooses, from the list's
// context menu; the lyric file itself is left as it is.
class LyricExport : public QObject {
    Q_OBJECT

public:
    // What the export needs of the window around it.
    struct Window {
        QWidget* widget = nullptr; // the dialog's parent
        const permina::core::LyricDocument* document = nullptr;
        // The lyric file: the dialog starts beside it, and the export never replaces it.
        const LyricFile* lyricFile = nullptr;
        bool settingsUsable = true;
        std::function<void(const QString&)> status;
        // The song player: what the bound song says of itself, for the formats that record it.
        const permina::platform::SongPlayer* song = nullptr;
    };

    LyricExport(Window window, ListMenu& menu);

    void exportClick();
    QAction* exportAction() const { return exportAction_; }

private:
    Window window_;
    permina::platform::OpenDialog dialog_;
    QAction* exportAction_ = nullptr;
};

} // namespace permina::app
