// The video's script from the lyric model: the layout in core, measured in the style's font,
// written as the display ASS.
#include "VideoScript.h"

#include "core/VideoLayout.h"
#include "core/VideoStyle.h"
#include "core/formats/AssDisplay.h"
#include "platform/ExportFile.h"
#include "platform/Failure.h"
#include "platform/FontMetrics.h"
#include "platform/StyleFolder.h"

#include <memory>

namespace permina::app {

// Loads the style, measures the rows in its font, lays them out and writes the script. Nothing is
// cached here, so each call repeats all of it.
VideoScript videoScript(const permina::core::Sheet& sheet, permina::core::Encoding encoding,
                        const permina::core::SongInfo& song, const QString& style, QSize size,
                        const QString& fallbackTitle) {
    permina::core::VideoSettings settings;
    // An empty style name falls back to the one last chosen.
    settings.style = permina::platform::loadVideoStyle(
                         style.isEmpty() ? permina::platform::chosenVideoStyle() : style)
                         .style;
    std::unique_ptr<permina::platform::FontFile> font;
    try {
        font = permina::platform::FontFile::open(settings.style.font, settings.style.bold);
    } catch (const permina::platform::FontNotFound& missing) {
        // Callers such as VideoDialog catch Failure to show its message, so the font error is
        // converted to that type.
        throw permina::platform::Failure(QString::fromUtf8(missing.what()));
    }
    settings.fonts = {font.get(), font.get()};
    settings.frame = {size.width(), size.height()};
    settings.fallbackTitle = fallbackTitle.toStdString();
    permina::platform::SheetRows rows(sheet, encoding);
    const std::vector<permina::core::VideoRow> timed = permina::core::videoRows(rows);
    const permina::core::VideoLayout layout = permina::core::layOutVideo(timed, song, settings);
    VideoScript made;
    // The song's own title wins; the fallback is used only when it is empty.
    const std::string title = song.title.empty() ? settings.fallbackTitle : song.title;
    permina::core::formats::writeDisplayAss(layout, settings.style, title, {}, made.script);
    // A length of zero gives no end to compare with, so no row is reported.
    if (song.lengthMs > 0) {
        for (const permina::core::LaidRow& row : layout.rows) {
            if (row.sungUntil > song.lengthMs) {
                // Rows count from 0 here and from 1 for the user: index 4, sung until 181,000 ms
                // in a 180,000 ms song, is listed as 5.
                made.pastTheEnd << QString::number(row.index + 1);
            }
        }
    }
    return made;
}

} // namespace permina::app
