#include "platform/HeldFile.h"
#include "core/Sheet.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

using namespace permina::platform;
using permina::core::Sheet;
using permina::testing::readBytes;
using permina::testing::TempFolder;

namespace {

// Rows of lyrics, past the size from which a file is mapped.
std::string largeLyrics() {
    std::string bytes;
    for (int row = 0; bytes.size() < (std::size_t{3} << 20); ++row) {
        bytes += "[]row " + std::to_string(row) + " \x83\x5c\x83\x93\x83\x4f\r\n";
    }
    return bytes;
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

void runShell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Whether files in the folder can be held (a local file system): elsewhere they are read.
bool canBeHeld(const QString& folder) {
#ifdef __linux__
    struct statfs info {};
    if (::statfs(native(folder).constData(), &info) != 0) {
        return false;
    }
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == EXT4_SUPER_MAGIC || type == TMPFS_MAGIC || type == XFS_SUPER_MAGIC ||
           type == BTRFS_SUPER_MAGIC;
#else
    return false;
#endif
}

// Whatever writes the file after it was loaded, the loaded bytes stay as they were read, every
// one of them readable (a mapped page the writer cut off would kill the program), and the
// writer is not kept waiting.
TEST(readWholeFile, aLargeFileStaysAsReadWhateverThenWritesIt) {
    struct Case {
        const char* what;
        std::function<void(const QString& path)> write;
    };
    const std::string other = "[00:01:00]another text\r\n";
    const Case cases[] = {
        {"this program opens it for writing",
         [&](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(other.data(), static_cast<qint64>(other.size()));
         }},
        {"this program truncates it",
         [](const QString& path) { ASSERT_EQ(::truncate(native(path).constData(), 0), 0); }},
        {"another program truncates it",
         [](const QString& path) { runShell(": > '" + native(path).toStdString() + "'"); }},
        {"another program writes it",
         [](const QString& path) { runShell("printf x > '" + native(path).toStdString() + "'"); }},
        // A program that will not wait (coreutils opens without blocking) is told to try again
        // while the file is let go, and soon finds it free.
        {"another program that will not wait truncates it",
         [](const QString& path) {
             const std::string name = "'" + native(path).toStdString() + "'";
             runShell("for try in $(seq 200); do truncate -s 0 " + name +
                      " 2>/dev/null && exit 0; sleep 0.05; done; exit 1");
         }},
    };
    const std::string lyrics = largeLyrics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const QString path = folder.write("lyrics.txt", lyrics);
        const permina::core::Bytes bytes = readWholeFile(path);
        EXPECT_EQ(isHeldMapping(bytes), canBeHeld(folder.path({})));
        c.write(path);
        EXPECT_FALSE(isHeldMapping(bytes));
        // (Compared as truth values: a failure would print megabytes.)
        EXPECT_TRUE(bytes.view() == lyrics);
        EXPECT_TRUE(readBytes(path) != lyrics);
    }
}

// Saving over the very file the sheet was loaded from: in place (a second name keeps the file
// from being replaced), the sheet's own bytes are written back.
TEST(readWholeFile, aHeldFileCanBeSavedOverInPlace) {
    TempFolder folder;
    const std::string lyrics = largeLyrics();
    const QString path = folder.write("lyrics.txt", lyrics);
    ASSERT_EQ(::link(native(path).constData(), native(folder.path("second.txt")).constData()), 0);
    Sheet sheet = Sheet::fromBytes(readWholeFile(path));
    sheet.replace(0, "[00:00:01]row 0 \x83\x5c\x83\x93\x83\x4f");
    writeSheet(path, sheet);
    const std::string expected = "[00:00:01]" + lyrics.substr(2);
    EXPECT_TRUE(readBytes(path) == expected);
    EXPECT_TRUE(readBytes(folder.path("second.txt")) == expected);
    EXPECT_TRUE(sheet.toBytes() == expected);
}

// A file open for writing elsewhere cannot be held: it is read, and later writes do not reach
// the loaded bytes either.
TEST(readWholeFile, aFileOpenForWritingIsRead) {
    TempFolder folder;
    const std::string lyrics = largeLyrics();
    const QString path = folder.write("lyrics.txt", lyrics);
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
    const permina::core::Bytes bytes = readWholeFile(path);
    EXPECT_FALSE(isHeldMapping(bytes));
    ASSERT_TRUE(writer.resize(0));
    EXPECT_TRUE(bytes.view() == lyrics);
}

// Held files are let go with their bytes: loading one after another never runs out of room to
// hold them.
TEST(readWholeFile, heldFilesAreLetGo) {
    TempFolder folder;
    const std::string lyrics = largeLyrics();
    const QString path = folder.write("lyrics.txt", lyrics);
    if (!canBeHeld(folder.path({}))) {
        GTEST_SKIP() << "files here are read, not held";
    }
    for (int load = 0; load < 200; ++load) {
        const permina::core::Bytes bytes = readWholeFile(path);
        ASSERT_TRUE(isHeldMapping(bytes)) << "load " << load;
    }
}

} // namespace
