#include "Files.h"

#include "Failure.h"
#include "FilePath.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace permina::platform {

std::string readWholeFile(const QString& path) {
    const QFileInfo info(path);
    QFile file(path);
    // Only a file: a folder cannot be read, and a device or pipe might never end or never answer.
    if (path.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly)) {
        throw Failure(texts::cannotOpenFile(path));
    }
    std::string bytes;
    const qint64 expected = file.size();
    bytes.resize(static_cast<std::size_t>(expected));
    qint64 have = 0;
    while (have < expected) {
        const qint64 got = file.read(bytes.data() + have, expected - have);
        if (got < 0) {
            throw Failure(texts::cannotOpenFile(path));
        }
        if (got == 0) {
            break; // the file shrank meanwhile: take what it holds now
        }
        have += got;
    }
    bytes.resize(static_cast<std::size_t>(have));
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
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
}

FileStamp writeWholeFile(const QString& path, std::string_view bytes) {
    return saveFile(path, bytes.size(), [bytes](ContentSink& sink) { sink.put(bytes); });
}

FileStamp writeSheet(const QString& path, const core::Sheet& sheet) {
    return saveFile(path, sheet.byteSize(), [&sheet](ContentSink& sink) {
        sheet.forEachPiece([&sink](std::string_view piece) { sink.put(piece); });
    });
}

bool fileExists(const QString& path) {
    const std::optional<QByteArray> native = nativePath(path);
    if (path.isEmpty() || !native) {
        return false;
    }
#ifdef Q_OS_UNIX
    struct stat status {};
    return ::stat(native->constData(), &status) == 0 && !S_ISDIR(status.st_mode);
#else
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
#endif
}

QString executableFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

} // namespace permina::platform
