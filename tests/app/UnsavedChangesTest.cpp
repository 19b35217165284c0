// The user's taps are never thrown away without a question, and a sheet that is not the file
// never replaces it.
#include "FormFixture.h"
#include "Messages.h"
#include "platform/Failure.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWindow>

#include <sys/stat.h>

namespace {

using permina::testing::DiskFullAfter;
using permina::testing::FormFixture;
using Rows = std::vector<std::string>;

class UnsavedChanges : public FormFixture {
protected:
    static constexpr const char* kFile = "[]one\r\n[]two\r\n";

    void SetUp() override {
        FormFixture::SetUp();
        path = folder.write("song.txt", kFile);
        answerDialog(path);
        click(form->load);
        click(form->start);
    }
    void tap() {
        ticks.advance(1000);
        click(form->lap);
    }
    QString path;

public:
    // Each command that throws the sheet away, and how to tell that it went on.
    struct Command {
        const char* name;
        std::function<void(UnsavedChanges&)> run;
        std::function<bool(UnsavedChanges&)> wentOn;
    };
    static std::vector<Command> commands() {
        return {
            {"quit", [](UnsavedChanges& t) { t.click(t.form->quit); },
             [](UnsavedChanges& t) { return !t.form->isVisible(); }},
            {"closeBox", [](UnsavedChanges& t) { t.form->windowHandle()->close(); },
             [](UnsavedChanges& t) { return !t.form->isVisible(); }},
            {"load",
             [](UnsavedChanges& t) {
                 t.answerDialog(t.folder.write("other.txt", "x\r\n"));
                 t.form->loadClick(t.form->load);
             },
             [](UnsavedChanges& t) { return t.rows() == Rows{"x"}; }},
            {"reload", [](UnsavedChanges& t) { t.click(t.form->reload); },
             [](UnsavedChanges& t) { return t.status() == t.path + texts::kReloadedSuffix; }},
            {"clear", [](UnsavedChanges& t) { t.click(t.form->clear); },
             [](UnsavedChanges&) { return LyricFileName.isEmpty(); }},
            {"drop",
             [](UnsavedChanges& t) {
                 t.form->WMDropFiles({t.folder.write("other.txt", "x\r\n")}, {200, 120});
             },
             [](UnsavedChanges& t) { return t.rows() == Rows{"x"}; }},
        };
    }
};

class EveryCommand : public UnsavedChanges,
                     public testing::WithParamInterface<UnsavedChanges::Command> {};

TEST_P(EveryCommand, withNothingUnsavedEveryCommandGoesOnWithoutAQuestion) {
    const Command& command = GetParam();
    {
        command.run(*this);
        EXPECT_TRUE(command.wentOn(*this));
        EXPECT_TRUE(questions.empty());
    }
}

TEST_P(EveryCommand, cancelStopsEveryCommandAndKeepsTheTags) {
    const Command& command = GetParam();
    {
        tap();
        answerQuestion(std::nullopt);
        command.run(*this);
        ASSERT_EQ(questions.size(), 1U);
        EXPECT_EQ(questions[0].kind, permina::platform::Question::Kind::saveChanges);
        EXPECT_EQ(questions[0].text, texts::unsavedChanges(path));
        EXPECT_FALSE(command.wentOn(*this));
        EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[]two"}));
        EXPECT_EQ(LyricFileName, path);
        EXPECT_EQ(folder.read("song.txt"), kFile);
        EXPECT_EQ(form->windowHandle()->title(), "ペルミナ*");
    }
}

TEST_P(EveryCommand, saveWritesTheTagsAndThenEveryCommandGoesOn) {
    const Command& command = GetParam();
    {
        tap();
        answerQuestion(kSave);
        command.run(*this);
        EXPECT_EQ(questions.size(), 1U);
        EXPECT_EQ(folder.read("song.txt"), "[00:01:00]one\r\n[]two\r\n");
        EXPECT_TRUE(command.wentOn(*this));
    }
}

TEST_P(EveryCommand, discardThrowsTheTagsAwayAndEveryCommandGoesOn) {
    const Command& command = GetParam();
    {
        tap();
        answerQuestion(kDiscard);
        command.run(*this);
        EXPECT_EQ(questions.size(), 1U);
        EXPECT_EQ(folder.read("song.txt"), kFile);
        EXPECT_TRUE(command.wentOn(*this));
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand, testing::ValuesIn(UnsavedChanges::commands()),
                         [](const testing::TestParamInfo<UnsavedChanges::Command>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(UnsavedChanges, aSaveOverAFileAnotherProgramWroteAsksFirst) {
    tap();
    folder.write("song.txt", "[]written elsewhere\r\n");
    answerQuestion(std::nullopt);
    click(form->save);
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].kind, permina::platform::Question::Kind::overwrite);
    EXPECT_EQ(questions[0].text, texts::changedOnDisk(path));
    EXPECT_EQ(folder.read("song.txt"), "[]written elsewhere\r\n") << "cancelled";
    EXPECT_EQ(status(), texts::kCancelled);

    answerQuestion(kOverwrite);
    click(form->save);
    EXPECT_EQ(folder.read("song.txt"), "[00:01:00]one\r\n[]two\r\n");
    EXPECT_EQ(status(), path + texts::kSavedSuffix);

    // What this save wrote is now the file as known: the next save asks nothing.
    tap();
    click(form->save);
    EXPECT_EQ(questions.size(), 2U);
    EXPECT_EQ(folder.read("song.txt"), "[00:01:00]one\r\n[00:02:00]two\r\n");
}

TEST_F(UnsavedChanges, aFileReplacedByRenameCountsAsChangedAndADeletedOneIsWrittenAnew) {
    tap();
    const QString other = folder.write("other.txt", kFile); // the same bytes, another file
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    answerQuestion(kOverwrite);
    click(form->save);
    EXPECT_EQ(questions.size(), 1U);

    ASSERT_TRUE(QFile::remove(path));
    tap();
    click(form->save);
    EXPECT_EQ(questions.size(), 1U) << "no question for a file that is gone";
    EXPECT_EQ(folder.read("song.txt"), "[00:01:00]one\r\n[00:02:00]two\r\n");
}

TEST_F(UnsavedChanges, aFailedSaveStopsTheCommand) {
    tap();
    answerQuestion(kSave);
    {
        DiskFullAfter full(4);
        click(form->quit);
    }
    EXPECT_TRUE(form->isVisible()) << "the program still runs with the tags";
    EXPECT_EQ(failures.texts, QStringList{permina::texts::streamWriteError() + '.'});
    EXPECT_EQ(folder.read("song.txt"), kFile);
    EXPECT_EQ(rows(), (Rows{"[00:01:00]one", "[]two"}));
}

// The owner puts a link to another file (root's, say, when the program runs as root) in place of
// the lyric file: the question says so and names where it leads, and nothing is ever written
// there: the user's word replaces the link itself with a new file.
TEST_F(UnsavedChanges, aLinkPutInPlaceOfTheFileIsNamedInTheQuestionAndNeverWrittenThrough) {
    tap();
    const QString other = folder.write("secret.txt", "not the lyrics\r\n");
    ::chmod(QFile::encodeName(other).constData(), 0600);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(other, path));
    answerQuestion(std::nullopt);
    click(form->save);
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].text, texts::replacedOnDisk(path, other));
    EXPECT_EQ(folder.read("secret.txt"), "not the lyrics\r\n");
    EXPECT_EQ(status(), texts::kCancelled);

    answerQuestion(kOverwrite); // the user's explicit word
    click(form->save);
    EXPECT_EQ(folder.read("secret.txt"), "not the lyrics\r\n");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(folder.read("song.txt"), "[00:01:00]one\r\n[]two\r\n");
}

