// Saves, exports and the recovery of killed saves on a machine other users share: what they can
// plant at the names a save uses must never turn a save against its user.
#include "platform/ExportFile.h"
#include "platform/Failure.h"
#include "platform/FilePath.h"
#include "platform/Files.h"
#include "platform/SafeSave.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

using namespace permina::platform;
using permina::testing::failureOf;
using permina::testing::readBytes;
using permina::testing::TempFolder;

namespace {

constexpr uid_t kVictim = 65534; // the user whose files are at stake, when not root itself
constexpr uid_t kOther = 65533;  // another local user of the machine

bool isRoot() {
    return ::geteuid() == 0;
}

QByteArray bytesOf(const QString& path) {
    return nativePath(path).value();
}

void run(const char* what, int result) {
    if (result != 0) {
        throw std::runtime_error(what);
    }
}

// Runs `action` in a child process as `user` (as this user when it is -1), with TMPDIR set to
// `temporary` and a private runtime folder of its own. Returns the failure it met, "" on
// success, or "timed out" when it did not end within `limit` (a hang).
QString asUser(uid_t user, const std::function<void()>& action, const QString& temporary,
               std::chrono::seconds limit = std::chrono::seconds(60)) {
    const TempFolder runtime;
    int pipe[2];
    run("pipe", ::pipe(pipe));
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string answer = "lost";
        const QByteArray runtimeFolder = bytesOf(runtime.path({}));
        if (user != static_cast<uid_t>(-1) &&
            (::chown(runtimeFolder.constData(), user, user) != 0 || ::setgroups(0, nullptr) != 0 ||
             ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)) {
            answer = "cannot become the user";
        } else {
            ::chmod(runtimeFolder.constData(), 0700);
            ::setenv("TMPDIR", bytesOf(temporary).constData(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtimeFolder.constData(), 1);
            try {
                action();
                answer = "ok";
            } catch (const Failure& failure) {
                answer = "failed: " + failure.message().toStdString();
            } catch (const std::exception& other) {
                answer = std::string("other exception: ") + other.what();
            }
        }
        [[maybe_unused]] const ssize_t sent = ::write(pipe[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    // A hang is the fault some of these cases look for: the child gets a deadline.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ::close(pipe[0]);
            return QStringLiteral("timed out");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    return answer == "ok" ? QString() : QString::fromStdString(answer);
}

FileStamp exportTo(const QString& path, const SaveRules& rules) {
    return saveFile(
        path, [] { return 8; }, [](ContentSink& sink) { sink.put("exported"); }, nullptr, rules);
}

// Saves `fresh` over the file in place (it has a second name) in a child process that is killed
// once half of it is written: a save cut off at a known moment.
void killHalfWayThroughASaveInPlace(const QString& path, const std::string& fresh) {
    const pid_t child = ::fork();
    if (child == 0) {
        saveFile(
            path, [&] { return fresh.size(); },
            [&](ContentSink& sink) {
                sink.put(std::string_view(fresh).substr(0, fresh.size() / 2));
                ::raise(SIGKILL);
            });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

std::string statxRecordName(const QString& path) {
    struct statx extended {};
    run("statx",
        ::statx(AT_FDCWD, bytesOf(path).constData(), 0, STATX_BTIME | STATX_INO, &extended));
    const std::string birth = (extended.stx_mask & STATX_BTIME) != 0
                                  ? std::to_string(extended.stx_btime.tv_sec) + "." +
                                        std::to_string(extended.stx_btime.tv_nsec)
                                  : "0";
    struct stat status {};
    run("stat", ::stat(bytesOf(path).constData(), &status));
    return "permina-restore-" + std::to_string(status.st_dev) + "-" +
           std::to_string(status.st_ino) + "-" + birth;
}

} // namespace

// --- Exports and links ------------------------------------------------------------------------

// Another user makes the export's name a link to the victim's own file, in a shared sticky
// folder: the export refuses it, naming the link; told to replace the link, it replaces the
// link itself or nothing. The file behind it is never written.
TEST(exportOverALink, neverWritesTheFileAnotherUsersLinkLeadsTo) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root to act as two other users";
    }
    for (const uid_t victim : {uid_t{0}, kVictim}) {
        SCOPED_TRACE(victim);
        TempFolder shared;
        TempFolder temporary;
        run("chmod", ::chmod(bytesOf(shared.path({})).constData(), 01777));
        run("chmod", ::chmod(bytesOf(temporary.path({})).constData(), 01777));
        const QString mine = shared.write("mine.txt", "the victim's own\r\n");
        run("chown", ::chown(bytesOf(mine).constData(), victim, victim));
        const QString link = shared.path(QStringLiteral("song.srt"));
        EXPECT_EQ(asUser(
                      kOther, [&] { run("symlink", ::symlink("mine.txt", bytesOf(link))); },
                      temporary.path({})),
                  QString());

        EXPECT_EQ(
            asUser(
                victim, [&] { exportTo(link, exportRules(true, false)); }, temporary.path({})),
            QStringLiteral("failed: ") + permina::texts::linkAtName(link, "mine.txt"));
        EXPECT_EQ(
            asUser(
                victim, [&] { exportTo(link, exportRules(false, false)); }, temporary.path({})),
            QStringLiteral("failed: ") + permina::texts::linkAtName(link, "mine.txt"));
        EXPECT_EQ(readBytes(mine), "the victim's own\r\n");
        EXPECT_EQ(QFileInfo(link).isSymLink(), true);

        // With the user's word (the dialog's question): root may replace the other's link, a
        // plain user may not in a sticky folder; neither writes the file behind it.
        const QString replaced = asUser(
            victim, [&] { exportTo(link, exportRules(true, true)); }, temporary.path({}));
        EXPECT_EQ(readBytes(mine), "the victim's own\r\n");
        if (victim == 0) {
            EXPECT_EQ(replaced, QString());
            EXPECT_FALSE(QFileInfo(link).isSymLink());
            EXPECT_EQ(readBytes(link), "exported");
        } else {
            EXPECT_EQ(replaced,
                      QStringLiteral("failed: ") + permina::texts::cannotCreateFile(link));
            EXPECT_TRUE(QFileInfo(link).isSymLink());
        }
    }
}

// What an export does at a name, by what is there: a free name takes a new file; an existing
// file only when it may be replaced; a link (even the user's own) never leads the export on.
TEST(exportRules, decideWhatAnExportMayDoWithWhatIsAtTheName) {
    struct Case {
        const char* what;
        const char* there; // "", "file" or "link"
        bool replaceFile;
        bool replaceLink;
        bool writes;
    };
    const Case cases[] = {
        {"a free name", "", false, false, true},
        {"a file, not to be replaced", "file", false, false, false},
        {"a file, to be replaced", "file", true, false, true},
        {"a link, not to be replaced", "link", true, false, false},
        {"a link, to be replaced", "link", true, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        const QString target = folder.write("target.txt", "behind the link\r\n");
        const QString path = folder.path(QStringLiteral("song.lrc"));
        if (std::string_view(test.there) == "file") {
            folder.write("song.lrc", "hand-made\r\n");
        } else if (std::string_view(test.there) == "link") {
            run("symlink", ::symlink("target.txt", bytesOf(path).constData()));
        }
        const QString failure =
            failureOf([&] { exportTo(path, exportRules(test.replaceFile, test.replaceLink)); });
        EXPECT_EQ(failure.isEmpty(), test.writes) << failure.toStdString();
        EXPECT_EQ(readBytes(target), "behind the link\r\n");
        if (test.writes) {
            EXPECT_EQ(readBytes(path), "exported");
            EXPECT_FALSE(QFileInfo(path).isSymLink());
        }
    }
}

// --- The record of a save in place ------------------------------------------------------------

// A second program loading the file while a save in place is under way never takes the saver's
// live record for a crash record: the file ends as the save made it, the saver says it saved,
// and the load reads the old content or the new, or is told the save is under way.
TEST(recoverInterruptedSave, aLoadDuringASaveInPlaceNeitherTearsNorUndoesIt) {
    TempFolder folder;
    const std::string old = std::string(4 << 20, 'o') + "\r\n";
    const std::string fresh = std::string(5 << 20, 'n') + "\r\n";
    const QString path = folder.write("song.txt", old);
    run("link", ::link(bytesOf(path).constData(),
                       bytesOf(folder.path(QStringLiteral("second.txt"))).constData()));
    std::mt19937 random(20270102);
    int refused = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        folder.write("song.txt", old); // the same file, both names
        const pid_t saver = ::fork();
        if (saver == 0) {
            try {
                writeWholeFile(path, fresh);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        // The load starts somewhere in the save's first milliseconds.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 15'000)(random)));
        std::string read;
        const QString failure = failureOf([&] {
            recoverInterruptedSave(path);
            read = std::string(readWholeFile(path).view());
            if (saveUnderWay(path)) {
                throw Failure(permina::texts::saveUnderWay(path));
            }
        });
        int status = 0;
        ::waitpid(saver, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the saver failed";
        ASSERT_TRUE(readBytes(path) == fresh) << "the save was undone or torn";
        if (failure.isEmpty()) {
            ASSERT_TRUE(read == old || read == fresh)
                << "a torn read of " << read.size() << " bytes, "
                << std::count(read.begin(), read.end(), 'n') << " new";
        } else {
            ++refused;
            EXPECT_TRUE(failure == permina::texts::saveUnderWay(path) ||
                        failure == permina::texts::changedWhileReading(path))
                << failure.toStdString();
        }
    }
    RecordProperty("refused", refused);
}

// After a killed save, the record is put back without a word only over the file as the save
// left it; a file written since (in place, by another editor) is the user's word, with both
// shown, and the record lasts until it is given.
TEST(recoverInterruptedSave, asksBeforeARecordRollsBackLaterEdits) {
    const std::string old = std::string(1 << 20, 'o') + "\r\n";
    const std::string fresh = std::string(2 << 20, 'n') + "\r\n";
    struct Case {
        const char* what;
        bool editedSince;
        std::optional<bool> answer;
        bool asked;
        bool recovered;
        bool recordLeft;
    };
    const Case cases[] = {
        {"as the save left it", false, std::nullopt, false, true, false},
        {"edited since, no answer", true, std::nullopt, true, false, true},
        {"edited since, put back", true, true, true, true, false},
        {"edited since, kept", true, false, true, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        const QString path = folder.write("song.txt", old);
        run("link", ::link(bytesOf(path).constData(),
                           bytesOf(folder.path(QStringLiteral("second.txt"))).constData()));
        killHalfWayThroughASaveInPlace(path, fresh);
        const std::string edited = "fixed by hand\r\n";
        if (test.editedSince) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
            file.write(edited.data(), static_cast<qint64>(edited.size()));
        }
        std::optional<StaleRecord> shown;
        const bool recovered = recoverInterruptedSave(path, [&](const StaleRecord& record) {
            shown = record;
            return test.answer;
        });
        EXPECT_EQ(recovered, test.recovered);
        EXPECT_EQ(shown.has_value(), test.asked);
        if (shown) {
            EXPECT_EQ(shown->keptSize, old.size());
            EXPECT_EQ(shown->nowSize, edited.size());
        }
        const std::string now = readBytes(path);
        EXPECT_TRUE(now == (test.recovered ? old : edited)) << now.size();
        // A record left behind is offered again at the next load.
        bool askedAgain = false;
        recoverInterruptedSave(path, [&](const StaleRecord&) {
            askedAgain = true;
            return std::nullopt;
        });
        EXPECT_EQ(askedAgain, test.recordLeft);
    }
}

// A file system without birth times gives a new file the inode of one deleted: the record of a
// killed save of the first is never applied to the second.
TEST(recoverInterruptedSave, aRecordIsNeverAppliedToAnotherFileWithItsInodeNumber) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root to mount a file system without birth times";
    }
    TempFolder place;
    const QString image = place.path(QStringLiteral("ext4.img"));
    const QString mountPoint = place.path(QStringLiteral("mnt"));
    run("mkdir", ::mkdir(bytesOf(mountPoint).constData(), 0755));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(32 << 20));
    }
    if (QProcess::execute(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-I"),
                                                        QStringLiteral("128"), image}) != 0 ||
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint}) != 0) {
        GTEST_SKIP() << "cannot make and mount an ext4 file system here";
    }
    struct Unmount {
        QByteArray at; // made beforehand: a destructor that allocates could throw
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{bytesOf(mountPoint)};

    const QString first = mountPoint + QStringLiteral("/first.txt");
    const std::string old = std::string(1 << 20, 'o') + "\r\n";
    {
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old.data(), static_cast<qint64>(old.size()));
    }
    const QString second = mountPoint + QStringLiteral("/second-name.txt");
    run("link", ::link(bytesOf(first).constData(), bytesOf(second).constData()));
    ASSERT_TRUE(statxRecordName(first).ends_with("-0")) << "the file system keeps birth times";
    struct stat firstStatus {};
    run("stat", ::stat(bytesOf(first).constData(), &firstStatus));
    const ino_t inode = firstStatus.st_ino;
    killHalfWayThroughASaveInPlace(first, std::string(2 << 20, 'n'));
    ASSERT_TRUE(QFile::remove(first));
    ASSERT_TRUE(QFile::remove(second));

    const QString other = mountPoint + QStringLiteral("/other.txt");
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("another song\r\n");
    }
    struct stat status {};
    run("stat", ::stat(bytesOf(other).constData(), &status));
    if (status.st_ino != inode) {
        GTEST_SKIP() << "the new file did not get the old inode number";
    }
    EXPECT_FALSE(recoverInterruptedSave(other, [](const StaleRecord&) { return true; }));
    EXPECT_TRUE(readBytes(other) == "another song\r\n") << "the other file took the record";
}

