#pragma once

#include "core/UnitTiming.h"

#include <QString>

#include <cstddef>

// Every text the program writes to the status line, in one place. Texts that follow a path are
// joined to it directly, so each keeps its own leading character: an ideographic space, an ASCII
// space, or none.
namespace permina::texts {

// As inline variables these exist once in the whole program, however many sources include the
// header.
inline const QString kStarted = QStringLiteral("測定開始");
inline const QString kResumed = QStringLiteral("測定再開");
inline const QString kStopped = QStringLiteral("停止中");
inline const QString kReset = QStringLiteral("測定を初期化しました");

// This suffix opens with an ideographic space, kSavedSuffix with no space and kReloadedSuffix with
// an ASCII one. The caller adds nothing between path and suffix, so trimming a text here changes
// the line the user sees.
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
    // The wording warns that a save loses everything from the zero byte on. LyricFile::warnOfCut
    // shows it right after a read, before the user can save the shortened sheet.
    return QStringLiteral(
               "ファイル %1 はテキストではないバイト (0x00) を含むため、その手前までを読み込み"
               "ました。セーブするとその先は失われます")
        .arg(path);
}

inline const QString kNotText = QStringLiteral("txtファイル以外を読み込もうとしました");
inline const QString kNoHelp = QStringLiteral("ヘルプファイルを開けません");

// Corrections of the sheet.
inline const QString kUndone = QStringLiteral("元に戻しました");
inline const QString kRedone = QStringLiteral("やり直しました");
inline const QString kNothingToUndo = QStringLiteral("元に戻す操作はありません");
inline QString settingsNotRead(const QString& path) {
    return QStringLiteral("設定ファイル %1 "
                          "は通常のファイルではないため読み込みませんでした。既定の設定を使います")
        .arg(path);
}
inline const QString kNotKept = QStringLiteral("（この設定は保存されません）");
inline const QString kNothingToRedo = QStringLiteral("やり直す操作はありません");
inline const QString kTagAtLargest = QStringLiteral("タイムタグはこれ以上遅くできません");
inline const QString kNoRowSelected = QStringLiteral("行が選択されていません");
inline const QString kNoTagInRow = QStringLiteral("選択した行はタイムタグで始まっていません");
inline const QString kNoTagsFromRow =
    QStringLiteral("選択した行から後にタイムタグで始まる行はありません");
inline const QString kTagReset = QStringLiteral("タイムタグを空に戻しました");
inline QString signedMilliseconds(int delta) {
    return (delta > 0 ? QStringLiteral("+") : QString()) + QString::number(delta);
}
inline QString tagNudged(int delta) {
    return QStringLiteral("タイムタグを %1 ミリ秒ずらしました").arg(signedMilliseconds(delta));
}
inline QString tagsShifted(int delta) {
    return QStringLiteral("選択した行から後のタイムタグを %1 ミリ秒ずらしました")
        .arg(signedMilliseconds(delta));
}
inline const QString kClampedAtZero =
    QStringLiteral("（[00:00:00] より前にはできないため [00:00:00] で止めました）");
inline QString reactionOffsetSet(int milliseconds) {
    return QStringLiteral("反応の遅れの補正を %1 ミリ秒にしました").arg(milliseconds);
}
inline const QString kUnitModeOn =
    QStringLiteral("1文字ずつタイムタグを付けます（E キーで歌い終わりにタグ）");
inline const QString kUnitModeOff = QStringLiteral("1行ずつタイムタグを付けます");
inline QString rowTimedByUnit(std::size_t row) {
    return QStringLiteral("%1 行目を1文字ずつタグ付けしています").arg(row + 1);
}
inline QString unitSelected(std::size_t unit, std::size_t units) {
    return QStringLiteral(
               "%1 / %2 文字目を選びました（Alt+Up / Alt+Down でそのタグだけずらします）")
        .arg(unit + 1)
        .arg(units);
}
inline const QString kNoUnitsInRow =
    QStringLiteral("選択した行には1文字ずつのタイムタグがありません");
