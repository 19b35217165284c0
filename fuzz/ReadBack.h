#pragma once

#include "FuzzCheck.h"
#include "core/Export.h"
#include "core/formats/LyricFormat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace permina::fuzz {

// A reader's rows of some bytes, and its rows of their export (in the reader's format, or in the
// one named: LRC's reader reads enhanced LRC too).
struct ReadBack {
    std::vector<std::string> rows;
    std::optional<std::vector<std::string>> again; // none when the reader refused the export
};

// None when the reader refuses the bytes themselves.
inline std::optional<ReadBack> readBack(core::ExportFormat format, std::string_view bytes,
                                        std::optional<core::ExportFormat> written = {}) {
    const core::LyricReader& reader = *core::lyricFormat(format).reader;
    (void)reader.recognises(bytes);
    ReadBack read;
    try {
        read.rows = rowsOf(reader.read(bytes));
    } catch (const core::LyricReadError&) {
        return std::nullopt;
    }
    try {
        read.again =
            rowsOf(reader.read(core::exportLyrics(written.value_or(format), read.rows, {}, {})));
    } catch (const core::LyricReadError&) {
    }
    return read;
}

} // namespace permina::fuzz
