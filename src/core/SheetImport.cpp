/*
 * Chooses a reader for a lyric file and turns its output into a sheet. A format found by
 * formatToRead goes to importSheet, whose reader writes text that Sheet::fromBytes then cuts into
 * rows; a null result has no reader to run.
 */
#include "SheetImport.h"

#include "formats/Writing.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace permina::core {

namespace {

std::string lowered(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 may hold.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

const LyricFormat* formatToRead(std::string_view extension, std::string_view bytes) {
    const std::string named = lowered(extension);
    if (named == "txt") {
        return nullptr;
    }
    const LyricReader* loosest = lyricFormat(ExportFormat::lrc).reader;
    const LyricFormat* byLook = nullptr;
    // The first pass skips formats sharing the LRC reader, the second asks only those; the first
    // match stays.
    for (const bool loose : {false, true}) {
        for (const LyricFormat& format : kExportFormats) {
            if (byLook == nullptr && format.canBeRead() && (format.reader == loosest) == loose &&
                format.reader->recognises(bytes)) {
                byLook = &format;
            }
        }
    }
    if (byLook == nullptr) {
        return nullptr;
    }
    // The entry the name gives where it shares the reader (both LRC forms make ".lrc").
    for (const LyricFormat& format : kExportFormats) {
        // Requiring the same reader keeps a misleading extension from overruling what the bytes
        // look like.
        if (format.reader == byLook->reader && format.extension == named) {
            return &format;
        }
    }
    return byLook;
}

ImportedSheet importSheet(const LyricFormat& format, std::string_view bytes) {
    ImportedSheet imported;
    const std::string rows = format.reader->read(bytes, imported.report);
    // Readers write UTF-8, whatever the file's start looks like.
    imported.loaded = {Sheet::fromBytes(Bytes::copyOf(rows)), Encoding::Utf8};
    return imported;
}

std::int64_t lrcOffsetMs(ExportRows& rows) {
    return formats::sheetFields(rows).offsetMs;
}

} // namespace permina::core