// Turns the kernel's protection of links in shared sticky folders on while it lives, where root
// may, and back to what it was.
class ProtectedLinks {
public:
    ProtectedLinks() {
        QFile setting(kSetting);
        if (setting.open(QIODevice::ReadOnly)) {
            was_ = setting.readAll().trimmed();
        }
        write("1");
    }
    ~ProtectedLinks() {
        if (!was_.isEmpty()) {
            write(was_);
        }
    }
    ProtectedLinks(const ProtectedLinks&) = delete;
    ProtectedLinks& operator=(const ProtectedLinks&) = delete;

private:
    static void write(const QByteArray& value) {
        QFile setting(kSetting);
        if (setting.open(QIODevice::WriteOnly)) {
            setting.write(value + '\n');
        }
    }
    static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
    QByteArray was_;
};

// A link the system refuses to follow (a link of another user's in a shared sticky folder, with
// protected links on) tells nothing of what is behind it: that is an error, never "deleted".
TEST_F(UnsavedChanges, aLinkTheSystemWillNotFollowIsAnErrorAndNothingIsWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making another user's link needs root";
    }
    const QString shared = folder.path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString target = folder.write("target.txt", "root's\r\n");
    const QString link = shared + QStringLiteral("/song.txt");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
    // Debian's default; some machines turn it off.
    const ProtectedLinks protectedLinks;
    struct stat status {};
    if (::stat(QFile::encodeName(link).constData(), &status) == 0) {
        GTEST_SKIP() << "links in sticky folders are followed here (fs.protected_symlinks=0)";
    }
    ASSERT_EQ(errno, EACCES);
    // Loaded while it was still a plain file of that name.
    ASSERT_TRUE(QFile::rename(link, link + QStringLiteral(".link")));
    const QString plain = shared + QStringLiteral("/song.txt");
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kFile);
    file.close();
    answerDialog(plain);
    click(form->stop);
    click(form->clear);
    click(form->load);
    ASSERT_EQ(LyricFileName, plain);
    ASSERT_TRUE(QFile::remove(plain));
    ASSERT_TRUE(QFile::rename(link + QStringLiteral(".link"), plain));
    click(form->start);
    tap();
    click(form->save);
    EXPECT_EQ(failures.texts.back(), permina::texts::cannotCreateFile(plain) + '.');
    EXPECT_EQ(folder.read("target.txt"), "root's\r\n");
}

