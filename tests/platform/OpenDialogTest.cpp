/*
 * Checks the open dialog in two ways: its filter string is turned into Qt name filters without
 * showing a window, and the real QFileDialog is operated while it is open. Execute blocks in the
 * dialog's modal loop, so a test first registers an action with whenShown, whose timer fires
 * inside that loop and works on the child widgets, then calls Execute. The action copies what it
 * sees into locals of the test, which are compared after Execute returns. FileName and FilterIndex
 * carry the state from one Execute to the next, and FilterIndex counts from 1.
 */
#include "platform/OpenDialog.h"
#include "platform/Application.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using permina::platform::OpenDialog;
namespace application = permina::platform::application;
using permina::testing::TempFolder;

namespace {

// Descriptions and patterns alternate, separated by bars, so these four parts make two filters:
// FilterIndex 1 is the text files and 2 is every file.
const QString kFilter = QStringLiteral("テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*");

TEST(OpenDialogFilter, becomesQtNameFilters) {
    // A description that already shows its patterns in parentheses is kept as it is; its pattern
    // part is not appended a second time.
    EXPECT_EQ(OpenDialog::nameFilters(kFilter),
              QStringList({QStringLiteral("テキストファイル(*.txt)"),
                           QStringLiteral("全てのファイル(*.*)")}));
    // A description without its patterns gets them appended, as Qt reads them from there.
    EXPECT_EQ(OpenDialog::nameFilters(QStringLiteral("Lyrics|*.txt;*.lrc")),
              QStringList({QStringLiteral("Lyrics (*.txt *.lrc)")}));
    // An empty filter string gives an empty list, not a list holding one empty name.
    EXPECT_EQ(OpenDialog::nameFilters({}), QStringList());
}

// Drives the real, non-native Qt dialog as a user would: the test acts on it once it is shown.
class RealOpenDialog : public testing::Test {
protected:
    void SetUp() override {
        // With an empty runner Execute opens the QFileDialog that whenShown waits for.
        OpenDialog::setRunner({});
        dialog.Filter = kFilter;
        // Qt's dialog keeps its view mode and column widths in the user's settings; each test
        // starts from Qt's defaults and leaves the user's settings alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path({}));
    }

    // Runs `act` on the file dialog as soon as it is the active modal window.
    static void whenShown(std::function<void(QFileDialog&)> act) {
        // The timer has no parent and outlives this call, because the dialog does not exist until
        // Execute runs later; it deletes itself once it has found the dialog.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, act = std::move(act)] {
            // The cast gives null both when no modal window is active and when it is some other
            // kind of window; either way the next tick, 10 ms later, looks again.
            auto* shownDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (shownDialog == nullptr || !shownDialog->isVisible()) {
                return;
            }
            // Stopped before the action runs: an action that waits, as listedNames does, processes
            // events, and a live timer would then start the same action again inside itself.
            // Deletion is deferred because the timer is still emitting its signal.
            poll->stop();
            poll->deleteLater();
            // Should the action fail to close it, the test must still end.
            QTimer::singleShot(10000, shownDialog, &QDialog::reject);
            act(*shownDialog);
        });
        poll->start();
    }

    // A failed assertion here leaves just this helper, with the dialog still open; the time limit
    // set in whenShown then rejects it and Execute returns false.
    static void typeAndAccept(QFileDialog& shown, const QString& name) {
        auto* edit = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Typing happens in the active dialog, into the focused name field.
        QApplication::setActiveWindow(&shown);
        edit->setFocus();
        // The committed text replaces the selection; without this it would be added to the file
        // name the dialog has already filled in.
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
        // The placeholder matches no expected pattern list, so a dialog without this model fails
        // the comparison instead of crashing on a null pointer.
        return model != nullptr ? model->nameFilters() : QStringList{QStringLiteral("no model")};
    }

    TempFolder settings;
    TempFolder folder;
    // One object serves successive Execute calls within a test, which is how remembering is
    // checked; the next test gets a new fixture and starts afresh.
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
    // Accepted although no file of that name exists: the dialog must also take names of files yet
    // to be made.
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
        // Setting the index from code does not emit activated, which Qt reserves for a choice by
        // the user, so the test emits it for the dialog to apply the filter. Combo index 1 is
        // FilterIndex 2.
        emit types->activated(1);
        typeAndAccept(shown, QStringLiteral("song.lrc"));
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    // The bare name typed is resolved against the folder of the earlier FileName, although a.txt
    // itself was never created.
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
    EXPECT_EQ(patterns, QStringList({QStringLiteral("*")})); // every file, with a dot or not
    EXPECT_EQ(preselected, QStringLiteral("song.lrc"));
    EXPECT_EQ(dialog.FileName, folder.path(QStringLiteral("song.lrc")));
    EXPECT_EQ(dialog.FilterIndex, 2);
}