// What another user plants at the record's names (known from the file's stamp) never hangs a
// load, is never taken for a record, and never stops a save in place: pipes are not waited on,
// and with folders at the names the record goes where only its user may write.
TEST(recoverInterruptedSave, whatAnotherUserPlantsAtTheRecordsNamesNeitherHangsNorStopsASave) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    for (const char* planted : {"fifo", "folder"}) {
        for (const uid_t victim : {uid_t{0}, kVictim}) {
            SCOPED_TRACE(std::string(planted) + " for user " + std::to_string(victim));
            TempFolder shared;
            TempFolder temporary;
            run("chmod", ::chmod(bytesOf(shared.path({})).constData(), 01777));
            run("chmod", ::chmod(bytesOf(temporary.path({})).constData(), 01777));
            const QString path = shared.write("song.txt", "old\r\n");
            const QString second = shared.path(QStringLiteral("second.txt"));
            run("link", ::link(bytesOf(path).constData(), bytesOf(second).constData()));
            run("chown", ::chown(bytesOf(path).constData(), victim, victim));
            const std::string record = statxRecordName(path);
            const QString names[] = {
                shared.path(QString::fromStdString("." + record)),
                temporary.path(
                    QString::fromStdString("permina-" + std::to_string(victim) + "-" + record)),
            };
            EXPECT_EQ(asUser(
                          kOther,
                          [&] {
                              for (const QString& name : names) {
                                  run("plant", std::string_view(planted) == "fifo"
                                                   ? ::mkfifo(bytesOf(name).constData(), 0666)
                                                   : ::mkdir(bytesOf(name).constData(), 0777));
                              }
                          },
                          temporary.path({})),
                      QString());

            EXPECT_EQ(
                asUser(
                    victim,
                    [&] {
                        if (recoverInterruptedSave(path, [](const StaleRecord&) { return true; })) {
                            throw std::runtime_error("took a planted name for a record");
                        }
                    },
                    temporary.path({}), std::chrono::seconds(20)),
                QString());
            EXPECT_EQ(asUser(
                          victim, [&] { writeWholeFile(path, "new\r\n"); }, temporary.path({}),
                          std::chrono::seconds(20)),
                      QString());
            EXPECT_EQ(readBytes(path), "new\r\n");
            EXPECT_EQ(readBytes(second), "new\r\n");
        }
    }
}

