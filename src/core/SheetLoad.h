#pragma once

#include "Encoding.h"
#include "Memory.h"
#include "Sheet.h"

namespace permina::core {

// A file's bytes made into a sheet, with the encoding its rows are read in.
struct LoadedSheet {
    Sheet sheet;
    Encoding encoding = Encoding::ShiftJis;
};

// The one reading of a lyric file's bytes: UTF-8 when the start is well-formed UTF-8 holding a
// character beyond ASCII (a byte-order mark counts, and stays in the first row, not shown), else
// Shift-JIS; then the rows as Sheet::fromBytes cuts them. Throws std::bad_alloc as that does.
LoadedSheet loadSheet(Bytes bytes);

} // namespace permina::core
