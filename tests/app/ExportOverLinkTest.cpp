// An export chosen in the window's dialog onto a symbolic link: the question names the link and
// where it leads, and only the link itself is ever replaced.
#include "FormFixture.h"
#include "Messages.h"

#include <QFileInfo>
#include <QSettings>

#include <unistd.h>

namespace {

using permina::testing::FormFixture;

class ExportOverLink : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        QSettings().remove(QStringLiteral("exportFolder"));
        lyrics = folder.write("song.txt", "[00:01:00]a\r\n");
        answerDialog(lyrics);
        click(form->load);
        target = folder.write("mine.txt", "someone's own file\r\n");
        link = folder.path("song.lrc");
        ASSERT_EQ(::symlink("mine.txt", QFile::encodeName(link).constData()), 0);
    }
    void TearDown() override {
        QSettings().remove(QStringLiteral("exportFolder"));
        FormFixture::TearDown();
    }
    QString lyrics;
    QString target;
    QString link;
};

TEST_F(ExportOverLink, asksNamingTheLinkAndReplacesOnlyTheLinkWithTheUsersWord) {
    answerDialog(link, 1);
    answerQuestion(std::nullopt);
    form->lyricExport().exportClick();
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].text, texts::exportOverLink(link, "mine.txt"));
    EXPECT_EQ(status(), texts::kCancelled);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(folder.read("mine.txt"), "someone's own file\r\n");

    answerDialog(link, 1);
    answerQuestion(kOverwrite);
    form->lyricExport().exportClick();
    EXPECT_EQ(questions.size(), 2U);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(folder.read("song.lrc"), "[re:Permina 1.000]\n[00:01.00]a\n");
    EXPECT_EQ(folder.read("mine.txt"), "someone's own file\r\n");
    EXPECT_EQ(status(), texts::exported(link));
    EXPECT_TRUE(failures.texts.isEmpty()) << failures.texts.join('\n').toStdString();
}

// An ordinary file the dialog already asked about is replaced without a second question.
TEST_F(ExportOverLink, aFileThatIsNoLinkIsReplacedWithoutAQuestionOfItsOwn) {
    const QString plain = folder.write("plain.lrc", "old\r\n");
    answerDialog(plain, 1);
    form->lyricExport().exportClick();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(folder.read("plain.lrc"), "[re:Permina 1.000]\n[00:01.00]a\n");
}

} // namespace
