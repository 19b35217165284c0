#include "FormFixture.h"

#include <QWindow>

#include <functional>

using permina::testing::FormFixture;

namespace {

// A command that disables its own button leaves the focus on the form itself, so the next key
// goes to the form: it never clicks the button that happens to come next in tab order.
class FocusAfterCommands : public FormFixture {
protected:
    // A key as the user presses it: to the window, which hands it to whatever has the focus.
    void press(Qt::Key key) { QTest::keyClick(form->windowHandle(), key); }
};

TEST_F(FocusAfterCommands, theNextKeyGoesToTheFormItself) {
    const std::string bytes = "[]a\r\n[]b\r\n";
    const QString song = folder.write(QStringLiteral("song.txt"), bytes);
    const auto loadSong = [&] {
        answerDialog(song);
        click(form->load);
    };
    const QString loaded = song + QStringLiteral("　から歌詞を読み込みました");
    const struct {
        const char* what;
        std::function<void()> commands; // clicked with the mouse, one after the other
        Qt::Key key;
        std::vector<std::string> rows; // after the key
        QString status;
    } cases[] = {
        // Qt would have put the focus on 終了, and the key would have quit.
        {"Enter after a load", loadSong, Qt::Key_Return, {"[]a", "[]b"}, loaded},
        {"Space after a load", loadSong, Qt::Key_Space, {"[]a", "[]b"}, loaded},
        // The focus would have gone to the list, where Enter tags too: by the key, not the button.
        {"Enter after スタート",
         [&] {
             loadSong();
             click(form->start);
             ticks.advance(1230);
         },
         Qt::Key_Return,
         {"[00:01:23]a", "[]b"},
         "タイムタグに追加しました"},
        // Qt would have put the focus on セーブ, and the key would have saved.
        {"Enter after リセット",
         [&] {
             loadSong();
             click(form->start);
             click(form->stop);
             auto& document = form->document();
             document.apply(permina::core::Edit::replace(0, document.row(0), "edited"));
             click(form->reset);
         },
         Qt::Key_Return,
         {"edited", "[]b"},
         "測定を初期化しました"},
        {"Enter after 消去",
         [&] {
             loadSong();
             click(form->clear);
         },
         Qt::Key_Return,
         {},
         "歌詞表示を初期化しました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no file and an idle clock.
        for (QAbstractButton* button : {form->clear, form->stop, form->reset}) {
            if (button == form->clear && form->isWindowModified()) {
                answerQuestion(kDiscard); // the tag of the case before
            }
            if (button->isEnabled()) {
                click(button);
            }
        }
        form->start->setFocus(Qt::MouseFocusReason);
        c.commands();
        EXPECT_EQ(QApplication::focusWidget(), form.get());

        press(c.key);

        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(folder.read(QStringLiteral("song.txt")), bytes);
        EXPECT_TRUE(failures.texts.isEmpty());
    }
}

TEST_F(FocusAfterCommands, tabFromTheFormGoesOnInTabOrder) {
    answerDialog(folder.write(QStringLiteral("song.txt"), "[]a\r\n"));
    click(form->load);
    ASSERT_EQ(QApplication::focusWidget(), form.get());
    QStringList visited;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, QStringList({"start", "lylic", "time"}));
}

} // namespace
