#include "Files.h"

#include "Failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <functional>
#include <new>

namespace permina::platform {

namespace {

// The file's own write bits. "WriteUser" is left out: it says what the current user may do, and
// root may write anything.
constexpr QFileDevice::Permissions kAnyWrite =
    QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

} // namespace

core::Bytes readWholeFile(const QString& path) {
    const QFileInfo info(path);
    QFile file(path);
    // Only a file: a folder cannot be read, and a device or pipe might never end or never answer.
    // Unbuffered: the bytes go straight from the system into the buffer, copied once.
    if (path.isEmpty() || !info.isFile() ||
        !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw Failure(texts::cannotOpenFile(path));
    }
    try {
        const qint64 expected = std::max<qint64>(file.size(), 0);
        core::Bytes bytes(static_cast<std::size_t>(expected));
        std::size_t have = 0;
        while (have < bytes.size()) {
            const qint64 got =
                file.read(bytes.data() + have, static_cast<qint64>(bytes.size() - have));
            if (got < 0) {
                throw Failure(texts::cannotOpenFile(path));
            }
            if (got == 0) {
                break; // the file shrank meanwhile: take what it holds now
            }
            have += static_cast<std::size_t>(got);
        }
        bytes.shrink(have);
        // Files that report no size (or grew meanwhile) are read on to their end.
        char chunk[64 * 1024];
        for (;;) {
            const qint64 got = file.read(chunk, sizeof chunk);
            if (got < 0) {
                throw Failure(texts::cannotOpenFile(path));
            }
            if (got == 0) {
                break;
            }
            bytes.append(std::string_view(chunk, static_cast<std::size_t>(got)));
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        // As for a row the list cannot take: the program goes on without the file.
        throw Failure(texts::cannotInsertLine());
    }
}

namespace {

// Writes every byte it is given to an unbuffered save file. Small pieces are gathered into a
// chunk first, so that a sheet of short rows costs few writes; large ones go straight through.
class PieceWriter {
public:
    explicit PieceWriter(QSaveFile& file) : file_(file) { chunk_.reserve(kChunk); }

    void put(std::string_view piece) {
        if (chunk_.size() + piece.size() > kChunk) {
            flush();
        }
        if (piece.size() >= kChunk) {
            write(piece);
        } else {
            chunk_.append(piece);
        }
    }

    void flush() {
        write(chunk_);
        chunk_.clear();
    }

private:
    static constexpr std::size_t kChunk = 256 * 1024;

    void write(std::string_view bytes) {
        const auto size = static_cast<qint64>(bytes.size());
        qint64 written = 0;
        while (written < size) {
            const qint64 got = file_.write(bytes.data() + written, size - written);
            if (got <= 0) {
                file_.cancelWriting();
                throw Failure(texts::streamWriteError());
            }
            written += got;
        }
    }

    QSaveFile& file_;
    std::string chunk_;
};

void replaceFile(const QString& path, const std::function<void(PieceWriter&)>& writeAll) {
    const QFileInfo info(path);
    // A file marked read-only is refused even where the user could override it (root).
    if (path.isEmpty() || info.isDir() ||
        (info.exists() && (info.permissions() & kAnyWrite) == 0)) {
        throw Failure(texts::cannotCreateFile(path));
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered QSaveFile can lose a failed flush on a full disk and still commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw Failure(texts::cannotCreateFile(path));
    }
    PieceWriter writer(file);
    writeAll(writer);
    writer.flush();
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        throw Failure(texts::streamWriteError());
    }
}

} // namespace

void writeWholeFile(const QString& path, std::string_view bytes) {
    replaceFile(path, [bytes](PieceWriter& writer) { writer.put(bytes); });
}

void writeSheet(const QString& path, const core::Sheet& sheet) {
    replaceFile(path, [&sheet](PieceWriter& writer) {
        sheet.forEachPiece([&writer](std::string_view piece) { writer.put(piece); });
    });
}

bool fileExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString executableFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

} // namespace permina::platform
