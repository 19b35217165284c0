#include "platform/FilePath.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace permina::platform;

namespace {

// Every name the system can give comes back as the very same bytes, and valid UTF-8 reads as
// Qt itself would read it.
TEST(pathFromNative, givesBackTheSameBytesForAnyName) {
    const QByteArray names[] = {
        "/tmp/plain.txt",
        "/tmp/\xe6\xad\x8c\xe8\xa9\x9e.txt", // UTF-8 Japanese
        "/tmp/\xf0\x9f\x8e\xb5.txt",         // four bytes
        "/tmp/\x82\xa0.txt",                 // Shift-JIS
        "/tmp/\x83\x5c\x83\x74\x83\x67.txt", // Shift-JIS with a 0x5C second byte
        "/tmp/\xc0\xaf.txt",                 // overlong '/'
        "/tmp/\xed\xa0\x80.txt",             // an encoded surrogate
        "/tmp/\xe3\x81",                     // a sequence cut short at the end
        "/tmp/\xed\xb2\x82",                 // the UTF-8 form of an escape itself
        "/tmp/\xff\x80\xbf.txt",
    };
    for (const QByteArray& bytes : names) {
        const QString path = pathFromNative(bytes);
        EXPECT_EQ(nativePath(path), bytes) << bytes.toHex().constData();
        if (QString::fromUtf8(bytes).toUtf8() == bytes) {
            EXPECT_EQ(path, QString::fromUtf8(bytes)) << bytes.toHex().constData();
        } else {
            EXPECT_FALSE(path.contains(QChar::ReplacementCharacter));
            EXPECT_NE(path, QString::fromUtf8(bytes)) << bytes.toHex().constData();
        }
    }
}

TEST(nativePath, refusesCharactersNoFileNameCanHave) {
    EXPECT_EQ(nativePath(QStringLiteral("/tmp/a\u00e9.txt")), QByteArray("/tmp/a\xc3\xa9.txt"));
    EXPECT_FALSE(nativePath(QStringLiteral("/tmp/a") + QChar(0) + QStringLiteral("b")));
    EXPECT_FALSE(nativePath(QStringLiteral("/tmp/") + QChar(char16_t(0xD800))));
    EXPECT_FALSE(nativePath(QStringLiteral("/tmp/") + QChar(char16_t(0xDC41))));
}

TEST(displayPath, showsAShiftJisNameAsText) {
    EXPECT_EQ(displayPath(pathFromNative("/tmp/\x82\xa0\x83\x5c.txt")),
              QStringLiteral("/tmp/\u3042\u30bd.txt"));
    EXPECT_EQ(displayPath(QStringLiteral("/tmp/\u6b4c.txt")), QStringLiteral("/tmp/\u6b4c.txt"));
    // Bytes that are neither: still shown, with the usual mark for what cannot be read.
    EXPECT_EQ(displayPath(pathFromNative("/tmp/\xff.txt")), QStringLiteral("/tmp/\ufffd.txt"));
}

TEST(pathFromUrl, keepsTheBytesOfADroppedName) {
    EXPECT_EQ(nativePath(pathFromUrl(QUrl::fromEncoded("file:///tmp/%82%A0.txt"))),
              QByteArray("/tmp/\x82\xa0.txt"));
    const QUrl utf8 = QUrl::fromLocalFile(QStringLiteral("/tmp/\u6b4c \u8a5e%.txt"));
    EXPECT_EQ(pathFromUrl(utf8), utf8.toLocalFile());
    EXPECT_EQ(pathFromUrl(QUrl(QStringLiteral("https://example.org/a.txt"))), QString());
}

TEST(openForReading, opensFilesOnly) {
    permina::testing::TempFolder folder;
    QFile file;
    ASSERT_TRUE(openForReading(file, folder.write("a.txt", "bytes")));
    EXPECT_EQ(file.readAll(), QByteArray("bytes"));
    QFile unbuffered;
    ASSERT_TRUE(
        openForReading(unbuffered, folder.path(QStringLiteral("a.txt")), QIODevice::Unbuffered));
    EXPECT_TRUE(unbuffered.openMode().testFlag(QIODevice::Unbuffered));
    EXPECT_EQ(unbuffered.readAll(), QByteArray("bytes"));

    QDir(folder.path({})).mkdir(QStringLiteral("folder.txt"));
    const QString fifo = folder.path(QStringLiteral("fifo.txt"));
    ASSERT_EQ(::mkfifo(nativePath(fifo)->constData(), 0600), 0);
    for (const QString& path : {folder.path(QStringLiteral("folder.txt")), fifo,
                                folder.path(QStringLiteral("missing.txt")), QString()}) {
        QFile other;
        EXPECT_FALSE(openForReading(other, path)) << path.toStdString();
        EXPECT_FALSE(other.isOpen());
    }
}

} // namespace
