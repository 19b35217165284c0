/*
 * Checks how a status message is shortened to fit a pixel width, first through elideStatusMessage
 * alone, then through a StatusBar widget that is resized while showing it. Widths are measured
 * from the texts at run time, so the cases do not depend on one font's sizes. Whatever is cut from
 * the display, the widget must still report the whole message.
 */
#include "platform/StatusBar.h"

#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

using permina::platform::elideStatusMessage;
using permina::platform::StatusBar;

namespace {

const QString kPath = QStringLiteral("/home/user/音楽/歌詞/アーティスト/アルバム/曲.txt");
// The character after the path is a full-width space, while the ファイル messages use ASCII ones, so
// both kinds have to end a path.
const QString kLoaded = kPath + QStringLiteral("　から歌詞を読み込みました");

int widthOf(const QString& text) {
    return QFontMetrics(QFont()).horizontalAdvance(text);
}

TEST(elideStatusMessage, folderGiveWayFirstSoTheWordsAfterThePathStay) {
    const QFontMetrics metrics{QFont()};
    const struct {
        const char* what;
        QString message;
        // One pixel under the full width already costs a whole folder: /home goes and … stands in
        // for it.
        int width;
        QString shown;
    } cases[] = {
        {"fits", kLoaded, widthOf(kLoaded), kLoaded},
        {"one folder less", kLoaded, widthOf(kLoaded) - 1,
         "…/user/音楽/歌詞/アーティスト/アルバム/曲.txt　から歌詞を読み込みました"},
        {"room for two folders", kLoaded,
         widthOf("…/アーティスト/アルバム/曲.txt　から歌詞を読み込みました") + 1,
         "…/アーティスト/アルバム/曲.txt　から歌詞を読み込みました"},
        {"words before the path stay", "ファイル " + kPath + " はテキストではありません",
         widthOf("ファイル …/アルバム/曲.txt はテキストではありません"),
         "ファイル …/アルバム/曲.txt はテキストではありません"},
        {"no path", "何もファイルが読み込まれていません",
         widthOf("何もファイルが読み込まれていません"), "何もファイルが読み込まれていません"},
        {"a file name alone", "/曲.txt にセーブしました", widthOf("/曲.txt にセーブしました"),
         "/曲.txt にセーブしました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(elideStatusMessage(c.message, metrics, c.width), c.shown);
    }
}

TEST(elideStatusMessage, whatIsShownAlwaysFits) {
    const QFontMetrics metrics{QFont()};
    const QString messages[] = {kLoaded, "何もファイルが読み込まれていません",
                                "/曲.txt にセーブしました",
                                "ファイル " + kPath + " はテキストではありません"};
    for (const QString& message : messages) {
        for (int width : {400, 200, 120, 60, 20}) {
            SCOPED_TRACE(message.toStdString() + " in " + std::to_string(width));
            const QString shown = elideStatusMessage(message, metrics, width);
            EXPECT_LE(metrics.horizontalAdvance(shown), width);
            // When even the file name and its message are too wide, the end goes, not the start.
            if (shown != message && message.startsWith('/') && message.count('/') > 1) {
                // A lone /曲.txt has one slash and so no folder to drop, which is why the condition
                // leaves it out.
                EXPECT_TRUE(shown.startsWith("…")) << shown.toStdString();
            }
        }
    }
}

TEST(StatusBar, keepsTheWholeMessageAndShowsItAsTooltip) {
    StatusBar bar;
    bar.resize(widthOf("…/アルバム/曲.txt　から歌詞を読み込みました") + 30, 19);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));

    bar.showMessage(kLoaded);
    EXPECT_EQ(bar.currentMessage(), kLoaded);
    EXPECT_EQ(bar.toolTip(), kLoaded);
    // Only the two ends are checked, so the test does not fix how many folders the 30 spare pixels
    // admit.
    EXPECT_TRUE(bar.shownMessage().startsWith("…/")) << bar.shownMessage().toStdString();
    EXPECT_TRUE(bar.shownMessage().endsWith("曲.txt　から歌詞を読み込みました"))
        << bar.shownMessage().toStdString();

    // Wider, it shows more of the path; wide enough, all of it.
    bar.resize(widthOf(kLoaded) + 40, 19);
    // No new showMessage call precedes this, so the resize itself must rebuild the text from the
    // whole message.
    EXPECT_EQ(bar.shownMessage(), kLoaded);

    bar.showMessage(QStringLiteral("停止中"));
    EXPECT_EQ(bar.shownMessage(), "停止中");
    EXPECT_EQ(bar.toolTip(), "停止中");
}

} // namespace
