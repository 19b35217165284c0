#include "platform/SafeSave.h"
#include "platform/Failure.h"
#include "platform/FilePath.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace permina::platform;
using permina::testing::failureOf;
using permina::testing::readBytes;
using permina::testing::TempFolder;

namespace {

constexpr uid_t kNobody = 65534;

bool isRoot() {
    return ::geteuid() == 0;
}

QByteArray bytesOf(const QString& path) {
    return nativePath(path).value();
}

struct stat statOf(const QString& path) {
    struct stat status {};
    if (::lstat(bytesOf(path).constData(), &status) != 0) {
        throw std::runtime_error("no such file: " + path.toStdString());
    }
    return status;
}

// Every name in a folder, as bytes (Qt's listing leaves out names that are not UTF-8).
std::vector<std::string> namesIn(const QString& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(bytesOf(folder).constData());
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    if (dir) {
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void setMode(const QString& path, mode_t mode) {
    if (::chmod(bytesOf(path).constData(), mode) != 0) {
        throw std::runtime_error("chmod");
    }
}

void setOwner(const QString& path, uid_t user, gid_t group) {
    if (::lchown(bytesOf(path).constData(), user, group) != 0) {
        throw std::runtime_error("chown");
    }
}

// Runs `action` in a child process as the unprivileged user 65534 (as this user when it is not
// root already), with TMPDIR set to `temporary`. Returns the failure it met, "" on success.
QString asPlainUser(const std::function<void()>& action, const QString& temporary) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string answer = "lost";
        if (isRoot() && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) ||
                         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            answer = "cannot become a plain user";
        } else {
            ::setenv("TMPDIR", bytesOf(temporary).constData(), 1);
            try {
                action();
                answer = "ok";
            } catch (const Failure& failure) {
                answer = "failed: " + failure.message().toStdString();
            } catch (...) {
                answer = "other exception";
            }
        }
        [[maybe_unused]] const ssize_t sent = ::write(pipe[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (answer == "ok") {
        return {};
    }
    return QString::fromStdString(answer);
}

// --- Telling whether the file on disk is still the one that was read --------------------------

TEST(changeSince, tellsWhetherTheFileOnDiskIsStillTheOneRead) {
    const auto setModified = [](const QString& path, const struct stat& like, int plusSeconds) {
        timespec times[2] = {like.st_atim, like.st_mtim};
        times[1].tv_sec += plusSeconds;
        ASSERT_EQ(::utimensat(AT_FDCWD, bytesOf(path).constData(), times, 0), 0);
    };
    struct Case {
        const char* what;
        std::function<void(TempFolder&, const QString&)> change;
        FileChange expected;
    };
    const Case cases[] = {
        {"untouched", [](TempFolder&, const QString&) {}, FileChange::Same},
        {"only read and its permissions changed",
         [](TempFolder&, const QString& path) {
             readWholeFile(path);
             setMode(path, 0600);
         },
         FileChange::Same},
        {"grown in place",
         [](TempFolder& folder, const QString&) {
             QFile file(folder.path(QStringLiteral("song.txt")));
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more\r\n");
         },
         FileChange::Changed},
        {"rewritten in place with as many bytes, later",
         [&](TempFolder&, const QString& path) {
             const struct stat before = statOf(path);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write("OLD");
             file.close();
             setModified(path, before, 5);
         },
         FileChange::Changed},
        {"replaced by another file of the same size and time",
         [&](TempFolder& folder, const QString& path) {
             const struct stat before = statOf(path);
             const QString other = folder.write("other.txt", "new lyrics\r\n");
             setModified(other, before, 0);
             ASSERT_EQ(::rename(bytesOf(other).constData(), bytesOf(path).constData()), 0);
         },
         FileChange::Changed},
        {"deleted", [](TempFolder&, const QString& path) { ASSERT_TRUE(QFile::remove(path)); },
         FileChange::Deleted},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        const QString path = folder.write("song.txt", "old lyrics\r\n");
        const std::optional<FileStamp> read = stampOf(path);
        ASSERT_TRUE(read);
        test.change(folder, path);
        EXPECT_EQ(changeSince(*read, path), test.expected);
    }
}

// The stamp a save returns is the file as it now is, however it was written, so the next save
// does not take the program's own write for someone else's.
TEST(changeSince, aSavedFileIsTheOneJustWritten) {
    TempFolder folder;
    const QString fresh = folder.path(QStringLiteral("fresh.txt"));
    const QString replaced = folder.write("replaced.txt", "old\r\n");
    const QString linked = folder.write("linked.txt", "old\r\n");
    ASSERT_EQ(::link(bytesOf(linked).constData(),
                     bytesOf(folder.path(QStringLiteral("link.txt"))).constData()),
              0);
    for (const QString& path : {fresh, replaced, linked}) {
        const FileStamp written = writeWholeFile(path, "new lyrics\r\n");
        EXPECT_EQ(changeSince(written, path), FileChange::Same) << path.toStdString();
        EXPECT_EQ(written.size, 12u);
    }
}

// --- What the file is stays as it was ----------------------------------------------------------

TEST(saveFile, keepsThePermissionBitsAndGivesANewFileTheUsualOnes) {
    TempFolder folder;
    for (const mode_t mode : {0600u, 0640u, 0664u, 0604u, 0620u}) {
        const QString path = folder.write(QStringLiteral("mode%1.txt").arg(mode, 0, 8), "old");
        setMode(path, mode);
        writeWholeFile(path, "new");
        EXPECT_EQ(statOf(path).st_mode & 07777, mode);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const QString fresh = folder.path(QStringLiteral("fresh.txt"));
    writeWholeFile(fresh, "new");
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0666 & ~mask);
}

TEST(saveFile, rootSavingAUsersFileLeavesItTheUsers) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root";
    }
    TempFolder folder;
    const QString path = folder.write("song.txt", "old\r\n");
    setOwner(path, kNobody, kNobody);
    setMode(path, 0640);
    writeWholeFile(path, "new\r\n");
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.read("song.txt"), "new\r\n");
    EXPECT_EQ(namesIn(folder.path({})), std::vector<std::string>{"song.txt"});
}

