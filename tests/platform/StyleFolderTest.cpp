// The video's styles saved and chosen by name in the program's data folder.
#include "platform/StyleFolder.h"

#include "platform/Failure.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using permina::core::VideoStyle;
using permina::testing::failureOf;
namespace platform = permina::platform;

namespace {

const QString kDefault = QStringLiteral("標準");

// Each test begins with no styles folder (the data folder is the test's own).
class StyleFolder : public ::testing::Test {
protected:
    void SetUp() override { QDir(platform::videoStylesFolder()).removeRecursively(); }
    void TearDown() override { QDir(platform::videoStylesFolder()).removeRecursively(); }
    static QString path(const QString& name) {
        return platform::videoStylesFolder() + QLatin1Char('/') + name + QStringLiteral(".style");
    }
};

TEST_F(StyleFolder, stylesAreSavedAndLoadedByNameTheDefaultOneFirst) {
    EXPECT_EQ(platform::videoStyleNames(), QStringList{kDefault});
    EXPECT_EQ(platform::loadVideoStyle(kDefault).style, VideoStyle{});
    VideoStyle summer;
    summer.afterFill = {255, 64, 0, 255};
    summer.leadInMs = 2000;
    platform::saveVideoStyle(QStringLiteral("夏祭り"), summer);
    platform::saveVideoStyle(QStringLiteral("a"), VideoStyle{});
    VideoStyle plain;
    plain.bold = false;
    platform::saveVideoStyle(kDefault, plain); // the default name may be saved over
    // Files that are no style of a usable name are not listed.
    permina::platform::writeWholeFile(platform::videoStylesFolder() + QStringLiteral("/notes.txt"),
                                      "x");
    permina::platform::writeWholeFile(path(QStringLiteral(".hidden")), "x");
    EXPECT_EQ(platform::videoStyleNames(),
              (QStringList{kDefault, QStringLiteral("a"), QStringLiteral("夏祭り")}));
    EXPECT_EQ(platform::loadVideoStyle(QStringLiteral("夏祭り")).style, summer);
    EXPECT_EQ(platform::loadVideoStyle(kDefault).style, plain);
    // Saved again: replaced.
    summer.leadInMs = 1000;
    platform::saveVideoStyle(QStringLiteral("夏祭り"), summer);
    EXPECT_EQ(platform::loadVideoStyle(QStringLiteral("夏祭り")).style, summer);
}

TEST_F(StyleFolder, aFileEditedByHandTellsItsWrongLines) {
    QDir().mkpath(platform::videoStylesFolder());
    permina::platform::writeWholeFile(path(QStringLiteral("手書き")),
                                      "size=80\nedge=thick\nshadow=0\n");
    const auto read = platform::loadVideoStyle(QStringLiteral("手書き"));
    ASSERT_EQ(read.problems.size(), 1U);
    EXPECT_EQ(read.problems[0].line, 2U);
    EXPECT_EQ(read.style.size, 80);
    EXPECT_EQ(read.style.shadow, 0);
}

// A name no style has, a name that cannot be a file's, a folder where the file should be, and a
// folder that cannot be made are each told, and nothing else is touched.
TEST_F(StyleFolder, namesAndFilesThatCannotBeAreTold) {
    EXPECT_EQ(failureOf([] { platform::loadVideoStyle(QStringLiteral("none")); }),
              permina::texts::cannotOpenFile(path(QStringLiteral("none"))));
    EXPECT_EQ(failureOf([] { platform::saveVideoStyle(QStringLiteral("a/b"), {}); }),
              permina::texts::cannotCreateFile(path(QStringLiteral("a/b"))));
    EXPECT_FALSE(QDir(platform::videoStylesFolder()).exists());
    QDir().mkpath(path(QStringLiteral("folder")));
    EXPECT_EQ(failureOf([] { platform::loadVideoStyle(QStringLiteral("folder")); }),
              permina::texts::cannotOpenFile(path(QStringLiteral("folder"))));
    EXPECT_FALSE(
        failureOf([] { platform::saveVideoStyle(QStringLiteral("folder"), {}); }).isEmpty());
    EXPECT_TRUE(QDir(path(QStringLiteral("folder"))).exists());
    // The styles folder's place taken by a file.
    QDir(platform::videoStylesFolder()).removeRecursively();
    permina::platform::writeWholeFile(platform::videoStylesFolder(), "not a folder");
    EXPECT_EQ(failureOf([] { platform::saveVideoStyle(QStringLiteral("x"), {}); }),
              permina::texts::cannotCreateFile(path(QStringLiteral("x"))));
    QFile::remove(platform::videoStylesFolder());
}

TEST_F(StyleFolder, theChosenStyleIsRemembered) {
    EXPECT_EQ(platform::chosenVideoStyle(), kDefault);
    platform::chooseVideoStyle(QStringLiteral("夏祭り"));
    EXPECT_EQ(platform::chosenVideoStyle(), QStringLiteral("夏祭り"));
    platform::chooseVideoStyle(QStringLiteral("../escape")); // no name of a file: the default
    EXPECT_EQ(platform::chosenVideoStyle(), kDefault);
    platform::chooseVideoStyle(kDefault);
}

// The export's settings: the chosen style in its font; a font the machine lacks is told by name.
TEST_F(StyleFolder, anExportIsLaidOutInTheChosenStylesFont) {
    const platform::VideoExportSettings settings({}, QStringLiteral("song"));
    ASSERT_NE(settings.song().video, nullptr);
    EXPECT_EQ(settings.song().video->fallbackTitle, "song");
    ASSERT_NE(settings.song().video->fonts.rows, nullptr);
    EXPECT_NEAR(settings.song().video->fonts.rows->ascent(64) +
                    settings.song().video->fonts.rows->descent(64),
                64, 1e-9);

    VideoStyle missing;
    missing.font = "No Such Family Anywhere";
    platform::saveVideoStyle(QStringLiteral("missing"), missing);
    platform::chooseVideoStyle(QStringLiteral("missing"));
    const QString told = failureOf([] { platform::VideoExportSettings({}, QStringLiteral("s")); });
    platform::chooseVideoStyle(kDefault);
    EXPECT_TRUE(told.contains(QStringLiteral("No Such Family Anywhere"))) << told.toStdString();
}

} // namespace
