// The karaoke video through the song engine's renderer: the background made here with Qt, the
// drawing and encoding in the engine's module, the file saved as every export is.
#include "VideoExport.h"

#include "Failure.h"
#include "SongEngine.h"
#include "SongTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace permina::texts {
QString songNotDecoded(const QString& path) {
    return QStringLiteral("曲 %1 を読めないため、動画を作れません").arg(path);
}
QString missingVideoFont(const QString& font) {
    return QStringLiteral("フォント「%1」が見つかりません").arg(font);
}
QString imageNotRead(const QString& path) {
    return QStringLiteral("画像 %1 を読めません").arg(path);
}
QString noCoverArt(const QString& path) {
    return QStringLiteral("曲 %1 にはジャケット画像がありません").arg(path);
}
QString videoEncoderMissing(const QString& what) {
    return QStringLiteral("動画を作れません（%1）").arg(what);
}
QString videoEngineMissing(const QString& why) {
    return QStringLiteral("動画を作る部品を読み込めません（%1）").arg(why);
}
} // namespace permina::texts

namespace permina::platform {

namespace {

// Throws before `kept` is reached when there is no engine, so a failed call leaves the renderer
// unmade and a later call can still make it.
audio::VideoRenderer& renderer() {
    QString why;
    audio::Engine* engine = songEngine(&why);
    if (engine == nullptr) {
        throw Failure(texts::videoEngineMissing(why));
    }
    // Kept for the program's life: it holds no state between calls.
    static const std::unique_ptr<audio::VideoRenderer> kept = engine->makeVideoRenderer();
    return *kept;
}

// Turns a request into what the engine takes: plain strings, and the background as packed 32-bit
// pixels, row after row, with no gaps.
audio::VideoJob jobOf(const VideoRequest& request) {
    audio::VideoJob job;
    job.song = QFile::encodeName(request.song).toStdString();
    job.script = request.script;
    job.width = request.size.width();
    job.height = request.size.height();
    job.fps = request.fps;
    job.threads = request.threads;
    const QImage image = request.background.isNull()
                             ? QImage()
                             : request.background.convertToFormat(QImage::Format_RGB32);
    // Opaque black to begin with; it stays so when the request has no background or one of another
    // size.
    job.background.assign(
        static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height), 0xff000000u);
    // Nothing is scaled here: the picture must already have the exact frame size, as
    // `backgroundImage` returns it.
    if (image.size() == request.size) {
        for (int y = 0; y < job.height; ++y) {
            // Rows are fetched one by one, so nothing rests on how QImage spaces them. In the job,
            // row y starts at y * width: for a width of 1920, row 2 starts at 3840.
            const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            std::copy(line, line + job.width,
                      job.background.begin() + static_cast<std::ptrdiff_t>(y) * job.width);
        }
    }
    return job;
}

QString charactersOf(const std::vector<char32_t>& glyphs) {
    QString text;
    for (const char32_t glyph : glyphs) {
        // A code point above U+FFFF becomes two UTF-16 units, so a glyph cannot simply be cast to
        // one QChar.
        text += QString::fromUcs4(&glyph, 1);
    }
    return text;
}

// Turns an engine error into the Failure shown to the user. Cancelling is no failure and returns
// like success, so the caller has to look for it itself.
void throwFor(const audio::VideoOutcome& outcome, const VideoRequest& request,
              const QString& path) {
    const QString detail = QString::fromStdString(outcome.detail);
    switch (outcome.error) {
    case audio::VideoError::None:
    case audio::VideoError::Cancelled:
        return;
    case audio::VideoError::SongUnreadable:
        throw Failure(texts::songNotDecoded(request.song));
    case audio::VideoError::MissingFont:
        throw Failure(texts::missingVideoFont(detail));
    case audio::VideoError::CannotCreate:
        throw Failure(texts::cannotCreateFile(path));
    case audio::VideoError::WriteError:
        throw Failure(texts::streamWriteError());
    case audio::VideoError::Encoder:
        throw Failure(texts::videoEncoderMissing(detail));
    }
}

// A file of the program's own beside the target, removed when it goes out of scope.
class TemporaryBeside {
public:
    explicit TemporaryBeside(const QString& target) {
        const QFileInfo info(target);
        // For "/v/song.mp4" the pattern is "/v/.song.mp4.XXXXXX"; mkstemp replaces the six X's in
        // this very buffer and creates the file, so the name cannot clash with an existing one.
        QByteArray pattern = QFile::encodeName(
            QDir(info.absolutePath()).filePath(u'.' + info.fileName() + QStringLiteral(".XXXXXX")));
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            throw Failure(texts::cannotCreateFile(target));
        }
        ::close(fd);
        // Read only after mkstemp, when the buffer holds the real name. The descriptor is already
        // closed, as the users of the file open it by path.
        path_ = pattern.toStdString();
    }
    // Runs on every way out of the scope, exceptions included. When the constructor throws, no
    // file was made and this does not run.
    ~TemporaryBeside() { ::unlink(path_.c_str()); }
    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

// Opens the song with a decoder of its own, apart from any player. The call blocks until it is
// done: no cancel flag is passed, and a song without a stated length is decoded to its end.
core::SongInfo readSongInfo(const QString& path) {
    QString why;
    audio::Engine* engine = songEngine(&why);
    if (engine == nullptr) {
        throw Failure(texts::engineMissing(why));
    }
    const std::unique_ptr<audio::Song> song = engine->makeSong();
    if (const audio::AudioError error = song->open(QFile::encodeName(path).toStdString(), nullptr);
        error != audio::AudioError::None) {
        throw Failure(texts::songError(error, path));
    }
    core::SongInfo info{song->tag("title"), song->tag("artist"), song->tag("album"), 0};
    std::int64_t frames = song->statedFrames();
    if (frames <= 0) {
        // No length in the container: the song is read through to find it.
        std::vector<float> buffer(std::size_t{4096} * audio::Song::kChannels);
        // `read` counts frames, not samples, hence the buffer of 4096 times the channel count; 0
        // ends the loop. The samples themselves are not used.
        while (const std::size_t got = song->read(buffer.data(), 4096)) {
            frames += static_cast<std::int64_t>(got);
        }
    }
    // Multiplied before dividing to keep the milliseconds: 66150 frames at 44100 Hz give 1500. The
    // max keeps a sample rate of 0 from dividing by zero.
    info.lengthMs = frames * 1000 / std::max(1, song->sampleRate());
    return info;
}

// Gives a picture of exactly `size` in RGB32, the form `jobOf` needs to take it over. A plain
// colour is done at once; an image file or cover art is loaded first and then goes through the
// same scaling and cutting.
QImage backgroundImage(const VideoBackground& background, const QString& song, QSize size) {
    QImage picture;
    switch (background.kind) {
    case VideoBackground::Kind::Colour: {
        QImage plain(size, QImage::Format_RGB32);
        plain.fill(background.colour);
        return plain;
    }
    case VideoBackground::Kind::Image:
        if (!picture.load(background.image)) {
            throw Failure(texts::imageNotRead(background.image));
        }
        break;
    case VideoBackground::Kind::CoverArt: {
        const std::string bytes = renderer().coverArt(QFile::encodeName(song).toStdString());
        // A song without cover art and one whose art Qt cannot decode end in the same message.
        if (bytes.empty() || !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                                   static_cast<int>(bytes.size()))) {
            throw Failure(texts::noCoverArt(song));
        }
        break;
    }
    }
    // Scaled to cover the whole frame, the overflow cut off evenly on both sides.
    const QImage scaled =
        picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // A 1000x1000 picture for a 1920x1080 frame is scaled to 1920x1920; the cut starts at (0,
    // 420), so 420 rows go at the top and 420 at the bottom.
    const QRect middle((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                       size.width(), size.height());
    return scaled.copy(middle).convertToFormat(QImage::Format_RGB32);
}

// A missing font is part of the answer here, not a Failure as in `throwFor`. `renderer()` still
// throws when the engine cannot be loaded.
VideoCheck checkVideo(const VideoRequest& request) {
    const audio::VideoOutcome outcome = renderer().check(jobOf(request));
    VideoCheck check;
    if (outcome.error == audio::VideoError::MissingFont) {
        check.missingFont = QString::fromStdString(outcome.detail);
    }
    check.missingCharacters = charactersOf(outcome.missingGlyphs);
    return check;
}

QImage videoFrame(const VideoRequest& request, std::int64_t ms) {
    std::vector<std::uint32_t> pixels;
    const audio::VideoJob job = jobOf(request);
    renderer().still(job, ms, pixels);
    QImage frame(request.size, QImage::Format_RGB32);
    for (int y = 0; y < job.height; ++y) {
        // `pixels` is packed with row y at y * width, while the image's rows are found through
        // scanLine, so each is copied on its own.
        std::memcpy(frame.scanLine(y), pixels.data() + static_cast<std::ptrdiff_t>(y) * job.width,
                    static_cast<std::size_t>(job.width) * sizeof(std::uint32_t));
    }
    return frame;
}

// Works in two stages: the engine encodes into a temporary file, then `saveFile` gets its bytes.
// False means cancelled during encoding, with the target not touched; failures are thrown.
bool renderVideo(const QString& path, const VideoRequest& request, const VideoProgress& progress,
                 const std::atomic<bool>* cancelled, const SaveRules& rules) {
    // Fetched first, so a missing engine throws before a temporary file is made.
    audio::VideoRenderer& engine = renderer();
    const TemporaryBeside encoded(path);
    const audio::VideoOutcome outcome =
        engine.encode(jobOf(request), encoded.path(), progress, cancelled);
    // Lets a cancelled outcome through, which is why the check for it follows.
    throwFor(outcome, request, path);
    if (outcome.error == audio::VideoError::Cancelled) {
        return false;
    }
    // Saved as every export is: the name gets the whole file or keeps what it had.
    const int source = ::open(encoded.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        throw Failure(texts::cannotOpenFile(QFile::decodeName(encoded.path().c_str())));
    }
    // Seeking to the end yields the size `saveFile` is told. The offset must then go back to 0, or
    // the first read would find the end of the file and copy nothing.
    const off_t size = ::lseek(source, 0, SEEK_END);
    ::lseek(source, 0, SEEK_SET);
    // The descriptor is a plain int that nothing closes by itself, so a throw from `saveFile` or
    // from the reading below has to pass through the catch.
    try {
        saveFile(
            path, [size] { return static_cast<std::uint64_t>(size); },
            [source](ContentSink& sink) {
                // One mebibyte at a time, so memory use does not grow with the length of the
                // video.
                std::vector<char> buffer(std::size_t{1} << 20);
                for (;;) {
                    const ssize_t got = ::read(source, buffer.data(), buffer.size());
                    // A signal came before any data was read: nothing is lost, and the read is
                    // tried again.
                    if (got < 0 && errno == EINTR) {
                        continue;
                    }
                    if (got < 0) {
                        throw Failure(texts::streamWriteError());
                    }
                    if (got == 0) {
                        break;
                    }
                    // Passes on only the bytes this read gave, which may be fewer than the buffer
                    // holds.
                    sink.put(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
                }
            },
            nullptr, rules);
    } catch (...) {
        ::close(source);
        throw;
    }
    ::close(source);
    return true;
}

} // namespace permina::platform