inline const QString kUnitHasNoTag = QStringLiteral("選んだ文字にはタイムタグがありません");
inline const QString kUnitTagAtNeighbour =
    QStringLiteral("となりのタイムタグを越えてはずらせません");
inline const QString kNoUnitSelected =
    QStringLiteral("文字が選ばれていません（Alt+Left / Alt+Right で選びます）");
inline const QString kUnitSplit = QStringLiteral("選んだ文字を2つに分けました");
inline const QString kCannotSplit = QStringLiteral("選んだ文字はこれ以上分けられません");
inline const QString kUnitsJoined = QStringLiteral("選んだ文字と次の文字をつなげました");
inline const QString kCannotJoin =
    QStringLiteral("次の文字とのあいだにタイムタグがないため、つなげられません");
inline const QString kJoinNeedsTagAfter =
    QStringLiteral("つなげるには、次の文字の後にタイムタグ（歌い終わりのタグ）が要ります");
inline const QString kJoinWouldLeaveALine = QStringLiteral(
    "行の中にタイムタグが残らないため、つなげられません（行全体は1文字ずつタグ付けされます）");
inline const QString kUnitsSpread =
    QStringLiteral("行の文字のタイムタグを拍ごとに等しく並べました");
inline const QString kCannotSpread =
    QStringLiteral("等しく並べるには、行に歌い終わりのタグと2文字以上が要ります");
inline QString runSelected(std::size_t first, std::size_t last, std::size_t units) {
    return QStringLiteral("%1〜%2 / %3 文字目を選びました（Alt+M でその間を等しく並べます）")
        .arg(first + 1)
        .arg(last + 1)
        .arg(units);
}
inline QString splitPlaceChosen(std::size_t place, std::size_t places) {
    return QStringLiteral("選んだ文字を %1 / %2 番目の区切りで分けます（Alt+K で分けます）")
        .arg(place + 1)
        .arg(places);
}
inline const QString kRunSpread =
    QStringLiteral("選んだ文字のタイムタグを拍ごとに等しく並べました");
inline const QString kCannotSpreadRun =
    QStringLiteral("等しく並べるには、選んだ最初の文字にタグが、最後の文字の後にもタグが要ります");
inline const QString kUnitPlaying = QStringLiteral("選んだ文字を1回再生しています");
inline const QString kUnitPlayed = QStringLiteral("選んだ文字を再生しました");
inline const QString kUnitEnded = QStringLiteral("歌い終わりのタイムタグを付けました");
inline const QString kNothingToEnd = QStringLiteral("歌い終わりのタグを付ける文字がありません");
inline QString tagProblemsFound(qsizetype count) {
    return QStringLiteral("タイムタグの問題が %1 件あります").arg(count);
}
inline const QString kNoTagProblems = QStringLiteral("タイムタグに問題はありません");
inline QString tagProblem(std::size_t row, permina::core::TagFault fault) {
    using permina::core::TagFault;
    const QString what =
        fault == TagFault::earlierThanRowBefore ? QStringLiteral("タイムタグが前の行より前です")
        : fault == TagFault::unitBeforeStart
            ? QStringLiteral("行の最初のタグより前のタグがあります")
        : fault == TagFault::unitsBackwards ? QStringLiteral("行の中のタグが逆順です")
        : fault == TagFault::rubyParentNowhere
            ? QStringLiteral("ルビの親文字が歌詞のどこにもありません")
        : fault == TagFault::readingOutsideParent
            ? QStringLiteral("ルビのタグが親文字の歌われる間の外にあります")
        : fault == TagFault::moraeBackwards ? QStringLiteral("ルビの中のタグが逆順です")
                                            : QStringLiteral("歌い終わりのタグがありません");
    return QStringLiteral("%1 行目: %2").arg(row + 1).arg(what);
}
inline QString tagFormSet(const QString& form) {
    return QStringLiteral("タップで書くタイムタグの形式を %1 にしました").arg(form);
}