TEST(saveFile, copiesExtendedAttributesAndAccessLists) {
    TempFolder folder;
    const QString path = folder.write("song.txt", "old\r\n");
    const QByteArray file = bytesOf(path);
    if (::setxattr(file.constData(), "user.permina.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no extended attributes on this file system";
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("setfacl"),
                                {QStringLiteral("-m"), QStringLiteral("u:65534:rw-"), path}),
              0);

    writeWholeFile(path, "new\r\n");

    char value[16] = {};
    EXPECT_EQ(::getxattr(file.constData(), "user.permina.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
    QProcess acl;
    acl.start(QStringLiteral("getfacl"), {QStringLiteral("-n"), QStringLiteral("-p"), path});
    ASSERT_TRUE(acl.waitForFinished());
    EXPECT_TRUE(acl.readAllStandardOutput().contains("user:65534:rw-"));
    EXPECT_EQ(folder.read("song.txt"), "new\r\n");
}

TEST(saveFile, writesAFileWithSeveralNamesInPlace) {
    TempFolder folder;
    const QString path = folder.write("song.txt", "old\r\n");
    const QString other = folder.path(QStringLiteral("other name.txt"));
    ASSERT_EQ(::link(bytesOf(path).constData(), bytesOf(other).constData()), 0);
    const ino_t inode = statOf(path).st_ino;

    writeWholeFile(path, "new and longer\r\n");
    EXPECT_EQ(folder.read("other name.txt"), "new and longer\r\n");
    writeWholeFile(path, "short\r\n");
    EXPECT_EQ(folder.read("other name.txt"), "short\r\n");
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(statOf(path).st_nlink, 2u);
    EXPECT_EQ(namesIn(folder.path({})), (std::vector<std::string>{"other name.txt", "song.txt"}));
}

TEST(saveFile, savesTheFileALinkPointsTo) {
    TempFolder folder;
    folder.write("real.txt", "old\r\n");
    const QString link = folder.path(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink("real.txt", bytesOf(link).constData()), 0);
    writeWholeFile(link, "new\r\n");
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_EQ(folder.read("real.txt"), "new\r\n");
}

// A failure part-way (a full disk, or the content itself failing) leaves the old text, whether
// the file was being replaced or written in place, and no stray file behind.
TEST(saveFile, aFailurePartWayLeavesTheOldTextAndNothingElse) {
    const std::string old(500, 'o');
    struct Case {
        const char* what;
        bool linked;
        bool diskFull;
    };
    for (const Case test :
         {Case{"replaced, full disk", false, true}, Case{"in place, full disk", true, true},
          Case{"replaced, content fails", false, false},
          Case{"in place, content fails", true, false}}) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        const QString path = folder.write("song.txt", old);
        std::vector<std::string> names{"song.txt"};
        if (test.linked) {
            ASSERT_EQ(::link(bytesOf(path).constData(),
                             bytesOf(folder.path(QStringLiteral("link.txt"))).constData()),
                      0);
            names.insert(names.begin(), "link.txt");
        }
        QString failure;
        if (test.diskFull) {
            const permina::testing::DiskFullAfter full(1000);
            failure = failureOf([&] { writeWholeFile(path, std::string(8000, 'n')); });
            EXPECT_EQ(failure, QStringLiteral("ストリームへの書き込みエラー"));
        } else {
            EXPECT_THROW(saveFile(
                             path, [] { return 600'000; },
                             [](ContentSink& sink) {
                                 sink.put(std::string(300'000, 'n'));
                                 sink.put(std::string(300'000, 'n'));
                                 throw std::runtime_error("no more");
                             }),
                         std::runtime_error);
        }
        EXPECT_EQ(folder.read("song.txt"), old);
        EXPECT_EQ(namesIn(folder.path({})), names);
    }
}

// --- Files and folders a plain user may or may not change --------------------------------------

TEST(saveFileAsPlainUser, savesAWritableFileInAFolderThatTakesNoNewFile) {
    TempFolder folder;
    TempFolder temporary;
    setMode(temporary.path({}), 0777);
    const QString path = folder.write("song.txt", "old\r\n");
    if (isRoot()) {
        setOwner(path, kNobody, kNobody);
    }
    const ino_t inode = statOf(path).st_ino;
    setMode(folder.path({}), 0555);

    EXPECT_EQ(asPlainUser([&] { writeWholeFile(path, "new\r\n"); }, temporary.path({})), QString());
    setMode(folder.path({}), 0700);
    EXPECT_EQ(folder.read("song.txt"), "new\r\n");
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(namesIn(folder.path({})), std::vector<std::string>{"song.txt"});
    EXPECT_EQ(namesIn(temporary.path({})), std::vector<std::string>{});
}

// Someone else's file that this user may write: in a sticky folder it cannot be replaced, and
// elsewhere a new file could not have its owner. Either way it is written in place and stays
// its owner's.
TEST(saveFileAsPlainUser, writesSomeoneElsesWritableFileInPlace) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root to make a file of another user";
    }
    for (const mode_t folderMode : {01777u, 0777u}) {
        SCOPED_TRACE(folderMode);
        TempFolder folder;
        TempFolder temporary;
        setMode(temporary.path({}), 0777);
        const QString path = folder.write("song.txt", "old\r\n");
        setMode(path, 0666);
        setMode(folder.path({}), folderMode);
        const ino_t inode = statOf(path).st_ino;

        EXPECT_EQ(asPlainUser([&] { writeWholeFile(path, "new\r\n"); }, temporary.path({})),
                  QString());
        EXPECT_EQ(folder.read("song.txt"), "new\r\n");
        EXPECT_EQ(statOf(path).st_ino, inode);
        EXPECT_EQ(statOf(path).st_uid, 0u);
        EXPECT_EQ(namesIn(folder.path({})), std::vector<std::string>{"song.txt"});
        EXPECT_EQ(namesIn(temporary.path({})), std::vector<std::string>{});
    }
}

TEST(saveFileAsPlainUser, refusesAFileThisUserMayNotWrite) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root to make a file of another user";
    }
    TempFolder folder;
    TempFolder temporary;
    const QString path = folder.write("song.txt", "old\r\n");
    setMode(path, 0644);
    setMode(folder.path({}), 0777); // the folder would let a new file take its name

    EXPECT_EQ(asPlainUser([&] { writeWholeFile(path, "new\r\n"); }, temporary.path({})),
              QStringLiteral("failed: ファイル %1 を作成できません").arg(path));
    EXPECT_EQ(folder.read("song.txt"), "old\r\n");
    EXPECT_EQ(statOf(path).st_uid, 0u);
}

// --- Names that are not UTF-8 ------------------------------------------------------------------

TEST(saveFile, reachesTheSameFileUnderANameThatIsNotUtf8) {
    TempFolder folder;
    const QByteArray name("\x82\xa0.txt"); // "あ.txt" in Shift-JIS
    const QByteArray file = bytesOf(folder.path({})) + '/' + name;
    {
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "old\r\n", 5), 5);
        ::close(fd);
    }
    const QString path = pathFromNative(file);

    EXPECT_TRUE(fileExists(path));
    const std::optional<FileStamp> read = stampOf(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size, 5u);
    writeWholeFile(path, "new\r\n");
    EXPECT_EQ(namesIn(folder.path({})), std::vector<std::string>{name.toStdString()});
    QFile reread;
    ASSERT_TRUE(openForReading(reread, path));
    EXPECT_EQ(reread.readAll(), QByteArray("new\r\n"));
    {
        const int fd = ::open(file.constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[16] = {};
        EXPECT_EQ(::read(fd, buffer, sizeof buffer), 5);
        EXPECT_STREQ(buffer, "new\r\n");
        ::close(fd);
    }

    // The name as Qt decodes it (with U+FFFD) names no file; saving to it makes none.
    const QString lossy = QFile::decodeName(file);
    EXPECT_EQ(failureOf([&] { writeWholeFile(lossy, "new\r\n"); }),
              QStringLiteral("ファイル %1 を作成できません").arg(lossy));
    EXPECT_EQ(namesIn(folder.path({})), std::vector<std::string>{name.toStdString()});

    // A failure shows the name as the user knows it.
    setMode(path, 0444);
    EXPECT_EQ(failureOf([&] { writeWholeFile(path, "x"); }),
              QStringLiteral("ファイル %1/\u3042.txt を作成できません").arg(folder.path({})));
    ::unlink(file.constData()); // the temporary folder's clean-up cannot see this name
}

// --- A save cut off by a kill -------------------------------------------------------------------

namespace cutOff {

// How the saving process is set up before it saves: as this user, or as a plain user with its
// own temporary folder (for a folder only that user may not write).
using Setup = std::function<void()>;

// Runs a save of `bytes` over `path` in a child process and kills it `afterUs` microseconds in
// (never, when negative). Returns how long the child ran, in microseconds.
std::int64_t saveAndKill(const QString& path, const std::string& bytes, std::int64_t afterUs,
                         const Setup& setup) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            setup();
            writeWholeFile(path, bytes);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    if (afterUs >= 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(afterUs));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 started)
        .count();
}

