/*
 * Takes one song sheet through load, a tap and a save in the real window, then compares the file's
 * inode, owner, mode and extended attribute with those noted before.
 */
#include "FormFixture.h"
#include "platform/FilePath.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using permina::testing::FormFixture;

namespace {

class SaveFromWindow : public FormFixture {};

// A save from the window writes the user's file, not a new one in its place: every name of it
// sees the tags, and its owner, permissions and attributes stay.
TEST_F(SaveFromWindow, keepsTheFilesNamesOwnerAndAttributes) {
    const QString path = folder.write(QStringLiteral("song.txt"), "[]a\r\n");
    const QByteArray file = permina::platform::nativePath(path).value();
    const QByteArray other =
        permina::platform::nativePath(folder.path(QStringLiteral("b.txt"))).value();
    ASSERT_EQ(::link(file.constData(), other.constData()), 0);
    ASSERT_EQ(::chmod(file.constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    // Giving a file to another owner needs privileges; without them the owner check still runs, on
    // the user's own ids.
    if (root) {
        ASSERT_EQ(::chown(file.constData(), 65534, 65534), 0);
    }
    // Some file systems refuse user attributes; the check at the end is then left out instead of
    // failing.
    const bool attributes = ::setxattr(file.constData(), "user.permina.note", "kept", 4, 0) == 0;
    struct stat before {};
    ASSERT_EQ(::stat(file.constData(), &before), 0);

    answerDialog(path);
    click(form->load);
    click(form->start);
    ticks.advance(61000);
    click(form->lap);
    click(form->save);

    EXPECT_TRUE(failures.texts.isEmpty()) << failures.texts.join(' ').toStdString();
    // Read through the second hard link: a save that renamed a new file into place would leave
    // "[]a" here.
    EXPECT_EQ(folder.read(QStringLiteral("b.txt")), "[01:01:00]a\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(file.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (attributes) {
        char value[8] = {};
        EXPECT_EQ(::getxattr(file.constData(), "user.permina.note", value, sizeof value), 4);
    }
}

} // namespace