// The context menu of the list.
inline const QString kUndoCaption = QStringLiteral("元に戻す");
inline const QString kRedoCaption = QStringLiteral("やり直す");
// The step of 10 ms is part of the caption. This and the next three captions must change together
// with the amount their actions pass on.
inline const QString kNudgeLaterCaption = QStringLiteral("タイムタグを 10 ミリ秒遅く");
inline const QString kNudgeEarlierCaption = QStringLiteral("タイムタグを 10 ミリ秒早く");
inline const QString kShiftLaterCaption = QStringLiteral("この行から後を 10 ミリ秒遅く");
inline const QString kShiftEarlierCaption = QStringLiteral("この行から後を 10 ミリ秒早く");
inline const QString kShiftByCaption = QStringLiteral("この行から後をずらす...");
inline const QString kShiftByQuestion =
    QStringLiteral("この行から後のタイムタグをずらすミリ秒 (早くするときは負の数):");
inline const QString kResetTagCaption = QStringLiteral("タイムタグを空 [] に戻す");
inline const QString kReactionOffsetCaption = QStringLiteral("反応の遅れを補正 (ms)");
// Measuring the reaction offset along a click track.
inline const QString kMeasureReactionCaption = QStringLiteral("反応の遅れを測る");
// The number of clicks is filled in and not written out, so the explanation follows the length of
// the track.
inline QString measureReactionExplanation(int clicks) {
    return QStringLiteral("「開始」を押すと、一定の間隔でクリック音が %1 回鳴ります。"
                          "音が聞こえるたびに Enter を押してください。押すまでの遅れの中央値を、"
                          "反応の遅れの補正にできます。")
        .arg(clicks);
}
inline const QString kMeasureReactionStart = QStringLiteral("開始");
inline const QString kMeasureReactionAgain = QStringLiteral("もう一度測る");
inline const QString kMeasureReactionTake = QStringLiteral("この値にする");
inline const QString kMeasureReactionCancel = QStringLiteral("キャンセル");
inline const QString kMeasureReactionNoTrack =
    QStringLiteral("クリック音のファイルを作れません (一時フォルダーに書き込めません)");
inline const QString kStopBeforeMeasuring =
    QStringLiteral("反応の遅れを測るには、先にストップしてください");
