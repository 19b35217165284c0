#pragma once

#include "core/VideoLayout.h"
#include "core/VideoStyle.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace permina::platform {

// The karaoke video's styles, each a file "<name>.style" (core/VideoStyle.h) in the folder
// "styles" of the program's data folder (~/.local/share/permina/styles).
QString videoStylesFolder();

// The names of the styles saved there, sorted, the default style's first whether it is saved
// or not. A missing folder has none.
QStringList videoStyleNames();

// The style saved under `name`, and what its file got wrong (the rest applies); the default
// style under the default name while none is saved there. Throws Failure "cannot open" for a
// name no style has or whose file cannot be read.
core::VideoStyleRead loadVideoStyle(const QString& name);

// Saves `style` under `name` as saving a file does (the old one stays whole until the new one is
// on disk), making the folder when it is missing. Throws Failure "cannot create" for a name that
// cannot name a file (core::videoStyleNameUsable) or a folder that cannot be made, else as
// writeWholeFile does.
void saveVideoStyle(const QString& name, const core::VideoStyle& style);

// The name of the style chosen last, kept in the settings when they may be written; the
// default style's when none was.
QString chosenVideoStyle();
void chooseVideoStyle(const QString& name);

class FontFile;

// What an export lays the rows out with as a video shows them (the display ASS): the chosen
// style, in the font it names as found on the machine, on a 1920x1080 frame, and `fileName` on
// the title card of a song without a title. Throws Failure when the style cannot be read or its
// font is not on the machine.
class VideoExportSettings {
public:
    VideoExportSettings(const core::SongInfo& song, const QString& fileName);
    ~VideoExportSettings();
    VideoExportSettings(const VideoExportSettings&) = delete;
    VideoExportSettings& operator=(const VideoExportSettings&) = delete;
    // The song, with the settings to lay it out by.
    const core::SongInfo& song() const { return song_; }

private:
    std::unique_ptr<FontFile> font_;
    core::VideoSettings settings_;
    core::SongInfo song_;
};

} // namespace permina::platform
