/*
 * Runs whole-file reading and writing, the file check and the help page lookup against real files
 * in temporary folders. A failing call is wrapped so that its message can be compared with the
 * expected text. After a write, the tests look at the contents and also at the folder, since a
 * save must leave neither a damaged old file nor a stray temporary one.
 */
#include "platform/Files.h"
#include "platform/Failure.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

using namespace permina::platform;
using permina::testing::failureOf;
using permina::testing::TempFolder;

namespace {

// True when the folder's files differ from the expected ones either way, so a missing file counts
// as much as an extra one. Hidden files are listed because a temporary file may have a dot name.
// Folders are not listed, so dir.txt in the tests below needs no mention. Both lists are sorted
// because the comparison goes by position.
bool leftoverFiles(const QString& folder, const QStringList& expected) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    QStringList want = expected;
    want.sort();
    return names != want;
}

TEST(readWholeFile, returnsEveryByte) {
    TempFolder folder;
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 7 bytes, from a to 0x5C.
    const std::string bytes("a\r\n\0\xff\x83\x5c", 7);
    EXPECT_EQ(readWholeFile(folder.write("a.txt", bytes)).view(), bytes);
    EXPECT_EQ(readWholeFile(folder.write("empty.txt", "")).view(), "");
#ifdef __linux__
    // A file that reports no size is read on to its end.
    EXPECT_TRUE(readWholeFile(QStringLiteral("/proc/self/status")).view().starts_with("Name:"));
#endif
}

TEST(readWholeFile, refusesWhatCannotBeRead) {
    TempFolder folder;
    QDir(folder.path({})).mkdir(QStringLiteral("dir.txt"));
    const QString missing = folder.path(QStringLiteral("missing.txt"));
    const QString dir = folder.path(QStringLiteral("dir.txt"));
    EXPECT_EQ(failureOf([&] { readWholeFile(missing); }), permina::texts::cannotOpenFile(missing));
    EXPECT_EQ(failureOf([&] { readWholeFile(dir); }), permina::texts::cannotOpenFile(dir));
}

TEST(writeWholeFile, replacesTheFileAndLeavesNothingElse) {
    TempFolder folder;
    const QString file = folder.write("song.txt", "old contents that are longer\r\n");
    writeWholeFile(file, "new\r\n");
    EXPECT_EQ(folder.read("song.txt"), "new\r\n");
    writeWholeFile(file, "");
    EXPECT_EQ(folder.read("song.txt"), "");
    EXPECT_FALSE(leftoverFiles(folder.path({}), {QStringLiteral("song.txt")}));
}

TEST(writeWholeFile, refusesAReadOnlyFileAFolderAndAMissingFolder) {
    TempFolder folder;
    const QString readOnly = folder.write("ro.txt", "keep\r\n");
    // Only the file loses its write permission. Its folder still takes new files, so a save that
    // just renamed a new file over the old one would get through.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QDir(folder.path({})).mkdir(QStringLiteral("dir.txt"));
    const QString dir = folder.path(QStringLiteral("dir.txt"));
    const QString inMissing = folder.path(QStringLiteral("no/such/folder/x.txt"));

    for (const QString& path : {readOnly, dir, inMissing}) {
        EXPECT_EQ(failureOf([&] { writeWholeFile(path, "new\r\n"); }),
                  permina::texts::cannotCreateFile(path));
    }
    EXPECT_EQ(folder.read("ro.txt"), "keep\r\n");
    EXPECT_FALSE(leftoverFiles(folder.path({}), {QStringLiteral("ro.txt")}));
}

// A full disk, made with a file-size limit: every write past the limit fails as it would on a
// full file system. The data is small enough to sit in a write buffer, the case in which a
// buffered save file can lose the error and report success with an empty file.
TEST(writeWholeFile, aFullDiskLeavesTheOldFileWholeAndSaysSo) {
    TempFolder folder;
    const std::string old = "old lyrics\r\n";
    const QString file = folder.write("song.txt", old);

    QString failure;
    {
        // 8000 bytes run past the limit of 1000. The block ends the limit's object before the
        // checks, which then read the folder without it.
        const permina::testing::DiskFullAfter full(1000);
        failure = failureOf([&] { writeWholeFile(file, std::string(8000, 'x')); });
    }

    EXPECT_EQ(failure, permina::texts::streamWriteError());
    EXPECT_EQ(folder.read("song.txt"), old);
    EXPECT_FALSE(leftoverFiles(folder.path({}), {QStringLiteral("song.txt")}));
}

TEST(fileExists, isTrueForFilesOnly) {
    TempFolder folder;
    QDir(folder.path({})).mkdir(QStringLiteral("help.html"));
    EXPECT_FALSE(fileExists(folder.path(QStringLiteral("help.html"))));
    EXPECT_FALSE(fileExists(folder.path(QStringLiteral("none.html"))));
    EXPECT_TRUE(fileExists(folder.write("x.html", "<p>")));
}

} // namespace

// The help page beside the program (the build tree) wins over the installed data folder.
TEST(findHelpPage, looksBesideTheProgramThenInTheDataFolder) {
    // A folder named help.html must not pass for the page: with one in bin and a file in
    // share/permina, the file is found.
    const struct {
        const char* what;
        QStringList files;   // made under the prefix
        QStringList folders; // made under the prefix
        QString found;       // relative to the prefix; empty: none
    } cases[] = {
        {"beside only", {"bin/help.html"}, {}, "bin/help.html"},
        {"installed only", {"share/permina/help.html"}, {}, "share/permina/help.html"},
        {"both", {"bin/help.html", "share/permina/help.html"}, {}, "bin/help.html"},
        {"a folder beside",
         {"share/permina/help.html"},
         {"bin/help.html"},
         "share/permina/help.html"},
        {"folders only", {}, {"bin/help.html", "share/permina/help.html"}, ""},
        {"nothing", {}, {}, ""},
        {"another program's", {"share/other/help.html", "help.html"}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder prefix;
        // Made in each case, even where nothing is put into it, because it stands for the
        // program's own folder.
        ASSERT_TRUE(QDir().mkpath(prefix.path("bin")));
        for (const QString& file : c.files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(prefix.path(file)).path()));
            prefix.write(file, "<html></html>");
        }
        for (const QString& folder : c.folders) {
            ASSERT_TRUE(QDir().mkpath(prefix.path(folder)));
        }
        // No page is expected as an empty string; joining an empty name to the prefix would name
        // the folder instead.
        const QString expected = c.found.isEmpty() ? QString() : prefix.path(c.found);
        EXPECT_EQ(findHelpPage(prefix.path("bin") + "/"), expected);
    }
}
