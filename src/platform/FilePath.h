#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

class QFile;
class QUrl;

namespace permina::platform {

// File names are bytes to the system, and need not be UTF-8 (a name from a Windows archive may be
// Shift-JIS). Qt decodes such bytes to U+FFFD and so loses the file. The program keeps a path as
// a QString in which every byte that is not part of valid UTF-8 stands as the lone surrogate
// U+DC80..U+DCFF: any name the system gives maps to one QString and back to the same bytes.

// The path for the bytes the system gave.
QString pathFromNative(QByteArrayView bytes);

// The program's arguments, each as pathFromNative reads it: a file name that is not UTF-8 stays
// the file's. Qt's own arguments() turns such bytes into U+FFFD.
QStringList argumentsFromNative(int argc, const char* const* argv);

// The bytes to hand to the system for the path; nothing when the path holds a character no
// file name can have (a zero, or a lone surrogate that stands for no byte).
std::optional<QByteArray> nativePath(const QString& path);

// The path as a person should read it: a name that is not UTF-8 is shown as code page 932,
// the only other encoding lyric files come in. For showing only, never to open a file.
QString displayPath(const QString& path);

// The path of a local "file:" address, with its percent-escaped bytes kept exactly (Qt's own
// toLocalFile() turns bytes that are not UTF-8 into U+FFFD). Empty for any other address.
QString pathFromUrl(const QUrl& url);

// Opens `file` for reading (with `extra` flags such as Unbuffered) on the file the path names,
// which must be a file (not a folder, a device or a pipe). False when it cannot. Unlike
// QFile::open, reaches a name that is not UTF-8.
bool openForReading(QFile& file, const QString& path, QIODevice::OpenMode extra = {});

} // namespace permina::platform
