#pragma once

#include "SheetLoad.h"
#include "formats/LyricFormat.h"

#include <cstdint>
#include <string_view>

namespace permina::core {

// How a lyric file is read: the format whose reader makes its rows, or nothing for the program's
// own tagged text. A ".txt" file is always tagged text. Otherwise what the bytes look like decides
// (the formats with a fixed opening before LRC, whose look is the loosest); the extension (without
// its dot, in any case) only tells the two LRC forms apart. A file that looks like no format is
// tagged text, whatever its name, as it always was. Only the start of `bytes` is looked at.
const LyricFormat* formatToRead(std::string_view extension, std::string_view bytes);

// A file of another format read into rows of the sheet, with what the reader passed over.
struct ImportedSheet {
    LoadedSheet loaded;
    ReadReport report;
};

// The rows `format`'s reader makes of `bytes`, in UTF-8. Throws
// LyricReadError (the file refused, with its line) and std::bad_alloc.
ImportedSheet importSheet(const LyricFormat& format, std::string_view bytes);

// The offset an LRC sheet's head holds ("[offset:+500]" before its first timed row), which LRC
// readers subtract from every time: a positive one shows the lyrics earlier. 0 without one.
std::int64_t lrcOffsetMs(ExportRows& rows);

} // namespace permina::core