// The rollback a load does, by the same user as the save: 1 when it rolled back, 0 when not.
int recoverAs(const QString& path, const Setup& setup) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            setup();
            ::_exit(recoverInterruptedSave(path) ? 1 : 0);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

} // namespace cutOff

// Killed at any moment of a save, by rename or in place, the file reads back (after the rollback
// a load does) as the old content or the new, whole, and no file of the save is left behind:
// also for a name too long to carry along in the temporary names, and in a folder the user may
// not write (the record then lies in the temporary folder).
TEST(saveFile, aKillAtAnyMomentLeavesTheOldContentOrTheNewAndNothingElse) {
    const std::string old = std::string(6 << 20, 'o') + "\r\n";
    const std::string fresh = std::string(7 << 20, 'n') + "\r\n";
    std::mt19937 random(20261215);
    const std::string longName = std::string(240, 'l') + ".txt";
    struct Case {
        const char* what;
        std::string name;
        bool inPlace;      // a second name makes the save write in place
        bool closedFolder; // as a plain user, in a folder that user may not write
    };
    const Case cases[] = {
        {"by rename", "song.txt", false, false},
        {"in place", "song.txt", true, false},
        {"a long name by rename", longName, false, false},
        {"a long name in place", longName, true, false},
        {"in a folder the user may not write", "song.txt", false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        if (test.closedFolder && !isRoot()) {
            continue; // (a plain user cannot make the folder of another)
        }
        TempFolder folder;
        TempFolder temporary;
        setMode(temporary.path({}), 0777);
        const QString name = QString::fromStdString(test.name);
        const QString path = folder.write(name, old);
        std::vector<std::string> names{test.name};
        if (test.inPlace) {
            ASSERT_EQ(::link(bytesOf(path).constData(),
                             bytesOf(folder.path(QStringLiteral("link.txt"))).constData()),
                      0);
            names.push_back("link.txt");
            std::sort(names.begin(), names.end());
        }
        const QByteArray temporaryFolder = bytesOf(temporary.path({}));
        const cutOff::Setup setup = [&] {
            ::setenv("TMPDIR", temporaryFolder.constData(), 1);
            if (test.closedFolder &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                 ::setresuid(kNobody, kNobody, kNobody) != 0)) {
                throw std::runtime_error("cannot become a plain user");
            }
        };
        if (test.closedFolder) {
            setOwner(path, kNobody, kNobody);
            setMode(folder.path({}), 0755);
        }
        // How long a whole save takes here, so that the kills fall all over it.
        const std::int64_t whole = cutOff::saveAndKill(path, fresh, -1, setup);
        ASSERT_TRUE(folder.read(name) == fresh);
        folder.write(name, old);
        int sawOld = 0;
        int sawNew = 0;
        for (int run = 0; run < 30; ++run) {
            const std::int64_t at = std::uniform_int_distribution<std::int64_t>(0, whole)(random);
            cutOff::saveAndKill(path, fresh, at, setup);
            const int recovered = cutOff::recoverAs(path, setup);
            ASSERT_LE(recovered, 1) << "the rollback failed";
            const std::string now = readBytes(path);
            const bool isOld = now == old;
            const bool isNew = now == fresh;
            ASSERT_TRUE(isOld || isNew) << "run " << run << ", killed after " << at << " us of "
                                        << whole << ", " << now.size() << " bytes";
            EXPECT_FALSE(recovered == 1 && isNew) << "a rollback gives the old content";
            ASSERT_EQ(namesIn(folder.path({})), names) << "run " << run;
            ASSERT_EQ(namesIn(temporary.path({})), std::vector<std::string>{}) << "run " << run;
            sawOld += isOld ? 1 : 0;
            sawNew += isNew ? 1 : 0;
            if (isNew) {
                folder.write(name, old); // (in place: the same file, both names)
            }
        }
        RecordProperty(std::string(test.what),
                       std::to_string(sawOld) + "/" + std::to_string(sawNew));
    }
}

