#pragma once

#include "core/formats/LyricFormat.h"
#include "platform/SafeSave.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace permina::platform {

// The title, artist, album and length of the song at `path`, as its file states them. Throws
// Failure when it does not open as a song.
core::SongInfo readSongInfo(const QString& path);

// What a karaoke video is drawn over.
struct VideoBackground {
    enum class Kind { Colour, Image, CoverArt };
    Kind kind = Kind::Colour;
    QColor colour = QColor(16, 16, 32);
    QString image; // the picture file, for Kind::Image
};

// What the renderer draws: the song, the script of the lyrics (an ASS script at the frame size)
// over the background, the size and the rate.
struct VideoRequest {
    QString song;
    std::string script;
    QSize size = QSize(1280, 720);
    int fps = 30;
    QImage background; // of `size`, as backgroundImage makes it
    int threads = 0;   // frames drawn side by side; 0: one a core
};

// The background at `size`: a colour, or a picture (the file, or the song's cover art) of any
// size scaled to cover the frame and cropped at its middle. Throws Failure when the picture
// cannot be read, or the song holds none.
QImage backgroundImage(const VideoBackground& background, const QString& song, QSize size);

// What the system lacks to draw the script: a font its styles name (a Failure at render) and
// characters no installed font has (drawn as empty boxes).
struct VideoCheck {
    QString missingFont;
    QString missingCharacters;
};
VideoCheck checkVideo(const VideoRequest& request);

// The frame at `ms` of song time, drawn as the video draws it.
QImage videoFrame(const VideoRequest& request, std::int64_t ms);

using VideoProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Renders the video of `request` into the MP4 file at `path`, as saveFile saves a file under
// `rules`: it is encoded into a temporary file beside it first, so that a cancel or a failure
// leaves no file at the name (and the old one whole). Returns false when `cancelled` (set by
// another thread) stopped it. Throws Failure for a song that does not decode, a missing font, a
// file that cannot be made and a full disk. `progress` is called from this thread.
bool renderVideo(const QString& path, const VideoRequest& request, const VideoProgress& progress,
                 const std::atomic<bool>* cancelled,
                 const SaveRules& rules = exportRules(true, false));

} // namespace permina::platform

namespace permina::texts {
QString songNotDecoded(const QString& path);      // a song the video cannot be made of
QString missingVideoFont(const QString& font);    // a font the video's style names
QString imageNotRead(const QString& path);        // a background picture that does not read
QString noCoverArt(const QString& path);          // a song without a picture
QString videoEncoderMissing(const QString& what); // libx264 or AAC not in this FFmpeg
QString videoEngineMissing(const QString& why);   // the engine's module does not load
} // namespace permina::texts
