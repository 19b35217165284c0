#include "Files.h"

#include "Failure.h"
#include "FilePath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace permina::platform {

namespace {

// How a read goes: on to the end in one piece, or in pieces watching for a zero byte (where the
// rows end) and for the user's cancel.
struct ReadRules {
    bool stopAtZeroByte = false;
    const std::atomic<bool>* cancelled = nullptr;
};

// The first piece: any lyrics read in one call and never looked through twice (the rows are cut
// in one pass after), so that a normal load costs what it did. Beyond it, pieces small enough
// that a cancel or a zero byte is seen at once and the piece is still in the cache when it is
// looked through.
constexpr std::size_t kFirstPiece = std::size_t{64} << 20;
constexpr std::size_t kPiece = std::size_t{1} << 20;

std::function<void()>& beforeEachPiece() {
    static std::function<void()> wait;
    return wait;
}

// Reads into `buffer` from the file; the bytes read, 0 at its end.
std::size_t readSome(QFile& file, const QString& path, char* buffer, std::size_t size) {
    const qint64 got = file.read(buffer, static_cast<qint64>(size));
    if (got < 0) {
        throw Failure(texts::cannotOpenFile(displayPath(path)));
    }
    return static_cast<std::size_t>(got);
}

// Reads the regular file open on `file` from where it stands to its end (or its first zero byte,
// which is kept, so that the rows see where they were cut).
core::Bytes readToEnd(QFile& file, const QString& path, const ReadRules& rules) {
    const bool inPieces = rules.stopAtZeroByte || rules.cancelled != nullptr;
    const auto goOn = [&rules] {
        if (rules.stopAtZeroByte && beforeEachPiece()) {
            beforeEachPiece()();
        }
        if (rules.cancelled != nullptr && rules.cancelled->load(std::memory_order_relaxed)) {
            throw ReadCancelled{};
        }
    };
    // Where the piece just read holds a zero byte: the bytes kept end right after it.
    const auto zeroIn = [&rules](const char* piece, std::size_t size) -> const char* {
        return rules.stopAtZeroByte ? static_cast<const char*>(std::memchr(piece, 0, size))
                                    : nullptr;
    };
    const qint64 expected = std::max<qint64>(file.size(), 0);
    core::Bytes bytes(static_cast<std::size_t>(expected));
    std::size_t have = 0;
    bool atZero = false;
    while (have < bytes.size() && !atZero) {
        goOn();
        const std::size_t left = bytes.size() - have;
        const std::size_t want =
            !inPieces ? left : std::min(have == 0 ? kFirstPiece : kPiece, left);
        const std::size_t got = readSome(file, path, bytes.data() + have, want);
        if (got == 0) {
            break; // the file shrank meanwhile: take what it holds now
        }
        // A file read whole in its first piece is left to the cut into rows.
        const char* zero = have + got < bytes.size() ? zeroIn(bytes.data() + have, got) : nullptr;
        if (zero != nullptr) {
            have = static_cast<std::size_t>(zero - bytes.data()) + 1;
            atZero = true;
        } else {
            have += got;
        }
    }
    bytes.shrink(have);
    // Files that report no size (or grew meanwhile) are read on to their end.
    char chunk[64 * 1024];
    while (!atZero) {
        goOn();
        const std::size_t got = readSome(file, path, chunk, sizeof chunk);
        if (got == 0) {
            break;
        }
        std::size_t keep = got;
        if (const char* zero = zeroIn(chunk, got)) {
            keep = static_cast<std::size_t>(zero - chunk) + 1;
            atZero = true;
        }
        bytes.append(std::string_view(chunk, keep));
    }
    // A read cut far short of the file's size gives back the memory taken for the whole of it.
    if (bytes.size() < static_cast<std::size_t>(expected) / 2) {
        bytes = core::Bytes::copyOf(bytes.view());
    }
    return bytes;
}

// A file another program keeps writing is read again, a few times at most.
constexpr int kMostReads = 3;

core::Bytes readFile(const QString& path, FileStamp* stamp, const ReadRules& rules) {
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
            core::Bytes bytes = readToEnd(file, path, rules);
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

} // namespace

core::Bytes readWholeFile(const QString& path, FileStamp* stamp) {
    return readFile(path, stamp, {});
}

core::Bytes readLyricBytes(const QString& path, FileStamp* stamp,
                           const std::atomic<bool>* cancelled) {
    return readFile(path, stamp, {true, cancelled});
}

void setBeforeEachPiece(std::function<void()> wait) {
    beforeEachPiece() = std::move(wait);
}

std::optional<std::uint64_t> fileSize(const QString& path) {
    const std::optional<QByteArray> native = nativePath(path);
    if (path.isEmpty() || !native) {
        return std::nullopt;
    }
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(native->constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
#else
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.size());
#endif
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
