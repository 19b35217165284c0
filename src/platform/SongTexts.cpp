/*
 * Builds the messages shown to the user about the bound song, with file paths passed through
 * displayPath before they are put in.
 */
#include "SongTexts.h"

#include "FilePath.h"

namespace permina::platform::texts {

QString songError(audio::AudioError error, const QString& path) {
    using audio::AudioError;
    const QString shown = displayPath(path);
    switch (error) {
    // No error has no text: this leaves the switch for the empty string at the end, as does a
    // value outside the cases.
    case AudioError::None:
        break;
    case AudioError::Unreadable:
        return QStringLiteral("曲 %1 を開けません (見つからないか、読めません)").arg(shown);
    case AudioError::NotAudio:
        return QStringLiteral("曲 %1 を開けません (音声のファイルではありません)").arg(shown);
    case AudioError::Corrupt:
        return QStringLiteral("曲 %1 を開けません (ファイルが壊れているか、途中で切れています)")
            .arg(shown);
    case AudioError::NoAudioStream:
        return QStringLiteral("曲 %1 を開けません (音声が入っていません)").arg(shown);
    // The path is left out, since the failure lies with the sound server and not the file.
    case AudioError::NoServer:
        return QStringLiteral("曲を再生できません (サウンドサーバーにつながりません)");
    case AudioError::Cancelled:
        return QStringLiteral("曲 %1 を開くのをやめました").arg(shown);
    }
    return {};
}

QString openingSong(const QString& path) {
    return QStringLiteral("曲 %1 を開いています...").arg(displayPath(path));
}

QString engineMissing(const QString& why) {
    return QStringLiteral("曲を再生できません (再生の部品を読み込めません: %1)").arg(why);
}

QString soundLost() {
    return QStringLiteral("サウンドサーバーが止まったため、曲の再生を止めました");
}

} // namespace permina::platform::texts