// Chaining arg is sound here because each call replaces the lowest marker left and a number can
// bring in no new marker. The order of the calls must therefore match the numbering: clicks
// played, clicks in all, taps.
inline QString measureReactionProgress(int clicksPlayed, int clicks, int taps) {
    return QStringLiteral("クリック %1 / %2　　Enter %3 回")
        .arg(clicksPlayed)
        .arg(clicks)
        .arg(taps);
}
// This text and measureReactionTooWide both tell the user that the offset is not changed, so a
// caller that shows either must leave the offset alone.
inline QString measureReactionTooFew(int matched, int clicks) {
    return QStringLiteral("クリックに合った Enter が %1 回しかありません (%2 回中)。"
                          "補正は変えません。もう一度測ってください")
        .arg(matched)
        .arg(clicks);
}
inline QString measureReactionTooWide(int spreadMs) {
    return QStringLiteral("押すタイミングのばらつき (%1 ms) が大きすぎて、遅れを決められません。"
                          "補正は変えません。もう一度測ってください")
        .arg(spreadMs);
}
// Reports the measured median and the offset on offer, which may differ. With a median of 620, a
// largest offset of 500 and an offset of 500, the line says that the delay is 620 ms, that offsets
// run from 0 to 500 ms, and that 500 ms can be set.
inline QString measureReactionResult(int medianMs, int spreadMs, int matched, int clicks,
                                     int offsetMs, int largestOffsetMs) {
    QString text = QStringLiteral("遅れ %1 ms (ばらつき %2 ms、%3 / %4 回)。")
                       .arg(medianMs)
                       .arg(spreadMs)
                       .arg(matched)
                       .arg(clicks);
    // The range is explained only when the offset is not the median itself. With a median and an
    // offset of 180 the clause is left out, as there is nothing to account for.
    if (offsetMs != medianMs) {
        text += QStringLiteral("補正は 0〜%1 ms のため、").arg(largestOffsetMs);
    }
    return text + QStringLiteral("補正を %1 ms にできます").arg(offsetMs);
}
inline const QString kTagFormCaption = QStringLiteral("タグの形式");
inline const QString kUnitModeCaption = QStringLiteral("1文字ずつタグ付け");
inline const QString kEndUnitCaption = QStringLiteral("歌い終わりにタグ");
inline const QString kCheckTagsCaption = QStringLiteral("タイムタグを確認");
// The two forms differ only in the separator before the last part, a colon here and a full stop in
// the LRC form.
inline const QString kProgramTagForm = QStringLiteral("[mm:ss:xx]");
inline const QString kLrcTagForm = QStringLiteral("[mm:ss.xx] (LRC)");
// The range 0〜500 is fixed text, while measureReactionResult is given its upper bound. The two
// agree only if the limit used elsewhere is 500, so a new limit means editing this question.
inline const QString kReactionOffsetQuestion =
    QStringLiteral("タップの時刻をこのミリ秒だけ早めて記録します (0〜500):");

// The box over the window while a lyric file is read for longer than a moment.
inline QString readingLyrics(const QString& path) {
    return QStringLiteral("%1 を読み込んでいます…").arg(path);
}
// Before reading a file larger than any lyrics: it takes long and as much memory as its size.
inline QString askToReadLarge(const QString& path, double gibibytes) {
    return QStringLiteral("ファイル %1 は %2 GiB あります。読み込むには時間がかかり、"
                          "同じだけのメモリを使います。読み込みますか？")
        .arg(path)
        .arg(gibibytes, 0, 'f', 1);
}

// Before a command throws away changes that are not saved.
inline QString unsavedChanges(const QString& path) {
    // Asks whether to save, so a yes means saving and not throwing away.
    // LyricFile::mayDiscardChanges reads the answers in that sense.
    return QStringLiteral("%1 に保存していない変更があります。保存しますか？").arg(path);
}
// A save over a file whose read failed: the list is not the file, and would replace it.
inline QString notSavedAfterFailedRead(const QString& path) {
    // Thrown as a Failure by LyricFile::mayWrite. It points the user to a reload, because a read
    // that succeeds is what lifts the refusal for this file.
    return QStringLiteral("ファイル %1 を読み込めなかったため、セーブしません。"
                          "ファイルを確かめてからリロードしてください")
        .arg(path);
}

// A file of another format read as a new sheet, which is saved only as a tagged-text file of its
// own: never over the file it came from.
inline QString importedSheet(const QString& path, const QString& format, std::size_t dropped) {
    QString text =
        QStringLiteral("%1　から %2 を新しいシートに読み込みました（未保存）").arg(path, format);
    if (dropped > 0) {
        text += QStringLiteral("。文字の飾りなど %1 個の指定を省きました").arg(dropped);
    }
    return text;
}
inline QString importedTitle(const QString& name) {
    return QStringLiteral(" - %1 から（未保存）").arg(name);
}
inline QString importedUnsaved(const QString& path) {
    return QStringLiteral("%1 から読み込んだシートを保存していません。保存しますか？").arg(path);
}
// A file of another format that its reader refuses, at `line` (0: the file as a whole).
inline QString notReadAs(const QString& path, const QString& format, std::size_t line,
                         const QString& why) {
    const QString where = line > 0 ? QStringLiteral("%1 行目: ").arg(line) : QString();
    return QStringLiteral("ファイル %1 は %2 として読み込めません（%3%4）。シートはそのままです")
        .arg(path, format, where, why);
}
inline const QString kSaveImportedTitle = QStringLiteral("タグ付きテキストとして保存");
inline const QString kUtf8TextFilter = QStringLiteral("テキストファイル UTF-8(*.txt)|*.txt");
inline const QString kShiftJisTextFilter =
    QStringLiteral("テキストファイル Shift-JIS(*.txt)|*.txt");
