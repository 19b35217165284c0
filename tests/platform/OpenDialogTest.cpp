#include "platform/OpenDialog.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using permina::platform::OpenDialog;
using permina::testing::TempFolder;

namespace {

const QString kFilter = QStringLiteral("テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*");

TEST(OpenDialogFilter, becomesQtNameFilters) {
    EXPECT_EQ(OpenDialog::nameFilters(kFilter),
              QStringList({QStringLiteral("テキストファイル(*.txt)"),
                           QStringLiteral("全てのファイル(*.*)")}));
    // A description without its patterns gets them appended, as Qt reads them from there.
    EXPECT_EQ(OpenDialog::nameFilters(QStringLiteral("Lyrics|*.txt;*.lrc")),
              QStringList({QStringLiteral("Lyrics (*.txt *.lrc)")}));
    EXPECT_EQ(OpenDialog::nameFilters({}), QStringList());
}

// Drives the real, non-native Qt dialog as a user would: the test acts on it once it is shown.
class RealOpenDialog : public testing::Test {
protected:
    void SetUp() override {
        OpenDialog::setRunner({});
        dialog.Filter = kFilter;
    }

    // Runs `act` on the file dialog as soon as it is the active modal window.
    static void whenShown(std::function<void(QFileDialog&)> act) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
            auto* shownDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (shownDialog == nullptr || !shownDialog->isVisible()) {
                return;
            }
            poll->stop();
            poll->deleteLater();
            // Should the action fail to close it, the test must still end.
            QTimer::singleShot(10000, shownDialog, &QDialog::reject);
            act(*shownDialog);
        });
        poll->start();
    }

    static void typeAndAccept(QFileDialog& shown, const QString& name) {
        auto* edit = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Typing happens in the active dialog, into the focused name field.
        QApplication::setActiveWindow(&shown);
        edit->setFocus();
        edit->selectAll();
        // Typed through the input method, as Japanese text is; Enter then confirms.
        QInputMethodEvent typing;
        typing.setCommitString(name);
        QApplication::sendEvent(edit, &typing);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // The patterns the dialog's file list actually filters with.
    static QStringList appliedPatterns(QFileDialog& shown) {
        auto* model = shown.findChild<QFileSystemModel*>();
        return model != nullptr ? model->nameFilters() : QStringList{QStringLiteral("no model")};
    }

    TempFolder folder;
    OpenDialog dialog;
};

TEST_F(RealOpenDialog, takesATypedNameThatNamesNoFileAndRemembersIt) {
    dialog.FileName = folder.write("first.txt", "");
    const QString typed = folder.path(QStringLiteral("まだない.txt"));
    QStringList patterns;
    QString startFolder;
    whenShown([&](QFileDialog& shown) {
        patterns = appliedPatterns(shown);
        startFolder = shown.directory().absolutePath();
        typeAndAccept(shown, typed);
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName, typed);
    EXPECT_EQ(dialog.FilterIndex, 1);
    EXPECT_EQ(patterns, QStringList({QStringLiteral("*.txt")}));
    EXPECT_EQ(startFolder, QFileInfo(folder.path({})).absoluteFilePath());
}

TEST_F(RealOpenDialog, remembersTheChosenFilterForTheNextUse) {
    dialog.FileName = folder.path(QStringLiteral("a.txt"));
    whenShown([&](QFileDialog& shown) {
        auto* types = shown.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        types->setCurrentIndex(1);
        emit types->activated(1);
        typeAndAccept(shown, QStringLiteral("song.lrc"));
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName, folder.path(QStringLiteral("song.lrc")));
    EXPECT_EQ(dialog.FilterIndex, 2);

    QStringList patterns;
    QString preselected;
    whenShown([&](QFileDialog& shown) {
        patterns = appliedPatterns(shown);
        preselected = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        shown.reject();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(patterns, QStringList({QStringLiteral("*.*")}));
    EXPECT_EQ(preselected, QStringLiteral("song.lrc"));
    EXPECT_EQ(dialog.FileName, folder.path(QStringLiteral("song.lrc")));
    EXPECT_EQ(dialog.FilterIndex, 2);
}

TEST_F(RealOpenDialog, cancelChangesNothing) {
    dialog.FileName = folder.path(QStringLiteral("kept.txt"));
    dialog.FilterIndex = 2;
    whenShown([](QFileDialog& shown) {
        auto* edit = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QTest::keyClicks(edit, QStringLiteral("other.txt"));
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName, folder.path(QStringLiteral("kept.txt")));
    EXPECT_EQ(dialog.FilterIndex, 2);
}

} // namespace
