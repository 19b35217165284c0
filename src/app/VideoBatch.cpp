// The karaoke video from the command line: each lyric file with the one song named.
#include "VideoBatch.h"

#include "CommandLine.h"
#include "VideoScript.h"
#include "core/SheetLoad.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/VideoExport.h"

#include <QDir>
#include <QFileInfo>

namespace permina::app {

// Runs once for a batch, so the background is prepared a single time and each exportVideo call
// reuses it from the const VideoBatch.
VideoBatch prepareVideoBatch(const CommandLine& line, const permina::core::SongInfo& info) {
    VideoBatch batch;
    batch.song = line.song;
    batch.info = info;
    batch.style = line.style;
    using Kind = permina::platform::VideoBackground::Kind;
    permina::platform::VideoBackground background;
    if (!line.background.isEmpty()) {
        // A picture named on the command line has no fallback: this call stands outside the try
        // below, so its Failure reaches the caller.
        background.kind = Kind::Image;
        background.image = line.background;
        batch.background = permina::platform::backgroundImage(background, batch.song, batch.size);
        return batch;
    }
    // The song's own picture when it has one, else the plain colour.
    background.kind = Kind::CoverArt;
    try {
        batch.background = permina::platform::backgroundImage(background, batch.song, batch.size);
    } catch (const permina::platform::Failure&) {
        // Any Failure from the cover art attempt ends here, and the default-constructed background
        // takes its place; a Failure from this second call is not caught.
        batch.background = permina::platform::backgroundImage({}, batch.song, batch.size);
    }
    return batch;
}

QString videoPath(const QString& path, const QString& folder) {
    const QFileInfo file(path);
    const QString name = file.completeBaseName() + QStringLiteral(".mp4");
    if (folder.isEmpty()) {
        // Cutting the file name off keeps the folder part as it was given: "lyrics/a.b.txt" leaves
        // "lyrics/" and gives "lyrics/a.b.mp4", while a bare "a.txt" gives "a.mp4".
        return path.left(path.size() - file.fileName().size()) + name;
    }
    // Only the base name is kept, so "x/a.txt" and "y/a.txt" map to the same target in one folder.
    return QDir(folder).filePath(name);
}

void exportVideo(const VideoBatch& batch, const QString& lyrics, const QString& target,
                 const permina::platform::SaveRules& rules) {
    // Loaded before renderVideo is called, so a lyric file that cannot be read throws before the
    // target is involved.
    const permina::core::LoadedSheet loaded =
        permina::core::loadSheet(permina::platform::readWholeFile(lyrics));
    permina::platform::VideoRequest request;
    request.song = batch.song;
    request.size = batch.size;
    request.fps = batch.fps;
    request.background = batch.background;
    // The script is laid out for batch.size, which must stay equal to request.size and to the size
    // the background was made for.
    request.script = videoScript(loaded.sheet, loaded.encoding, batch.info, batch.style, batch.size,
                                 QFileInfo(lyrics).completeBaseName())
                         .script;
    permina::platform::renderVideo(target, request, {}, nullptr, rules);
}

} // namespace permina::app
