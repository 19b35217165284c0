/*
 * Supplies the program name an export records, keeps the export off the lyric file, and picks the
 * format from the target's extension.
 */
#include "ExportTarget.h"

#include "Messages.h"
#include "platform/Failure.h"
#include "platform/SafeSave.h"

#include <QFileInfo>

namespace permina::app {

std::string exportProgram() {
    return "Permina " PERMINA_VERSION;
}

void refuseTheLyricFile(const QString& target, const QString& lyrics) {
    const auto targetStamp = permina::platform::stampOf(target);
    const auto lyricsStamp = permina::platform::stampOf(lyrics);
    // The stamps are compared, not the two paths. With either stamp missing there is nothing to
    // compare, and the target is let through.
    if (targetStamp && lyricsStamp && permina::platform::sameFile(*targetStamp, *lyricsStamp)) {
        throw permina::platform::Failure(texts::exportWouldReplaceLyrics(target));
    }
}

permina::core::ExportFormat formatForTarget(const QString& target,
                                            permina::core::ExportFormat chosen) {
    // Only the part after the last dot counts, in lower case: "song.en.LRC" gives "lrc".
    const std::string extension = QFileInfo(target).suffix().toLower().toStdString();
    if (permina::core::lyricFormat(chosen).extension == extension) {
        return chosen;
    }
    for (const permina::core::LyricFormat& format : permina::core::kExportFormats) {
        if (format.extension == extension) {
            return format.format;
        }
    }
    return chosen;
}

} // namespace permina::app
