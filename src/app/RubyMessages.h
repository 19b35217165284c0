/*
 * Holds the Japanese wording that the ruby commands show, as constants for fixed texts and small
 * functions for those with a reason, a reading or counts in them. The functions fill numbered
 * markers with QString::arg(), so word order is settled here and callers pass only values. The
 * constants are inline, which lets several source files include the header and share one object
 * for each text.
 */
#pragma once

#include <QString>

#include <cstddef>

// The texts of the readings over kanji (ruby): their menu entries, dialogs and status lines.
namespace permina::texts {

inline const QString kRubyCaption = QStringLiteral("ルビを振る...");
inline const QString kRubyRemoveCaption = QStringLiteral("ルビを外す");
inline const QString kRubySuggestCaption = QStringLiteral("ルビの候補を振る");
inline const QString kRubySuggestRowCaption = QStringLiteral("選択した行にルビの候補を振る");
inline const QString kRubyAcceptRowCaption = QStringLiteral("選択した行のルビの候補を採用");
inline const QString kRubyClearSuggestionsCaption = QStringLiteral("ルビの候補を消す");
inline const QString kRubyConvertCaption = QStringLiteral("ルビ記法を変換");
inline const QString kRubyConvertRowCaption = QStringLiteral("選択した行のルビ記法を変換");
inline const QString kRubyDictionaryCaption = QStringLiteral("ルビのユーザー辞書...");
// Serves both as the menu entry's text while suggestions are off and as the status line when
// suggest() is called anyway; why is the reason given by the source.
inline QString rubySuggestOff(const QString& why) {
    return QStringLiteral("ルビの候補を振る（使えません: %1）").arg(why);
}

inline const QString kRubyDialogTitle = QStringLiteral("ルビを振る");
inline const QString kRubyTextLabel = QStringLiteral("ルビを振る文字を選んでください:");
// The letter after & becomes the keyboard mnemonic. Those used together in one dialog have to
// differ.
inline const QString kRubyReadingLabel = QStringLiteral("読み(&Y):");
inline QString rubyOffered(const QString& reading) {
    return QStringLiteral("候補: %1（Enter で採用）").arg(reading);
}
inline const QString kRubyNothingOffered = QStringLiteral("候補はありません");
inline const QString kRubyThisPlace = QStringLiteral("この箇所だけ(&T)");
inline const QString kRubyEveryPlace = QStringLiteral("同じ文字のすべての箇所(&A)");
inline const QString kRubyRemoveButton = QStringLiteral("ルビを外す(&R)");

inline const QString kRubyWritten = QStringLiteral("ルビを振りました");
inline const QString kRubyRemoved = QStringLiteral("ルビを外しました");
inline const QString kRubyNotAPlace =
    QStringLiteral("選んだ文字は、同じ文字の並びの途中から始まるためルビを振れません");
inline const QString kRubyCannotWrite =
    QStringLiteral("タイムタグのない箇所には、この箇所だけのルビは振れません（同じ文字のすべての箇"
                   "所を選んでください）");
inline const QString kRubyNothingToTake = QStringLiteral("選んだ文字にルビはありません");
// Also the text for RubyRefusal::none, which refusalText() does not tell apart from
// nothingChanged.
inline const QString kRubyNothingChanged = QStringLiteral("ルビはそのままです");
inline const QString kRubyNotInEncoding =
    QStringLiteral("読みにこの歌詞の文字コードで書けない文字があります");
inline const QString kRubyNoText = QStringLiteral("選択した行にルビを振る文字がありません");

// The parameters come in the other order than the markers: arg() fills the lowest marker first, so
// rows goes to %1 and readings to %2. For rubySuggested(5, 2) the text says 2 行 and 5 個.
inline QString rubySuggested(std::size_t readings, std::size_t rows) {
    return QStringLiteral("ルビの候補を %1 行に %2 個振りました（まだ歌詞には書いていません）")
        .arg(rows)
        .arg(readings);
}
inline const QString kRubyNoSuggestions = QStringLiteral("ルビの候補はありません");
inline const QString kRubyRowAccepted = QStringLiteral("行のルビの候補を採用しました");
inline const QString kRubyNoSuggestionsInRow = QStringLiteral("選択した行にルビの候補はありません");
inline const QString kRubySuggestionsCleared = QStringLiteral("ルビの候補を消しました");

inline QString rubyConverted(std::size_t converted, std::size_t kept) {
    QString said = QStringLiteral("ルビ記法を %1 個ルビ行に変換しました").arg(converted);
    // The second sentence has its own %1 and is filled before it is appended, so the two numbers
    // cannot mix. With (3, 1) both sentences appear, with (3, 0) only the first; convertInline()
    // passes (0, kept) when each notation was left as it was.
    if (kept > 0) {
        said += QStringLiteral("（同じ文字に別の読みがある %1 個はそのままです）").arg(kept);
    }
    return said;
}
inline const QString kRubyNothingToConvert = QStringLiteral("変換するルビ記法はありません");

inline const QString kRubyDictionaryTitle = QStringLiteral("ルビのユーザー辞書");
inline const QString kRubyDictionaryParent = QStringLiteral("文字");
inline const QString kRubyDictionaryReading = QStringLiteral("読み");
inline const QString kRubyDictionaryAdd = QStringLiteral("追加(&N)");
inline const QString kRubyDictionaryDelete = QStringLiteral("削除(&D)");
inline const QString kRubyDictionarySaved = QStringLiteral("ルビのユーザー辞書を保存しました");

} // namespace permina::texts
