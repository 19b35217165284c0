#include "FormFixture.h"

#include "platform/StatusBar.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using permina::testing::FormFixture;

class StatusLine : public FormFixture {};

// A file deep in folders: the status line shows what happened to it, with the folders shortened,
// while the message itself (and the tooltip) keeps the whole path.
TEST_F(StatusLine, longPathIsShortenedForDisplayOnly) {
    const QString deep =
        QStringLiteral("ミュージック/とても長いフォルダーの名前/夜明けのバンド/はじまりのアルバム");
    ASSERT_TRUE(QDir().mkpath(folder.path(deep)));
    const QString path = folder.write(deep + "/曲.txt", "[]a\r\n");
    auto* bar = qobject_cast<permina::platform::StatusBar*>(form->StatusBar1);
    ASSERT_NE(bar, nullptr);

    answerDialog(path);
    click(form->load);

    const QString whole = path + QStringLiteral("　から歌詞を読み込みました");
    EXPECT_EQ(status(), whole);
    EXPECT_EQ(bar->toolTip(), whole);
    const QString shown = bar->shownMessage();
    EXPECT_TRUE(shown.startsWith("…/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/曲.txt　から歌詞を読み込みました")) << shown.toStdString();
    EXPECT_LT(bar->fontMetrics().horizontalAdvance(shown), bar->width());

    form->Status(QStringLiteral("停止中"));
    EXPECT_EQ(bar->shownMessage(), "停止中");
    EXPECT_EQ(bar->toolTip(), "停止中");
}

} // namespace
