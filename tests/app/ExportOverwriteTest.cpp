// The command-line export and what is already at its names.
#include "BatchExport.h"
#include "CommandLine.h"
#include "Messages.h"
#include "Startup.h"
#include "platform/Failure.h"
#include "platform/FilePath.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

using permina::app::BatchExport;
using permina::app::exportFiles;
using permina::app::InitialiseApplication;
using permina::app::readCommandLine;

// An existing file is replaced only with --overwrite, a file of the batch is never an output
// (written or still to be read), and a link is never followed: each refusal is one line and
// the rest are written.
TEST(CommandLineExport, replacesNothingUnaskedAndNoneOfItsOwnInputs) {
    InitialiseApplication();
    permina::testing::TempFolder folder;
    const QString song = folder.write("song.txt", "[00:01:00]a\r\n");
    const QString handMade = folder.write("song.lrc", "hand-made\r\n");
    const QString a = folder.write("a.txt", "[00:02:00]b\r\n");
    const QString aLrc = folder.write("a.lrc", "[00:03:00]c\r\n"); // an input as well
    const QString linked = folder.write("linked.txt", "[00:04:00]d\r\n");
    const QString mine = folder.write("mine.txt", "my own\r\n");
    ASSERT_EQ(::symlink("mine.txt", folder.path("linked.lrc").toLocal8Bit().constData()), 0);

    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "--overwrite" : "without --overwrite");
        QStringList arguments{"permina", "--export", "lrc", song, a, aLrc, linked};
        if (overwrite) {
            arguments << "--overwrite";
        }
        const BatchExport batch = exportFiles(readCommandLine(arguments));
        EXPECT_EQ(batch.exitCode, 1);
        EXPECT_EQ(folder.read("song.lrc"),
                  overwrite ? "[re:Permina 1.000]\n[00:01.00]a\n" : "hand-made\r\n");
        EXPECT_EQ(folder.read("a.lrc"), "[00:03:00]c\r\n");
        EXPECT_EQ(folder.read("mine.txt"), "my own\r\n");
        const QString link = folder.path("linked.lrc");
        EXPECT_EQ(
            batch.errors,
            (overwrite ? QString() : "permina: " + texts::exportTargetExists(handMade) + '\n') +
                "permina: " + texts::exportWouldReplaceInput(aLrc) + '\n' +
                "permina: " + texts::exportWouldReplaceLyrics(aLrc) + '\n' +
                "permina: " + permina::texts::linkAtName(link, "mine.txt") + '\n');
    }
}

// A file name that is not UTF-8 (Shift-JIS from an archive) is reached by its bytes.
TEST(CommandLineExport, readsAFileWhoseNameIsNotUtf8) {
    InitialiseApplication();
    permina::testing::TempFolder folder;
    const QByteArray name = folder.path({}).toLocal8Bit() + "/sj\x82\xa0.txt";
    FILE* made = std::fopen(name.constData(), "wb");
    ASSERT_NE(made, nullptr);
    std::fputs("[00:01:00]a\r\n", made);
    std::fclose(made);
    const QByteArray export_ = QByteArray("--export");
    const char* argv[] = {"permina", export_.constData(), "lrc", name.constData()};
    const BatchExport batch =
        exportFiles(readCommandLine(permina::platform::argumentsFromNative(4, argv)));
    EXPECT_EQ(batch.errors, QString());
    EXPECT_EQ(batch.exitCode, 0);
    const QByteArray written = folder.path({}).toLocal8Bit() + "/sj\x82\xa0.lrc";
    FILE* read = std::fopen(written.constData(), "rb");
    ASSERT_NE(read, nullptr);
    std::fclose(read);
    ::unlink(name.constData());
    ::unlink(written.constData());
}

// Many files, two of each name from two folders, into one folder: the files are exported on
// several threads and made durable together, yet each name gets its files in the order given
// (the first, then with --overwrite the second over it, else the second refused), and what the
// batch prints is in the order of the files.
TEST(CommandLineExport, manyFilesOfOneNameLandInTheOrderGivenAndAreToldInIt) {
    InitialiseApplication();
    constexpr int kNames = 100;
    permina::testing::TempFolder folder;
    QDir(folder.path({})).mkpath(QStringLiteral("first"));
    QDir(folder.path({})).mkpath(QStringLiteral("second"));
    const QString out = folder.path(QStringLiteral("out"));
    QStringList files;
    for (const char* from : {"first", "second"}) {
        for (int i = 0; i < kNames; ++i) {
            files << folder.write(
                QStringLiteral("%1/song-%2.txt").arg(from).arg(i),
                QStringLiteral("[00:01:00]%1 %2\r\n").arg(from).arg(i).toStdString());
        }
    }
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "--overwrite" : "without --overwrite");
        QDir(out).removeRecursively();
        QStringList arguments{"permina", "--export", "lrc"};
        arguments << files << "--output-dir" << out;
        if (overwrite) {
            arguments << "--overwrite";
        }
        const BatchExport batch = exportFiles(readCommandLine(arguments));
        QString output;
        QString errors;
        for (qsizetype index = 0; index < files.size(); ++index) {
            const QString target = QStringLiteral("%1/song-%2.lrc").arg(out).arg(index % kNames);
            if (overwrite || index < kNames) {
                output += permina::texts::exportedFile(files[index], target) + '\n';
            } else {
                errors += "permina: " + permina::texts::exportTargetExists(target) + '\n';
            }
        }
        EXPECT_EQ(batch.output, output);
        EXPECT_EQ(batch.errors, errors);
        EXPECT_EQ(batch.exitCode, overwrite ? 0 : 1);
        for (int i = 0; i < kNames; ++i) {
            const QString name = QStringLiteral("out/song-%1.lrc").arg(i);
            EXPECT_EQ(folder.read(name), QStringLiteral("[re:Permina 1.000]\n[00:01.00]%1 %2\n")
                                             .arg(overwrite ? "second" : "first")
                                             .arg(i)
                                             .toStdString());
        }
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), kNames);
    }
}

// Where a process may keep few files open, the exports held at once are fewer, and every file
// is still written.
TEST(CommandLineExport, aLowLimitOfOpenFilesStillExportsEveryFile) {
    InitialiseApplication();
    permina::testing::TempFolder folder;
    QStringList arguments{"permina", "--export", "lrc"};
    for (int i = 0; i < 300; ++i) {
        arguments << folder.write(QStringLiteral("song-%1.txt").arg(i), "[00:01:00]a\r\n");
    }
    const QString out = folder.path(QStringLiteral("out"));
    arguments << "--output-dir" << out;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit usual = limit;
    limit.rlim_cur = std::min<rlim_t>(usual.rlim_cur, 128);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    const BatchExport batch = exportFiles(readCommandLine(arguments));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    EXPECT_EQ(batch.errors, QString());
    EXPECT_EQ(batch.exitCode, 0);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 300);
}
