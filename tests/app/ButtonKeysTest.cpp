#include "FormFixture.h"
#include "Messages.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using permina::testing::FormFixture;

namespace {

using Rows = std::vector<std::string>;

// Ctrl+S and Ctrl+O stand for セーブ and ロード: a key press does what a click does while the
// button is enabled, and nothing at all while it is not.
class ButtonKeys : public FormFixture {
protected:
    void press(QWidget* focus, Qt::Key key) {
        focus->setFocus();
        QTest::keyClick(focus, key, Qt::ControlModifier);
    }
    // Where the focus may be when the key is pressed: the list, a button, a disabled button's
    // neighbour.
    std::vector<QWidget*> focusPlaces() const { return {form->lylic, form->start, form->quit}; }
};

TEST_F(ButtonKeys, ctrlOOpensTheDialogOnlyWhileLoadIsEnabled) {
    const QString path = folder.write("歌詞.txt", "[]one\n[]two\n");
    for (QWidget* focus : focusPlaces()) {
        SCOPED_TRACE(focus->objectName().toStdString());
        form->clear->click();
        ASSERT_EQ(flags(), kNoFile);
        dialogRequests.clear();

        answerDialog(path);
        press(focus, Qt::Key_O);
        EXPECT_EQ(dialogRequests.size(), 1U);
        EXPECT_EQ(rows(), (Rows{"[]one", "[]two"}));
        EXPECT_EQ(status(), path + texts::kLoadedSuffix);
        ASSERT_EQ(flags(), kFileCurrent);

        // ロード is disabled now: no dialog, and the file stays as it is.
        form->Status("前の表示");
        press(focus, Qt::Key_O);
        EXPECT_EQ(dialogRequests.size(), 1U);
        EXPECT_EQ(status(), "前の表示");
        EXPECT_EQ(LyricFileName, path);
    }
}

TEST_F(ButtonKeys, ctrlSSavesOnlyWhileSaveIsEnabled) {
    const QString path = folder.write("歌詞.txt", "[]one\n[]two\n");

    // No file: nothing is written, nothing said.
    form->Status("前の表示");
    press(form->lylic, Qt::Key_S);
    EXPECT_EQ(status(), "前の表示");
    EXPECT_EQ(folder.read("歌詞.txt"), "[]one\n[]two\n");

    answerDialog(path);
    click(form->load);
    click(form->start);
    for (QWidget* focus : focusPlaces()) {
        SCOPED_TRACE(focus->objectName().toStdString());
        ticks.advance(1000);
        click(form->lap);
        ASSERT_TRUE(form->isWindowModified());
        press(focus, Qt::Key_S);
        EXPECT_EQ(status(), path + texts::kSavedSuffix);
        EXPECT_FALSE(form->isWindowModified());
    }
    EXPECT_EQ(folder.read("歌詞.txt"), "[00:01:00]one\r\n[00:02:00]two\r\n[00:03:00]\r\n");

    // A failed load leaves a path but no current file: セーブ is disabled, and so is the key.
    form->clear->click();
    answerDialog(folder.path("missing.txt"));
    click(form->load);
    ASSERT_EQ(LyricFileName, folder.path("missing.txt"));
    ASSERT_FALSE(form->save->isEnabled());
    failures.texts.clear();
    form->Status("前の表示");
    press(form->lylic, Qt::Key_S);
    EXPECT_EQ(status(), "前の表示");
    EXPECT_FALSE(QFileInfo::exists(folder.path("missing.txt")));
    EXPECT_TRUE(failures.texts.isEmpty());
}

// Menus name each entry's key in Qt's Japanese texts; the one name those misspell is put right.
TEST_F(ButtonKeys, keyNamesInJapaneseAreSpelledAsOnTheKeys) {
    const auto shown = [](const QKeySequence& key) {
        return key.toString(QKeySequence::NativeText);
    };
    ASSERT_EQ(shown(QKeySequence(Qt::Key_Back)), "戻る") << "Qt's Japanese texts are in use";
    EXPECT_EQ(shown(QKeySequence(Qt::Key_Backspace)), "Backspace");
    EXPECT_TRUE(shown(QKeySequence(Qt::CTRL | Qt::Key_Backspace)).endsWith("+Backspace"));
}

} // namespace
