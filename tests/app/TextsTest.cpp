// Every text the user reads, pinned here once, character for character; the other tests name
// the constants. A changed character (a space, a doubled kana) is a changed program.
#include "Messages.h"
#include "platform/Failure.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(Texts, statusLineTextsStandExactlyAsTheUserReadsThem) {
    const struct {
        QString actual;
        const char16_t* expected;
    } cases[] = {
        {texts::kStarted, u"測定開始"},
        {texts::kResumed, u"測定再開"},
        {texts::kStopped, u"停止中"},
        {texts::kReset, u"測定を初期化しました"},
        {texts::kLoadedSuffix, u"\u3000から歌詞を読み込みました"},
        {texts::kSavedSuffix, u"にセーブしました"},
        {texts::kReloadedSuffix, u" をリロードしました"},
        {texts::kCleared, u"歌詞表示を初期化しました"},
        {texts::kCancelled, u"キャンセルしました"},
        {texts::kNothingLoaded, u"何もファイルが読み込まれていません"},
        {texts::kFilledByButton, u"空タイムタグに時刻をを挿入しました"},
        {texts::kFilledByKey, u"タイムタグに追加しました"},
        {texts::kAppended, u"タイムタグを生成しました"},
        {texts::kNotText, u"txtファイル以外を読み込もうとしました"},
        {texts::kNoHelp, u"ヘルプファイルを開けません"},
    };
    for (const auto& c : cases) {
        // EXPECT lets the loop go on after a mismatch, so one run reports every text that differs.
        EXPECT_EQ(c.actual, QString::fromUtf16(c.expected));
    }
}

// These texts end without a full stop; the form tests expect one added when a failure is shown, so
// adding it here would double it.
TEST(Texts, failureTextsNameThePathWhereTheyHaveOne) {
    const QString path = QStringLiteral("/歌詞/a.txt");
    EXPECT_EQ(texts::cannotOpenFile(path), QStringLiteral("ファイル /歌詞/a.txt は開けません"));
    EXPECT_EQ(texts::cannotCreateFile(path),
              QStringLiteral("ファイル /歌詞/a.txt を作成できません"));
    EXPECT_EQ(texts::streamWriteError(), QStringLiteral("ストリームへの書き込みエラー"));
    EXPECT_EQ(texts::cannotGetTimer(), QStringLiteral("タイマーを取得できません"));
    EXPECT_EQ(texts::cannotInsertLine(), QStringLiteral("行を挿入できません"));
    EXPECT_EQ(texts::cutAtZeroByte(path),
              QStringLiteral("ファイル /歌詞/a.txt はテキストではないバイト (0x00) を含むため、"
                             "その手前までを読み込みました。セーブするとその先は失われます"));
}

} // namespace
