#pragma once

#include "core/Encoding.h"
#include "core/Sheet.h"
#include "core/formats/LyricFormat.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <string>

namespace permina::app {

// The lyrics of a sheet as the video shows them, in a style at a frame size: the display ASS of
// its layout, measured in the style's font as found on the machine.
struct VideoScript {
    std::string script;
    // Rows sung past the song's end, by their number from 1: what of them comes after the end is
    // not in the video.
    QStringList pastTheEnd;
};
// Throws Failure for a style that is not there or cannot be read, and a font not on the machine.
VideoScript videoScript(const permina::core::Sheet& sheet, permina::core::Encoding encoding,
                        const permina::core::SongInfo& song, const QString& style, QSize size,
                        const QString& fallbackTitle);

} // namespace permina::app