// The temporary files a killed save can leave anywhere (under the short name a long file name
// gets, in the temporary folder for a folder the user may not write) go with the next load.
TEST(recoverInterruptedSave, removesWhatKilledSavesLeftUnderEveryNameASaveUses) {
    TempFolder folder;
    TempFolder temporary;
    const QString path = folder.write("song.txt", "old\r\n");
    folder.write(".permina-12345678.tmp", "a copy under the short name");
    const std::string user = "permina-" + std::to_string(::geteuid()) + "-";
    temporary.write(QString::fromStdString(user + "tmp-87654321.tmp"), "a copy");
    temporary.write(QString::fromStdString("permina-1-tmp-11111111.tmp"), "another user's name");
    EXPECT_EQ(
        asUser(
            static_cast<uid_t>(-1), [&] { recoverInterruptedSave(path); }, temporary.path({})),
        QString());
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral(".permina-12345678.tmp"))));
    EXPECT_FALSE(QFile::exists(temporary.path(QString::fromStdString(user + "tmp-87654321.tmp"))));
    EXPECT_TRUE(QFile::exists(temporary.path(QStringLiteral("permina-1-tmp-11111111.tmp"))));
    EXPECT_EQ(readBytes(path), "old\r\n");
}

// A save in place holds the file while it writes, and waits only a little for a read that holds
// it: whoever keeps it held (anyone who may read it can) gets no hang, and the file stays whole.
TEST(saveFile, aFileHeldByAnotherReaderIsNotWrittenInPlaceAndNothingHangs) {
    TempFolder folder;
    const QString path = folder.write("song.txt", "old\r\n");
    run("link", ::link(bytesOf(path).constData(),
                       bytesOf(folder.path(QStringLiteral("second.txt"))).constData()));
    const int reader = ::open(bytesOf(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    EXPECT_EQ(failureOf([&] { writeWholeFile(path, "new\r\n"); }),
              permina::texts::heldElsewhere(path));
    EXPECT_EQ(readBytes(path), "old\r\n");
    ::close(reader);
    writeWholeFile(path, "new\r\n");
    EXPECT_EQ(readBytes(path), "new\r\n");
}