// A save in place killed at each step the record tells of (claiming the room before the first
// write, part way through the writes, after the last) leaves the file as the record says it may:
// the next load puts the old content back without a question.
TEST(saveFile, aSaveInPlaceKilledAtAnyStepIsRolledBackWithoutAQuestion) {
    const std::string old = std::string(1 << 20, 'o') + "\r\n";
    const std::string fresh = std::string(2 << 20, 'n') + "\r\n";
    enum class At { claimingRoom, halfWritten, allWritten };
    for (const At at : {At::claimingRoom, At::halfWritten, At::allWritten}) {
        SCOPED_TRACE(static_cast<int>(at));
        TempFolder folder;
        const QString path = folder.write("song.txt", old);
        // Last written an hour ago, as a file a user opens is.
        timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, bytesOf(path).constData(), times, 0), 0);
        ASSERT_EQ(::link(bytesOf(path).constData(),
                         bytesOf(folder.path(QStringLiteral("link.txt"))).constData()),
                  0);
        const pid_t child = ::fork();
        if (child == 0) {
            saveFile(
                path,
                [&] {
                    if (at == At::claimingRoom) {
                        ::raise(SIGKILL);
                    }
                    return fresh.size();
                },
                [&](ContentSink& sink) {
                    const std::string_view bytes(fresh);
                    sink.put(
                        bytes.substr(0, at == At::halfWritten ? bytes.size() / 2 : bytes.size()));
                    ::raise(SIGKILL);
                });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        bool asked = false;
        EXPECT_TRUE(recoverInterruptedSave(path, [&](const StaleRecord&) {
            asked = true;
            return std::optional<bool>(true);
        }));
        EXPECT_FALSE(asked);
        EXPECT_TRUE(readBytes(path) == old);
        EXPECT_EQ(namesIn(folder.path({})), (std::vector<std::string>{"link.txt", "song.txt"}));
    }
}

