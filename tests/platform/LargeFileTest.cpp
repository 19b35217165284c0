// A large lyric file is read into memory of the program's own: whatever another program does to
// the file afterwards, the loaded bytes stay as they were read and stay readable.
#include "core/Sheet.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace permina::platform;
using permina::core::Sheet;
using permina::testing::readBytes;
using permina::testing::TempFolder;

namespace {

// Rows of lyrics, some megabytes of them.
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

// Every byte stays readable (a page of the file that a writer cut off would kill the program) and
// as it was read, and the writer is never kept waiting.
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
        // Opened for reading with O_TRUNC: empties the file without a write access.
        {"a reader that truncates it",
         [](const QString& path) {
             const int fd = ::open(native(path).constData(), O_RDONLY | O_TRUNC);
             ASSERT_GE(fd, 0);
             ::close(fd);
         }},
        {"another program truncates it",
         [](const QString& path) { runShell(": > '" + native(path).toStdString() + "'"); }},
        {"another program writes it",
         [](const QString& path) { runShell("printf x > '" + native(path).toStdString() + "'"); }},
        {"a program that will not wait truncates it, twice at once",
         [](const QString& path) {
             const std::string name = "'" + native(path).toStdString() + "'";
             runShell("truncate -s 0 " + name + " && truncate -s 0 " + name);
         }},
    };
    const std::string lyrics = largeLyrics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const QString path = folder.write("lyrics.txt", lyrics);
        const permina::core::Bytes bytes = readWholeFile(path);
        c.write(path);
        // (Compared as truth values: a failure would print megabytes.)
        EXPECT_TRUE(bytes.view() == lyrics);
        EXPECT_TRUE(readBytes(path) != lyrics);
    }
}

// Saving over the very file the sheet was loaded from: in place (a second name keeps the file
// from being replaced), the sheet's own bytes are written back.
TEST(readWholeFile, aLargeFileCanBeSavedOverInPlace) {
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

// The stamp of a read is the stamp of the bytes read: a line another program appends while the
// file is read is either in the bytes and the stamp, or the file is read again, or the read is
// refused. Never a stamp that already counts a change the bytes miss, which a later save would
// then overwrite without asking.
TEST(readWholeFile, aChangeWhileReadingIsNeverTakenForPartOfTheRead) {
    TempFolder folder;
    const QString path = folder.write("lyrics.txt", largeLyrics());
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const int fd = ::open(native(path).constData(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        while (!done) {
            ASSERT_EQ(::write(fd, "[]more\r\n", 8), 8);
        }
        ::close(fd);
    });
    int refused = 0;
    for (int load = 0; load < 20; ++load) {
        FileStamp stamp;
        try {
            const permina::core::Bytes bytes = readWholeFile(path, &stamp);
            EXPECT_EQ(stamp.size, bytes.size()) << "load " << load;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), permina::texts::changedWhileReading(path));
            ++refused;
        }
    }
    done = true;
    writer.join();
    FileStamp stamp;
    const permina::core::Bytes bytes = readWholeFile(path, &stamp);
    EXPECT_EQ(stamp.size, bytes.size()) << "a file left alone reads at once";
    EXPECT_EQ(stampOf(path), stamp);
    RecordProperty("refused", refused);
}

} // namespace
