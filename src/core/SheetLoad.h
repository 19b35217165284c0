#pragma once

#include "Encoding.h"
#include "Memory.h"
#include "Sheet.h"

namespace permina::core {

// A file's bytes made into a sheet, with the encoding its rows are read in.
struct LoadedSheet {
    Sheet sheet;
    Encoding encoding = Encoding::ShiftJis;
    // Known while loading: every row is well-formed UTF-8 (the whole file was looked at and is
    // text). False says only that it is not known; a row may still need its own look.
    bool rowsAreText = false;
};

// The one reading of a lyric file's bytes: UTF-8 when the start is well-formed UTF-8 holding a
// character beyond ASCII (a byte-order mark counts, and stays in the first row, not shown), else
// Shift-JIS; then the rows as Sheet::fromBytes cuts them. Throws std::bad_alloc as that does.
LoadedSheet loadSheet(Bytes bytes);

} // namespace permina::core