inline QString saveWouldReplaceSource(const QString& path) {
    return QStringLiteral("%1 は読み込んだ元のファイルです。別の名前で保存してください").arg(path);
}

// Before a save over a file that another program wrote after it was read.
inline QString changedOnDisk(const QString& path) {
    // For the same file with new contents; replacedOnDisk is for another file under the same name.
    // LyricFile::mayWrite chooses between them with sameFile.
    return QStringLiteral("ファイル %1 は読み込んだ後にほかのプログラムで変更されています。"
                          "上書きしますか？")
        .arg(path);
}

inline QString replacedOnDisk(const QString& path, const QString& linkTarget) {
    const QString link =
        linkTarget.isEmpty()
            ? QString()
            : QStringLiteral("（今はリンクで、%1 を指しています）").arg(linkTarget);
    return QStringLiteral("ファイル %1 は読み込んだ後に別のファイルに置き換えられています%2。"
                          "そのファイルには書き込まず、%1 を新しいファイルにしてセーブしますか？")
        .arg(path, link);
}
// A load that finds the record of a killed save, while the file has been written since.
inline QString staleRecord(const QString& path, const QString& kept, const QString& now) {
    return QStringLiteral("ファイル %1 には中断されたセーブの前の内容（%2）が残っていますが、"
                          "ファイルはその後に変更されています（今は %3）。前の内容に戻しますか？"
                          "キャンセルすると今のファイルのままにし、前の内容は捨てます")
        .arg(path, kept, now);
}
// A UTF-8 file with bytes here and there that are not: they show as replacement characters.
inline QString rowsNotText(std::size_t rows) {
    return QStringLiteral("（%1 行に文字でないバイトがあります）").arg(rows);
}
inline const QString kRecoveredSuffix =
    QStringLiteral("（中断されたセーブの前の内容に戻しました）");

// Shown in a box over the About box when the desktop has no program for one of its links.
inline QString cannotOpenMail(const QString& address) {
    return QStringLiteral("メールソフトを起動できません。%1 までメールでお送りください")
        .arg(address);
}
inline QString cannotOpenWebPage(const QString& address) {
    return QStringLiteral("Web ブラウザを起動できません。%1 をブラウザで開いてください")
        .arg(address);
}

// The bound song.
inline const QString kOpenSongCaption = QStringLiteral("曲を開く");
inline const QString kCloseSongCaption = QStringLiteral("曲を閉じる");
inline const QString kReplayCaption = QStringLiteral("最後のタップを戻して3秒前から聞き直す");
inline const QString kSeekBackCaption = QStringLiteral("5秒戻る");
inline const QString kSeekForwardCaption = QStringLiteral("5秒進む");
inline const QString kSlowerCaption = QStringLiteral("再生を遅く");
inline const QString kFasterCaption = QStringLiteral("再生を速く");
inline const QString kSongClosed = QStringLiteral("曲を閉じました");
inline const QString kSongEnded =
    QStringLiteral("曲の最後まで再生しました（スタートで最初から再生します）");
inline QString songBound(const QString& path) {
    return QStringLiteral("曲 %1 に合わせて測定します").arg(path);
}
inline QString songTempo(int percent) {
    return QStringLiteral("再生速度 %1%").arg(percent);
}
inline const QString kLoopRowCaption = QStringLiteral("選択した行をくり返し再生");
inline QString loopingRow(std::size_t row) {
    return QStringLiteral("%1 行目をくり返し再生します（もう一度 Ctrl+L でやめます）").arg(row);
}
inline const QString kLoopEnded = QStringLiteral("くり返し再生をやめました");
inline const QString kLoopRowGone =
    QStringLiteral("くり返していた行のタイムタグがなくなったので、再生を止めました");