TEST_F(UnsavedChanges, aFailedReloadNeverTurnsTheNextSaveIntoAnEmptyFile) {
    // The file cannot be read any more: a folder takes its name, with the file kept inside.
    const QString kept = folder.path("kept.txt");
    ASSERT_TRUE(QFile::rename(path, kept));
    ASSERT_TRUE(QDir().mkpath(path));
    click(form->reload);
    ASSERT_EQ(failures.texts.size(), 1);
    ASSERT_TRUE(rows().empty());
    ASSERT_TRUE(QDir().rmdir(path));
    ASSERT_TRUE(QFile::rename(kept, path));

    click(form->save);
    EXPECT_EQ(folder.read("song.txt"), kFile) << "the file is left as it is";
    EXPECT_EQ(failures.texts.back(), texts::notSavedAfterFailedRead(path) + '.');
    EXPECT_NE(status(), path + texts::kSavedSuffix);

    // A reload that succeeds makes saving possible again.
    click(form->reload);
    tap();
    click(form->save);
    EXPECT_EQ(folder.read("song.txt"), "[00:01:00]one\r\n[]two\r\n");
}

TEST_F(UnsavedChanges, aFileDeletedElsewhereAfterAGoodReadIsWrittenAnew) {
    tap();
    ASSERT_TRUE(QFile::remove(path));
    click(form->save);
    EXPECT_EQ(folder.read("song.txt"), "[00:01:00]one\r\n[]two\r\n");
    EXPECT_EQ(status(), path + texts::kSavedSuffix);
}

TEST_F(UnsavedChanges, aFailedDropOntoACurrentFileNeverSavesOverTheDroppedPath) {
    // A pipe has a name like a file but no text to read, even for root.
    const QString pipe = folder.path("pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    permina::platform::guarded([&] { form->WMDropFiles({pipe}, {200, 120}); });
    ASSERT_EQ(failures.texts.size(), 1);
    ASSERT_EQ(LyricFileName, pipe);
    ASSERT_TRUE(form->save->isEnabled());
    click(form->save);
    EXPECT_EQ(failures.texts.back(), texts::notSavedAfterFailedRead(pipe) + '.');
    EXPECT_TRUE(QFileInfo(pipe).isSymLink() || !QFileInfo(pipe).isFile()) << "still the pipe";
}

} // namespace
