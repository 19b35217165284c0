/*
 * Builds the exception that platform code throws with a text for the user, and the Japanese texts
 * themselves. Each text function only returns a fresh string, which the caller hands to the
 * exception's constructor.
 */
#include "Failure.h"

namespace permina::platform {

// The base class keeps a UTF-8 copy for what(), so a handler that knows only std::exception still
// gets the text.
Failure::Failure(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

} // namespace permina::platform

namespace permina::texts {
QString cannotOpenFile(const QString& path) {
    return QStringLiteral("ファイル %1 は開けません").arg(path);
}
QString cannotCreateFile(const QString& path) {
    return QStringLiteral("ファイル %1 を作成できません").arg(path);
}
QString streamWriteError() {
    return QStringLiteral("ストリームへの書き込みエラー");
}
QString cannotGetTimer() {
    return QStringLiteral("タイマーを取得できません");
}
QString cannotInsertLine() {
    return QStringLiteral("行を挿入できません");
}
QString changedWhileReading(const QString& path) {
    return QStringLiteral(
               "ファイル %1 "
               "は読み込み中に他のプログラムに書き換えられました。もう一度読み込んでください")
        .arg(path);
}
QString changedWhileSaving(const QString& path) {
    return QStringLiteral(
               "ファイル %1 はセーブの直前に別のファイルに置き換えられたため、書き込みませんでした")
        .arg(path);
}
QString linkAtName(const QString& path, const QString& target) {
    // Both values go in with one call: in chained calls, a "%2" inside the path would be taken for
    // the second place.
    return QStringLiteral("%1 はリンクで、%2 を指しています。リンクの先には書き込みません")
        .arg(path, target);
}
QString alreadyExists(const QString& path) {
    return QStringLiteral("ファイル %1 は既に存在するため、書き込みませんでした").arg(path);
}
QString heldElsewhere(const QString& path) {
    return QStringLiteral("ファイル %1 はほかのプログラムが使っているため、書き込みませんでした")
        .arg(path);
}
QString saveUnderWay(const QString& path) {
    return QStringLiteral(
               "ファイル %1 はほかのウィンドウでセーブの最中です。終わってから読み込んでください")
        .arg(path);
}
} // namespace permina::texts
