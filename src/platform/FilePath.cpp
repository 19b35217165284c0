/*
 * Converts file names between the system's bytes and QString without losing bytes that are not
 * UTF-8, and opens files by those bytes. Names come in through pathFromNative, directly or from
 * arguments and addresses, which escapes each stray byte as a lone surrogate. nativePath undoes
 * this before a system call, so the two must agree on the escape range. displayPath goes through
 * nativePath too, but its result is for reading only.
 */
#include "FilePath.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace permina::platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // a stray byte b stands as U+DC00 + b (b >= 0x80)

// The range is U+DC80 to U+DCFF; bytes below 0x80 are plain ASCII and are never escaped.
bool isEscapedByte(char16_t unit) {
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

// Length of the valid UTF-8 sequence that starts at `at`, 0 when there is none; `code` gets its
// code point. Overlong forms, surrogates and values past U+10FFFF are not valid.
int utf8Sequence(QByteArrayView bytes, qsizetype at, char32_t& code) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    // The smallest code point that needs this many bytes; anything lower is an overlong form.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is refused before its missing bytes are read.
    if (at + length > bytes.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

QStringList argumentsFromNative(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << pathFromNative(QByteArrayView(argv[i]));
    }
    return arguments;
}

QString pathFromNative(QByteArrayView bytes) {
    QString path;
    path.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            path += QChar(byte);
            ++at;
            continue;
        }
        char32_t code = 0;
        const int length = utf8Sequence(bytes, at, code);
        if (length == 0) {
            // Only this byte is escaped and the next one is tried afresh: 83 41 becomes U+DC83
            // followed by "A".
            path += QChar(static_cast<char16_t>(kEscapeBase + byte));
            ++at;
            continue;
        }
        const char32_t one[] = {code};
        path += QString::fromUcs4(one, 1);
        at += length;
    }
    return path;
}

std::optional<QByteArray> nativePath(const QString& path) {
    QByteArray bytes;
    // Three bytes for each unit is enough: a surrogate pair makes four bytes out of two units.
    bytes.reserve(path.size() * 3);
    const auto appendUtf8 = [&bytes](char32_t code) {
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | (code >> 6));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            bytes += static_cast<char>(0xE0 | (code >> 12));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (code >> 18));
            bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    for (qsizetype at = 0; at < path.size(); ++at) {
        const char16_t unit = path.at(at).unicode();
        if (unit == 0) {
            return std::nullopt;
        }
        // A pair is taken whole, so its low half never reaches the escape test: U+10080 is D800
        // DC80, where DC80 alone would mean the byte 0x80.
        if (QChar::isHighSurrogate(unit) && at + 1 < path.size() &&
            QChar::isLowSurrogate(path.at(at + 1).unicode())) {
            appendUtf8(QChar::surrogateToUcs4(unit, path.at(at + 1).unicode()));
            ++at;
        } else if (isEscapedByte(unit)) {
            bytes += static_cast<char>(unit - kEscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            return std::nullopt;
        } else {
            appendUtf8(unit);
        }
    }
    return bytes;
}

QString displayPath(const QString& path) {
    const bool escaped =
        std::any_of(path.cbegin(), path.cend(), [](QChar c) { return isEscapedByte(c.unicode()); });
    if (!escaped) {
        return path;
    }
    const std::optional<QByteArray> bytes = nativePath(path);
    QStringDecoder cp932("windows-31j");
    // The decoder is invalid where Qt has no codec of this name. Then, or when the bytes do not
    // decode cleanly, each escape is shown as U+FFFD instead.
    if (bytes && cp932.isValid()) {
        QString shown = cp932.decode(*bytes);
        if (!cp932.hasError()) {
            return shown;
        }
    }
    QString shown = path;
    for (QChar& c : shown) {
        if (isEscapedByte(c.unicode())) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

QString pathFromUrl(const QUrl& url) {
    if (!url.isLocalFile()) {
        return {};
    }
#ifdef Q_OS_UNIX
    if (url.host().isEmpty()) {
        // The fully encoded path is pure ASCII, so toLatin1 loses nothing, and decoding the
        // percent signs gives back the exact bytes.
        return pathFromNative(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    }
#endif
    return url.toLocalFile(); // a network share, or a system whose names Qt reads whole
}

bool openForReading(QFile& file, const QString& path, QIODevice::OpenMode extra) {
    const std::optional<QByteArray> native = nativePath(path);
    if (path.isEmpty() || !native) {
        return false;
    }
#ifdef Q_OS_UNIX
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(native->constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat status {};
    if (fd < 0) {
        return false;
    }
    // The type is checked on the open descriptor, not on the name, which could lead to another
    // file by then. Once QFile has opened it, AutoCloseHandle makes QFile close it; before that, a
    // refusal must close it here.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    file.setFileName(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly | extra);
#endif
}

} // namespace permina::platform
