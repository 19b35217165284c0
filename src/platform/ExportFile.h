#pragma once

#include "core/Export.h"
#include "core/Sheet.h"

#include <QString>

#include <span>
#include <string>
#include <string_view>

namespace permina::platform {

// The sheet's rows as UTF-8 text, each read as the list shows it: as UTF-8 or as Shift-JIS.
// A UTF-8 file's byte-order mark is not part of the text. The rows lie in one buffer, which
// they point into: it is neither copied nor moved.
class Utf8Rows {
public:
    Utf8Rows(const core::Sheet& sheet, bool utf8);
    Utf8Rows(const Utf8Rows&) = delete;
    Utf8Rows& operator=(const Utf8Rows&) = delete;

    std::span<const std::string_view> rows() const { return {rows_, count_}; }

private:
    core::Bytes text_;
    // The rows' places, in memory of the same kind as the text (huge pages where there are).
    core::Block places_;
    std::string_view* rows_ = nullptr;
    std::size_t count_ = 0;
};

// The export of a sheet in `format` (see core::exportLyrics).
std::string exportSheet(const core::Sheet& sheet, bool utf8, core::ExportFormat format,
                        const core::SongInfo& song, std::string_view program);

// Reads the lyric file at `path` and returns its export. Throws Failure as readWholeFile does.
std::string exportLyricFile(const QString& path, core::ExportFormat format,
                            const core::SongInfo& song, std::string_view program);

// Where the export of the lyric file at `path` goes: beside it, or into `folder` when one is
// given, under the file's name with the format's extension in place of its own.
QString exportPath(const QString& path, core::ExportFormat format, const QString& folder = {});

} // namespace permina::platform