// A save writes only the file it was cleared to write: a name that leads to another file by then
// (a link put in its place, a swap of links) is never written through, and a new file never
// replaces one that came meanwhile.
TEST(saveFile, writesOnlyTheFileItWasClearedToWrite) {
    TempFolder folder;
    const QString path = folder.write("song.txt", "lyrics\r\n");
    const QString other = folder.write("other.txt", "someone else's\r\n");
    const ExpectedFile read = stampOf(path);
    ASSERT_TRUE(read);

    // The name now leads to the other file through a link. The file that was read is kept
    // elsewhere, so that its inode number cannot come back as that of another file here.
    const TempFolder aside;
    ASSERT_TRUE(QFile::rename(path, aside.path(QStringLiteral("song.txt"))));
    ASSERT_EQ(::symlink(bytesOf(other).constData(), bytesOf(path).constData()), 0);
    EXPECT_EQ(failureOf([&] { writeWholeFile(path, "new\r\n"); }), QString())
        << "(without an expectation a link is followed, as the user's own links are)";
    folder.write("other.txt", "someone else's\r\n");
    EXPECT_EQ(failureOf([&] {
                  saveFile(
                      path, [] { return 5; }, [](ContentSink& sink) { sink.put("new\r\n"); },
                      &read);
              }),
              permina::texts::changedWhileSaving(path));
    EXPECT_EQ(folder.read("other.txt"), "someone else's\r\n");

    // Cleared for a new file only, the save makes none where a file came meanwhile.
    const ExpectedFile none;
    EXPECT_EQ(failureOf([&] {
                  saveFile(
                      other, [] { return 5; }, [](ContentSink& sink) { sink.put("new\r\n"); },
                      &none);
              }),
              permina::texts::changedWhileSaving(other));
    EXPECT_EQ(folder.read("other.txt"), "someone else's\r\n");
    EXPECT_EQ(namesIn(folder.path({})), (std::vector<std::string>{"other.txt", "song.txt"}));

    // Cleared for the file that is there, it is written.
    const ExpectedFile now = stampOf(other);
    saveFile(
        other, [] { return 5; }, [](ContentSink& sink) { sink.put("new\r\n"); }, &now);
    EXPECT_EQ(folder.read("other.txt"), "new\r\n");
}