inline const QString kRowSpanEmpty =
    QStringLiteral("次のタイムタグがこの行のタイムタグより早いので、くり返し再生できません");
// A marker of the waveform dragged: the tag it stands for is now `tag`.
inline QString tagSet(std::size_t row, const QString& tag) {
    return QStringLiteral("%1行目のタグを %2 にしました").arg(row + 1).arg(tag);
}
// Onsets: where the song's notes begin, a hint the user applies to one tag at a time.
inline const QString kSnapToOnsetCaption = QStringLiteral("タグを近くの音の出だしに合わせる");
inline const QString kOnsetsNotFoundYet =
    QStringLiteral("音の出だしを探しています。少し待ってからもう一度どうぞ");
inline const QString kNoOnsetNear =
    QStringLiteral("タイムタグの前後 150 ミリ秒に音の出だしはありません");
inline const QString kTagAtOnset = QStringLiteral("タイムタグはもう音の出だしにあります");

// Export to the formats players read, from the window and from the command line.
inline const QString kExportCaption = QStringLiteral("書き出し");
inline const QString kNothingToExport = QStringLiteral("書き出す行がありません");
inline QString exported(const QString& path) {
    return QStringLiteral("%1 に書き出しました").arg(path);
}
inline QString exportWouldReplaceLyrics(const QString& path) {
    return QStringLiteral("%1 は歌詞ファイルそのものです。別の名前で書き出してください").arg(path);
}
inline QString exportedFile(const QString& from, const QString& to) {
    return QStringLiteral("%1 -> %2").arg(from, to);
}
inline QString unknownExportFormat(const QString& name, const QString& known) {
    return QStringLiteral("書き出しの形式 %1 はありません（%2 のどれか）").arg(name, known);
}
inline const QString kExportNeedsFiles = QStringLiteral("書き出す歌詞ファイルを指定してください");
inline const QString kOutputDirWithoutExport =
    QStringLiteral("--output-dir と --overwrite は --export と共に指定してください");
// The karaoke video on the command line: --export mp4 with the song it is made of.
inline const QString kVideoFormatName = QStringLiteral("mp4");
inline const QString kVideoNeedsSong =
    QStringLiteral("動画（--export mp4）には --song で曲を指定してください");
inline const QString kSongWithoutExport =
    QStringLiteral("--song は --export と共に指定してください");
inline const QString kVideoOptionsWithoutVideo =
    QStringLiteral("--background と --style は --export mp4 と共に指定してください");
// An export chosen in the dialog onto a symbolic link.
inline QString exportOverLink(const QString& path, const QString& target) {
    return QStringLiteral("%1 はリンクで、%2 を指しています。リンクの先には書き込まず、"
                          "リンクを新しいファイルに置き換えますか？")
        .arg(path, target);
}
// A batch export onto a file already there, without --overwrite.
inline QString cannotCreateOutputFolder(const QString& path) {
    return QStringLiteral("出力フォルダ %1 を作成できません").arg(path);
}
inline QString exportTargetExists(const QString& path) {
    return QStringLiteral(
               "ファイル %1 は既に存在します。置き換えるには --overwrite を付けてください")
        .arg(path);
}
// A batch export whose target is one of the batch's own lyric files.
inline QString exportWouldReplaceInput(const QString& path) {
    return QStringLiteral("%1 は書き出す歌詞ファイルの一つです。別の名前で書き出してください")
        .arg(path);
}

} // namespace permina::texts

// The window's code lives outside the program's namespaces; it names its texts so.
namespace texts = permina::texts;
