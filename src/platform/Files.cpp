#include "Files.h"

#include "Failure.h"
#include "FilePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace permina::platform {

namespace {

// Reads the regular file open on `file` from where it stands to its end.
core::Bytes readToEnd(QFile& file, const QString& path) {
    const qint64 expected = std::max<qint64>(file.size(), 0);
    core::Bytes bytes(static_cast<std::size_t>(expected));
    std::size_t have = 0;
    while (have < bytes.size()) {
        const qint64 got = file.read(bytes.data() + have, static_cast<qint64>(bytes.size() - have));
        if (got < 0) {
            throw Failure(texts::cannotOpenFile(displayPath(path)));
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
            throw Failure(texts::cannotOpenFile(displayPath(path)));
        }
        if (got == 0) {
            break;
        }
        bytes.append(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
    return bytes;
}

// A file another program keeps writing is read again, a few times at most.
constexpr int kMostReads = 3;

} // namespace

core::Bytes readWholeFile(const QString& path, FileStamp* stamp) {
    QFile file;
    // Only a file: a folder cannot be read, and a device or pipe might never end or never answer.
    // Unbuffered: the bytes go straight from the system into the buffer, copied once. The name is
    // reached by the very bytes the system gave, even where they are not UTF-8.
    if (!openForReading(file, path, QIODevice::Unbuffered)) {
        throw Failure(texts::cannotOpenFile(displayPath(path)));
    }
#ifdef Q_OS_UNIX
    // A save in place holds the file while it writes: a read meanwhile would meet it half done.
    if (::flock(file.handle(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        throw Failure(texts::saveUnderWay(displayPath(path)));
    }
#endif
    try {
        // The stamp is the opened file's, taken before the read and checked after it: a change
        // made while reading would otherwise pass for part of what was read, and a later save
        // would drop it without asking.
        for (int read = 1;; ++read) {
            const std::optional<FileStamp> before = stampOfOpen(file.handle());
            core::Bytes bytes = readToEnd(file, path);
            const std::optional<FileStamp> after = stampOfOpen(file.handle());
            if (!before || !after || *before == *after) { // (where the system cannot tell, as read)
                if (stamp != nullptr) {
                    *stamp = after ? *after : stampOf(path).value_or(FileStamp{});
                }
                return bytes;
            }
            if (read == kMostReads || !file.seek(0)) {
                throw Failure(texts::changedWhileReading(displayPath(path)));
            }
        }
    } catch (const std::bad_alloc&) {
        // As for a row the list cannot take: the program goes on without the file.
        throw Failure(texts::cannotInsertLine());
    }
}

FileStamp writeWholeFile(const QString& path, std::string_view bytes) {
    return saveFile(
        path, [bytes] { return bytes.size(); }, [bytes](ContentSink& sink) { sink.put(bytes); });
}

FileStamp writeSheet(const QString& path, const core::Sheet& sheet, const ExpectedFile* expected,
                     const SaveRules& rules) {
    return saveFile(
        path, [&sheet] { return sheet.byteSize(); },
        [&sheet](ContentSink& sink) {
            sheet.forEachPiece([&sink](std::string_view piece) { sink.put(piece); });
        },
        expected, rules);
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

QString findHelpPage(const QString& programFolder) {
    const QString candidates[] = {
        programFolder + QStringLiteral("help.html"),
        QDir::cleanPath(programFolder + QStringLiteral("../share/permina/help.html")),
    };
    for (const QString& page : candidates) {
        if (fileExists(page)) {
            return page;
        }
    }
    return {};
}

} // namespace permina::platform
