#include "FormFixture.h"

#include "platform/Fonts.h"
#include "platform/StatusBar.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

using permina::testing::FormFixture;

// The family of the font each character of `text` is drawn in with `font`, in order.
QStringList drawnFamilies(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        families.append(run.rawFont().familyName().toLower()); // as requested, not as named
    }
    return families;
}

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

// The status line keeps the system's font; the Japanese of its messages comes from the form's
// own font, so showing a message loads no second Japanese font.
TEST_F(StatusLine, japaneseIsDrawnInTheFormFontAndTheRestInTheSystemFont) {
    const QFont system = QApplication::font(form->StatusBar1);
    const QFont shown = form->StatusBar1->font();
    EXPECT_EQ(QFontInfo(shown).family(), QFontInfo(system).family());
    EXPECT_EQ(QFontInfo(shown).pixelSize(), QFontInfo(system).pixelSize());

    const QStringList latin = drawnFamilies(QStringLiteral("lyrics.txt"), shown);
    EXPECT_EQ(latin, drawnFamilies(QStringLiteral("lyrics.txt"), system));
    const QStringList japanese = drawnFamilies(QStringLiteral("から歌詞を読み込みました"), shown);
    EXPECT_EQ(japanese, drawnFamilies(QStringLiteral("から歌詞を読み込みました"),
                                      permina::platform::formFont()));
}

} // namespace
