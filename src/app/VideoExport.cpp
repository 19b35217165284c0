// The karaoke video from the window: the dialog over the document and the bound song, its
// choices and last folder kept in the settings.
#include "VideoExport.h"

#include "ListMenu.h"
#include "LyricFile.h"
#include "VideoDialog.h"
#include "VideoScript.h"
#include "core/LyricDocument.h"
#include "platform/OpenDialog.h"
#include "platform/SongPlayer.h"
#include "platform/StyleFolder.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QSettings>

#include <utility>

namespace permina::app {

namespace {

const QString kFolderKey = QStringLiteral("video/folder");
const QString kBackgroundKey = QStringLiteral("video/background");
const QString kColourKey = QStringLiteral("video/colour");
const QString kImageKey = QStringLiteral("video/image");
// Only the height is stored; savedChoices() derives the width from it.
const QString kSizeKey = QStringLiteral("video/height");
const QString kRateKey = QStringLiteral("video/fps");

// Settings may hold anything, so each value is brought back to one the dialog offers.
VideoChoices savedChoices() {
    const QSettings settings;
    VideoChoices choices;
    choices.style = permina::platform::chosenVideoStyle();
    const int kind = settings.value(kBackgroundKey, 0).toInt();
    // An out-of-range number would cast to no valid kind; the clamp turns 7 into 2 and -1 into 0.
    choices.background.kind =
        static_cast<permina::platform::VideoBackground::Kind>(std::clamp(kind, 0, 2));
    // A missing or unreadable colour leaves the default of VideoChoices in place.
    if (const QColor colour(settings.value(kColourKey).toString()); colour.isValid()) {
        choices.background.colour = colour;
    }
    choices.background.image = settings.value(kImageKey).toString();
    choices.size =
        settings.value(kSizeKey, 1080).toInt() == 720 ? QSize(1280, 720) : QSize(1920, 1080);
    choices.fps = settings.value(kRateKey, 30).toInt() == 60 ? 60 : 30;
    return choices;
}

// The style goes through chooseVideoStyle(), the counterpart of the chosenVideoStyle() call in
// savedChoices(), and not under a key of this file.
void saveChoices(const VideoChoices& choices) {
    QSettings settings;
    permina::platform::chooseVideoStyle(choices.style);
    settings.setValue(kBackgroundKey, static_cast<int>(choices.background.kind));
    settings.setValue(kColourKey, choices.background.colour.name());
    settings.setValue(kImageKey, choices.background.image);
    settings.setValue(kSizeKey, choices.size.height());
    settings.setValue(kRateKey, choices.fps);
}

} // namespace

VideoExport::VideoExport(Window window, ListMenu& menu) : window_(std::move(window)) {
    action_ =
        menu.add(QStringLiteral("動画を書き出す..."),
                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, this, [this] { exportClick(); });
}

// Suggests a path and returns the one confirmed, or an empty string on cancel, which makes
// startRender() stop. The remembered folder wins over the lyric file's own; with neither, only a
// file name is offered.
QString VideoExport::askTarget() {
    permina::platform::OpenDialog save;
    save.Filter = QStringLiteral("MP4 動画 (*.mp4)|*.mp4");
    save.ForSaving = true;
    save.Title = QStringLiteral("動画の書き出し先");
    const QString& lyrics = window_.lyricFile->path();
    QString folder = window_.settingsUsable ? QSettings().value(kFolderKey).toString() : QString();
    if (folder.isEmpty() && !lyrics.isEmpty()) {
        folder = QFileInfo(lyrics).absolutePath();
    }
    // completeBaseName() drops just the last suffix, so song.v2.txt suggests song.v2.mp4.
    const QString name =
        lyrics.isEmpty() ? QStringLiteral("karaoke") : QFileInfo(lyrics).completeBaseName();
    save.FileName = folder.isEmpty() ? name + QStringLiteral(".mp4")
                                     : folder + u'/' + name + QStringLiteral(".mp4");
    if (!save.Execute(dialog_ != nullptr ? static_cast<QWidget*>(dialog_) : window_.widget)) {
        return {};
    }
    // Remembered as soon as the path is confirmed, whether or not the render then finishes.
    if (window_.settingsUsable) {
        QSettings().setValue(kFolderKey, QFileInfo(save.FileName).absolutePath());
    }
    return save.FileName;
}

void VideoExport::exportClick() {
    // One dialog at a time: a second click brings the open one forward.
    if (dialog_ != nullptr) {
        dialog_->raise();
        return;
    }
    const permina::platform::SongPlayer& player = *window_.song;
    VideoDialog::Source source;
    source.song = player.path();
    const permina::core::SongInfo info = player.info();
    source.songMs = info.lengthMs;
    source.styles = permina::platform::videoStyleNames();
    const QString& lyrics = window_.lyricFile->path();
    const QString title = lyrics.isEmpty() ? QString() : QFileInfo(lyrics).completeBaseName();
    const permina::core::LyricDocument* document = window_.document;
    // The document is held by pointer, so each call reads the sheet as it is then and the document
    // must outlive the dialog. The song's info and the title are copies, fixed when the dialog
    // opens.
    source.script = [document, info, title](const QString& style, QSize size) {
        return videoScript(document->sheet(), document->encoding(), info, style, size, title)
            .script;
    };
    // Lays the video out once more to get the rows past the end; request() calls this only when it
    // rebuilds, so moving the slider does not repeat it.
    source.notes = [document, info, title](const QString& style, QSize size) {
        const QStringList past =
            videoScript(document->sheet(), document->encoding(), info, style, size, title)
                .pastTheEnd;
        if (past.isEmpty()) {
            return QString();
        }
        return QStringLiteral("曲の終わりより後のタグがあります（行 %1）: その歌詞は映りません")
            .arg(past.join(QStringLiteral(", ")));
    };
    source.target = [this] { return askTarget(); };
    const VideoChoices choices = window_.settingsUsable ? savedChoices() : VideoChoices{};
    dialog_ = new VideoDialog(window_.widget, std::move(source), choices);
    // Runs however the dialog closes, so the choices are saved even when nothing was rendered.
    // They and the written path must be read before the pointer is cleared.
    connect(dialog_, &QDialog::finished, this, [this] {
        if (window_.settingsUsable) {
            saveChoices(dialog_->choices());
        }
        if (!dialog_->written().isEmpty()) {
            window_.status(QStringLiteral("動画を書き出しました: %1").arg(dialog_->written()));
        }
        // The dialog is still emitting its signal, so it is deleted later from the event loop.
        // Clearing the pointer lets the next click open a new one.
        dialog_->deleteLater();
        dialog_ = nullptr;
    });
    // open() returns at once, so dialogShown is emitted while the dialog is up, not after it
    // closes.
    dialog_->open();
    emit dialogShown();
}

} // namespace permina::app
