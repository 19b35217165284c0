#pragma once

#include <QString>

// Every text the program writes to the status line, in one place. Texts that follow a path are
// joined to it directly, so each keeps its own leading character: an ideographic space, an ASCII
// space, or none.
namespace messages {

inline const QString kStarted = QStringLiteral("測定開始");
inline const QString kResumed = QStringLiteral("測定再開");
inline const QString kStopped = QStringLiteral("停止中");
inline const QString kReset = QStringLiteral("測定を初期化しました");

inline const QString kLoadedSuffix = QStringLiteral("　から歌詞を読み込みました");
inline const QString kSavedSuffix = QStringLiteral("にセーブしました");
inline const QString kReloadedSuffix = QStringLiteral(" をリロードしました");
inline const QString kCleared = QStringLiteral("歌詞表示を初期化しました");
inline const QString kCancelled = QStringLiteral("キャンセルしました");
inline const QString kNothingLoaded = QStringLiteral("何もファイルが読み込まれていません");

inline const QString kFilledByButton = QStringLiteral("空タイムタグに時刻をを挿入しました");
inline const QString kFilledByKey = QStringLiteral("タイムタグに追加しました");
inline const QString kAppended = QStringLiteral("タイムタグを生成しました");

// Shown after a file was read only up to a zero byte, which no text file holds.
inline QString cutAtZeroByte(const QString& path) {
    return QStringLiteral(
               "ファイル %1 はテキストではないバイト (0x00) を含むため、その手前までを読み込み"
               "ました。セーブするとその先は失われます")
        .arg(path);
}

inline const QString kNotText = QStringLiteral("txtファイル以外を読み込もうとしました");
inline const QString kNoHelp = QStringLiteral("ヘルプファイルを開けません");

// Shown in a box over the About box when the desktop has no program for one of its links.
inline QString cannotOpenMail(const QString& address) {
    return QStringLiteral("メールソフトを起動できません。%1 までメールでお送りください")
        .arg(address);
}
inline QString cannotOpenWebPage(const QString& address) {
    return QStringLiteral("Web ブラウザを起動できません。%1 をブラウザで開いてください")
        .arg(address);
}

} // namespace messages