// Temporary files of killed saves of a file are removed by its next save; another save's that is
// still under way (it holds its file) and other files are left alone.
TEST(saveFile, removesTheLeftoversOfKilledSavesOfTheSameFile) {
    TempFolder folder;
    const QString path = folder.write("song.txt", "old\r\n");
    folder.write(".song.txt.permina-12345678.tmp", "left by a kill");
    folder.write(".song.txt.permina-87654321.tmp", "being written");
    folder.write(".other.txt.permina-11111111.tmp", "another file's");
    folder.write(".song.txt.permina-notours.tmp", "not of our naming");
    const int held = ::open(bytesOf(folder.path(".song.txt.permina-87654321.tmp")).constData(),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    writeWholeFile(path, "new\r\n");
    ::close(held);
    EXPECT_EQ(namesIn(folder.path({})),
              (std::vector<std::string>{".other.txt.permina-11111111.tmp",
                                        ".song.txt.permina-87654321.tmp",
                                        ".song.txt.permina-notours.tmp", "song.txt"}));
}

// A batch's saves share one look at the folder: each removes the leftovers of its own name that
// the look found, with the same checks as a save alone (one held by a save under way stays); one
// that came after the look waits for the next save of its file.
TEST(saveFile, ofABatchRemovesTheLeftoversItsOneLookAtTheFolderFound) {
    TempFolder folder;
    folder.write(".a.lrc.permina-12345678.tmp", "left by a kill");
    folder.write(".b.lrc.permina-23456789.tmp", "left by a kill");
    folder.write(".b.lrc.permina-87654321.tmp", "being written");
    folder.write(".permina-34567890.tmp", "a long name's, left by a kill");
    const int held = ::open(bytesOf(folder.path(".b.lrc.permina-87654321.tmp")).constData(),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    LeftoverSweep sweep;
    SaveRules rules = exportRules(false, false);
    rules.sweep = &sweep;
    const auto save = [&](const char* name, const SaveRules& with) {
        saveFile(
            folder.path(QString::fromLatin1(name)), [] { return 4; },
            [](ContentSink& sink) { sink.put("new\n"); }, nullptr, with);
    };
    save("a.lrc", rules);
    EXPECT_EQ(namesIn(folder.path({})),
              (std::vector<std::string>{".b.lrc.permina-23456789.tmp",
                                        ".b.lrc.permina-87654321.tmp", "a.lrc"}));

    folder.write(".c.lrc.permina-45678901.tmp", "left by a kill after the look");
    save("b.lrc", rules);
    save("c.lrc", rules);
    ::close(held);
    EXPECT_EQ(namesIn(folder.path({})),
              (std::vector<std::string>{".b.lrc.permina-87654321.tmp",
                                        ".c.lrc.permina-45678901.tmp", "a.lrc", "b.lrc", "c.lrc"}));
    EXPECT_EQ(folder.read("b.lrc"), "new\n");

    SaveRules alone = exportRules(true, false);
    save("c.lrc", alone);
    EXPECT_EQ(namesIn(folder.path({})),
              (std::vector<std::string>{".b.lrc.permina-87654321.tmp", "a.lrc", "b.lrc", "c.lrc"}));
}

// --- Saves made durable together -----------------------------------------------------------

namespace together {

// What a batch told of its saves, in the order told: the path, and the failure ("" when landed).
using Told = std::vector<std::pair<QString, QString>>;

SaveBatch::Landed recordInto(Told& told) {
    return [&told](const QString& path, const QString* failure) {
        told.emplace_back(path, failure != nullptr ? *failure : QString());
    };
}

SaveRules rulesWith(SaveBatch& batch, bool replaceFile = true) {
    SaveRules rules = exportRules(replaceFile, false);
    rules.batch = &batch;
    return rules;
}

void save(const QString& path, const std::string& bytes, const SaveRules& rules) {
    saveFile(
        path, [&] { return bytes.size(); }, [&](ContentSink& sink) { sink.put(bytes); }, nullptr,
        rules);
}

// Whether the system makes files without a name in the folder, as a new file's save does there
// where it can; a named temporary takes their place elsewhere.
bool takesUnnamedFiles(const QString& folder) {
    const int fd = ::open(bytesOf(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace together

// Held saves change nothing a reader sees until the batch commits; then each lands, or fails
// alone and is told so: a file that came to a new file's name meanwhile is kept, and so is a
// file that took the place of a link. Nothing of the batch is left beside the files.
TEST(SaveBatch, heldSavesLandTogetherAndOneThatCannotFailsAlone) {
    TempFolder folder;
    const QString old = folder.write("old.lrc", "old\n");
    const QString fresh = folder.path(QStringLiteral("fresh.lrc"));
    const QString raced = folder.path(QStringLiteral("raced.lrc"));
    const QString link = folder.path(QStringLiteral("link.lrc"));
    const QString other = folder.write("other.txt", "someone else's\n");
    ASSERT_EQ(::symlink(bytesOf(other).constData(), bytesOf(link).constData()), 0);
    together::Told told;
    SaveBatch batch(together::recordInto(told));
    SaveRules rules = together::rulesWith(batch);
    for (const QString& path : {old, fresh, raced}) {
        together::save(path, "new\n", rules);
    }
    rules.replaceLink = true;
    together::save(link, "new\n", rules);

    EXPECT_EQ(told, together::Told{});
    EXPECT_EQ(folder.read("old.lrc"), "old\n");
    EXPECT_FALSE(fileExists(fresh));
    // A temporary file a save; those of the two new files have no name where the system allows.
    const std::size_t newOnes = together::takesUnnamedFiles(folder.path({})) ? 0U : 2U;
    EXPECT_EQ(namesIn(folder.path({})).size(), 3U + 2U + newOnes);
    folder.write("raced.lrc", "came meanwhile\n");
    ASSERT_EQ(::unlink(bytesOf(link).constData()), 0);
    folder.write("link.lrc", "put in the link's place\n");

    batch.commit();
    EXPECT_EQ(told, (together::Told{{old, {}},
                                    {fresh, {}},
                                    {raced, permina::texts::changedWhileSaving(raced)},
                                    {link, permina::texts::changedWhileSaving(link)}}));
    EXPECT_EQ(folder.read("old.lrc"), "new\n");
    EXPECT_EQ(folder.read("fresh.lrc"), "new\n");
    EXPECT_EQ(folder.read("raced.lrc"), "came meanwhile\n");
    EXPECT_EQ(folder.read("link.lrc"), "put in the link's place\n");
    EXPECT_EQ(folder.read("other.txt"), "someone else's\n");
    EXPECT_EQ(
        namesIn(folder.path({})),
        (std::vector<std::string>{"fresh.lrc", "link.lrc", "old.lrc", "other.txt", "raced.lrc"}));
}

// A save of the batch to a name a held save is to take meets that save's file there, as it
// would have after a save alone: it replaces it, or is refused where it may replace nothing. A
// batch commits when it holds as many as it takes, and what it still holds when it goes.
TEST(SaveBatch, aSecondSaveToOneNameMeetsTheFirstAndNoneIsLostWhenTheBatchGoes) {
    TempFolder folder;
    const QString song = folder.path(QStringLiteral("song.lrc"));
    together::Told told;
    {
        SaveBatch batch(together::recordInto(told));
        together::save(song, "first\n", together::rulesWith(batch));
        together::save(song, "second\n", together::rulesWith(batch));
        EXPECT_EQ(told, (together::Told{{song, {}}}));
        EXPECT_EQ(folder.read("song.lrc"), "first\n");
        EXPECT_EQ(
            failureOf([&] { together::save(song, "third\n", together::rulesWith(batch, false)); }),
            permina::texts::alreadyExists(song));
    }
    EXPECT_EQ(told, (together::Told{{song, {}}, {song, {}}}));
    EXPECT_EQ(folder.read("song.lrc"), "second\n");

    told.clear();
    SaveBatch batch(together::recordInto(told), 2);
    for (const char* name : {"a.lrc", "b.lrc", "c.lrc"}) {
        together::save(folder.path(QString::fromLatin1(name)), name, together::rulesWith(batch));
    }
    EXPECT_EQ(told.size(), 2U);
    EXPECT_EQ(folder.read("b.lrc"), "b.lrc");
    EXPECT_FALSE(fileExists(folder.path(QStringLiteral("c.lrc"))));
    batch.commit();
    EXPECT_EQ(folder.read("c.lrc"), "c.lrc");
}

// A file too large for the disk fails as a save alone does, at once; the others of the batch
// land, and the failed one keeps its old content with nothing left beside it.
TEST(SaveBatch, aFileTheDiskHasNoRoomForFailsAloneAndTheOthersLand) {
    TempFolder folder;
    const QString small = folder.path(QStringLiteral("small.lrc"));
    const QString large = folder.write("large.lrc", "the old export\n");
    const QString last = folder.path(QStringLiteral("last.lrc"));
    together::Told told;
    SaveBatch batch(together::recordInto(told));
    {
        const permina::testing::DiskFullAfter full(4096);
        together::save(small, "small\n", together::rulesWith(batch));
        EXPECT_EQ(failureOf([&] {
                      together::save(large, std::string(8192, 'x'), together::rulesWith(batch));
                  }),
                  permina::texts::streamWriteError());
        together::save(last, "last\n", together::rulesWith(batch));
    }
    batch.commit();
    EXPECT_EQ(told, (together::Told{{small, {}}, {last, {}}}));
    EXPECT_EQ(folder.read("small.lrc"), "small\n");
    EXPECT_EQ(folder.read("large.lrc"), "the old export\n");
    EXPECT_EQ(folder.read("last.lrc"), "last\n");
    EXPECT_EQ(namesIn(folder.path({})),
              (std::vector<std::string>{"large.lrc", "last.lrc", "small.lrc"}));
}

// Killed at any moment of a batch (writing, syncing, between the names), every file is its old
// content or its new, whole, a new one absent or whole; the next run of the batch leaves the new
// content everywhere and no temporary file of the killed one.
TEST(SaveBatch, aKillAtAnyMomentLeavesEachFileOldOrNewAndTheNextRunNothingElse) {
    constexpr std::size_t kFiles = 24;
    const std::string old = std::string(100'000, 'o') + "\n";
    const std::string fresh = std::string(120'000, 'n') + "\n";
    TempFolder folder;
    std::vector<QString> paths;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kFiles; ++i) {
        names.push_back("song-" + std::to_string(100 + i) + ".lrc");
        paths.push_back(folder.path(QString::fromStdString(names.back())));
    }
    const auto startOver = [&] {
        for (std::size_t i = 0; i < kFiles; ++i) {
            if (i % 2 == 0) {
                folder.write(QString::fromStdString(names[i]), old);
            } else {
                QFile::remove(paths[i]); // a new export
            }
        }
    };
    // A run of the batch, several commits in it; in a child, killed `afterUs` in (never when
    // negative). Returns how long it ran, in microseconds.
    const auto run = [&](std::int64_t afterUs) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                SaveBatch batch([](const QString&, const QString*) {}, 10);
                for (const QString& path : paths) {
                    together::save(path, fresh, together::rulesWith(batch));
                }
                batch.commit();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        if (afterUs >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(afterUs));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - started)
            .count();
    };
    startOver();
    const std::int64_t whole = run(-1);
    for (const QString& path : paths) {
        ASSERT_EQ(readBytes(path), fresh);
    }
    std::mt19937 random(20270103);
    int partly = 0; // runs cut between the files' names
    const bool unnamed = together::takesUnnamedFiles(folder.path({}));
    std::vector<std::string> newNames;
    for (std::size_t i = 1; i < kFiles; i += 2) {
        newNames.push_back(names[i]);
    }
    for (int attempt = 0; attempt < 30; ++attempt) {
        startOver();
        const std::int64_t at = std::uniform_int_distribution<std::int64_t>(0, whole)(random);
        run(at);
        std::size_t landed = 0;
        for (std::size_t i = 0; i < kFiles; ++i) {
            const bool absent = !fileExists(paths[i]);
            const std::string now = absent ? std::string() : readBytes(paths[i]);
            ASSERT_TRUE(now == fresh || (i % 2 == 0 ? now == old : absent))
                << names[i] << ", killed after " << at << " us of " << whole << ": " << now.size()
                << " bytes";
            landed += now == fresh ? 1U : 0U;
        }
        partly += landed > 0 && landed < kFiles ? 1 : 0;
        // A new file's content has no name before it is whole: the kill leaves none of it.
        if (unnamed) {
            for (const std::string& name : namesIn(folder.path({}))) {
                ASSERT_FALSE(name.starts_with('.') &&
                             std::find(newNames.begin(), newNames.end(),
                                       name.substr(1, name.find(".permina-") - 1)) !=
                                 newNames.end())
                    << name << " left, killed after " << at << " us";
            }
        }
        SaveBatch again([](const QString&, const QString*) {});
        LeftoverSweep sweep;
        SaveRules rules = together::rulesWith(again);
        rules.sweep = &sweep;
        for (const QString& path : paths) {
            together::save(path, fresh, rules);
        }
        again.commit();
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(namesIn(folder.path({})), sorted) << "killed after " << at << " us";
        for (const QString& path : paths) {
            ASSERT_EQ(readBytes(path), fresh);
        }
    }
    RecordProperty("cut between the names", partly);
}

} // namespace
