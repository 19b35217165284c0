#pragma once

#include "core/Encoding.h"
#include "core/Export.h"
#include "core/Sheet.h"
#include "platform/RowText.h"
#include "platform/SafeSave.h"

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace permina::platform {

// The sheet's rows as UTF-8 text, one at a time, each read as the list shows it: as UTF-8 or as
// Shift-JIS. A UTF-8 file's byte-order mark is not part of the text. A row that needs decoding is
// decoded into one buffer, used again for the next; the others are handed out as they lie. The
// sheet stays as it is while its rows are read.
class SheetRows final : public core::ExportRows {
public:
    // `rowsAreText`: every row of a UTF-8 sheet is known to be well-formed UTF-8 (looked
    // through already), so that its rows are handed out as they lie without a second look.
    SheetRows(const core::Sheet& sheet, core::Encoding encoding, bool rowsAreText = false)
        : sheet_(sheet), utf8_(encoding == core::Encoding::Utf8), asTheyLie_(utf8_ && rowsAreText) {
    }

    std::size_t count() const override { return sheet_.count(); }
    std::string_view row(std::size_t index) override;
    // A row's first byte tells: a "[" reads as itself either way, and no other byte becomes one.
    bool mayBeTimed(std::size_t index) override;
    bool mayBeRuby(std::size_t index) override;

private:
    const core::Sheet& sheet_;
    bool utf8_;
    bool asTheyLie_;
    RowDecoder decoder_;
    std::string text_;
    // The bytes of the row mayBeTimed was last asked about (the sheet is not changed meanwhile).
    std::size_t toldIndex_ = static_cast<std::size_t>(-1);
    std::string_view told_;
};

// Writes the export of a sheet in `format` (see core::exportLyrics) to the file at `path` while
// it is made, as saveFile writes a file under `rules`: the old file stays whole until the new one
// is wholly on disk. Returns the stamp of the file as written; throws Failure as saveFile does. A
// large sheet in an LRC form is made in parts on worker threads (the one fast path, held to the
// plain export of one thread), which are done when this returns; the sheet is only read.
FileStamp writeExport(const QString& path, const core::Sheet& sheet, core::Encoding encoding,
                      core::ExportFormat format, const core::SongInfo& song,
                      std::string_view program, const SaveRules& rules = exportRules(true, false));

// Reads the lyric file at `lyrics` and writes its export to `target` as writeExport does. Throws
// Failure as readWholeFile does, then as writeExport does. `rowsNotText`, when given, receives how
// many rows of a UTF-8 file hold bytes that are not UTF-8 (exported as replacement characters).
FileStamp exportLyricFile(const QString& lyrics, const QString& target, core::ExportFormat format,
                          const core::SongInfo& song, std::string_view program,
                          const SaveRules& rules = exportRules(true, false),
                          std::size_t* rowsNotText = nullptr);

// Where the export of the lyric file at `path` goes: beside it, or into `folder` when one is
// given, under the file's name with the format's extension in place of its own.
QString exportPath(const QString& path, core::ExportFormat format, const QString& folder = {});

// The save dialog's filter of every format, in the registry's order ("LRC (*.lrc)|*.lrc|...").
QString exportFilter();

} // namespace permina::platform