TEST_F(RealOpenDialog, cancelChangesNothing) {
    dialog.FileName = folder.path(QStringLiteral("kept.txt"));
    // Differs from the first filter, so a cancel that reset the index would be noticed.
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

// The names the dialog lists in its folder, once it has read it.
QStringList listedNames(QFileDialog& shown, qsizetype atLeast) {
    auto* list = shown.findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    // The model reads the folder in the background, so the wait keeps processing events and
    // rebuilds the list from scratch on each try until enough rows are there or the wait times
    // out.
    const bool listed = QTest::qWaitFor([&] {
        names.clear();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            names << list->model()->index(row, 0, root).data().toString();
        }
        return names.size() >= atLeast;
    });
    EXPECT_TRUE(listed) << names.join('|').toStdString();
    // Sorting is by character code, capitals first, so the result reads README, notes.lrc,
    // song.txt whatever order the view uses.
    names.sort();
    return names;
}

TEST_F(RealOpenDialog, allFilesListsNamesWithoutADotAndShowsTheFiltersAsGiven) {
    for (const char* name : {"song.txt", "README", "notes.lrc"}) {
        folder.write(QString::fromLatin1(name), "");
    }
    dialog.FileName = folder.path(QStringLiteral("song.txt"));
    const struct {
        int filterIndex;
        QStringList listed;
    } cases[] = {
        {1, {"song.txt"}},
        {2, {"README", "notes.lrc", "song.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filterIndex);
        dialog.FilterIndex = c.filterIndex;
        QStringList listed;
        QStringList shownFilters;
        whenShown([&](QFileDialog& shown) {
            listed = listedNames(shown, c.listed.size());
            auto* types = shown.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < types->count(); ++i) {
                shownFilters << types->itemText(i);
            }
            shown.reject();
        });
        EXPECT_FALSE(dialog.Execute(nullptr));
        EXPECT_EQ(listed, c.listed);
        // The user sees "*.*" as given, even though the second filter is applied as "*" so that
        // README is listed.
        EXPECT_EQ(shownFilters, QStringList({QStringLiteral("テキストファイル(*.txt)"),
                                             QStringLiteral("全てのファイル(*.*)")}));
    }
}

TEST_F(RealOpenDialog, speaksJapanese) {
    ASSERT_TRUE(application::useJapaneseQtTexts());
    EXPECT_TRUE(application::useJapaneseQtTexts()); // a second call changes nothing
    QStringList buttons;
    QString nameLabel;
    whenShown([&](QFileDialog& shown) {
        for (QAbstractButton* button :
             shown.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->buttons()) {
            buttons << button->text();
        }
        nameLabel = shown.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
        shown.reject();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    ASSERT_EQ(buttons.size(), 2);
    // Matches part of the text, since a button's label may also carry a keyboard mnemonic.
    EXPECT_TRUE(buttons.filter(QStringLiteral("開く")).size() == 1)
        << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.filter(QStringLiteral("キャンセル")).size() == 1)
        << buttons.join('|').toStdString();
    EXPECT_TRUE(nameLabel.contains(QStringLiteral("ファイル名"))) << nameLabel.toStdString();
}

TEST_F(RealOpenDialog, detailColumnsAreWideEnoughForTheirTexts) {
    application::useJapaneseQtTexts();
    // The contents and names are chosen to give long texts: a six-digit byte count for the size
    // column and a long suffix for the type column.
    folder.write(QStringLiteral("song.txt"), std::string(123456, 'a'));
    folder.write(QStringLiteral("archive.lyrics-backup-of-last-year"), "");
    QDir(folder.path({})).mkdir(QStringLiteral("一つ目のフォルダー"));
    dialog.FileName = folder.path(QStringLiteral("song.txt"));
    // Under the first filter the archive file would be left out, and the wait for three names
    // below would run out.
    dialog.FilterIndex = 2;
    QStringList cut;
    int checked = 0;
    whenShown([&](QFileDialog& shown) {
        shown.setViewMode(QFileDialog::Detail);
        auto* tree = shown.findChild<QTreeView*>(QStringLiteral("treeView"));
        listedNames(shown, 3);
        // The sizes and types come a moment after the names.
        const QModelIndex root = tree->rootIndex();
        const bool described = QTest::qWaitFor([&] {
            for (int row = 0; row < tree->model()->rowCount(root); ++row) {
                if (tree->model()->index(row, 2, root).data().toString().isEmpty()) {
                    return false;
                }
            }
            return true;
        });
        EXPECT_TRUE(described);
        // Lets column resizing still queued after the last texts arrived happen before the widths
        // are measured.
        QCoreApplication::processEvents();
        const QFontMetrics metrics(tree->font());
        QHeaderView* header = tree->header();
        // Column 0, the name, is skipped; the columns after it are measured with their heading as
        // well as their rows.
        for (int column = 1; column < header->count(); ++column) {
            QStringList texts{tree->model()->headerData(column, Qt::Horizontal).toString()};
            for (int row = 0; row < tree->model()->rowCount(root); ++row) {
                texts << tree->model()->index(row, column, root).data().toString();
            }
            for (const QString& text : texts) {
                ++checked;
                // A text exactly as wide as its section counts as cut, because the cell also needs
                // room for its margins.
                if (metrics.horizontalAdvance(text) >= header->sectionSize(column)) {
                    cut << text;
                }
            }
        }
        shown.reject();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    // Three columns with one heading and three rows each make 12 texts; the count keeps the test
    // from passing when nothing was measured.
    EXPECT_EQ(checked, 3 * 4);
    EXPECT_TRUE(cut.isEmpty()) << cut.join('|').toStdString();
}

} // namespace
