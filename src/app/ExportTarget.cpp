#include "ExportTarget.h"

#include "Messages.h"
#include "platform/Failure.h"
#include "platform/SafeSave.h"

namespace permina::app {

std::string exportProgram() {
    return "Permina " PERMINA_VERSION;
}

void refuseTheLyricFile(const QString& target, const QString& lyrics) {
    const auto targetStamp = permina::platform::stampOf(target);
    const auto lyricsStamp = permina::platform::stampOf(lyrics);
    if (targetStamp && lyricsStamp && permina::platform::sameFile(*targetStamp, *lyricsStamp)) {
        throw permina::platform::Failure(texts::exportWouldReplaceLyrics(target));
    }
}

} // namespace permina::app
