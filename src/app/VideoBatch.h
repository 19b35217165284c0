#pragma once

#include "core/formats/LyricFormat.h"
#include "platform/SafeSave.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace permina::app {

struct CommandLine;

// The video export of a batch, made ready once: the song's facts and the background.
struct VideoBatch {
    QString song;
    permina::core::SongInfo info;
    QString style;
    QImage background;
    QSize size = QSize(1920, 1080);
    int fps = 30;
};
// Throws Failure for a song or a background picture that cannot be read.
VideoBatch prepareVideoBatch(const CommandLine& line, const permina::core::SongInfo& info);

// Where the video of the lyric file at `path` goes: beside it, or into `folder`, as NAME.mp4.
QString videoPath(const QString& path, const QString& folder);

// Renders the video of the lyric file at `lyrics` into `target`; throws Failure as the reading of
// the file and renderVideo do.
void exportVideo(const VideoBatch& batch, const QString& lyrics, const QString& target,
                 const permina::platform::SaveRules& rules);

} // namespace permina::app
