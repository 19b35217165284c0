#pragma once

#include "core/Encoding.h"
#include "core/Sheet.h"

#include <optional>

namespace permina::platform {

// The sheet's rows in Shift-JIS (code page 932), read in `encoding`, each ended by CR LF; nothing
// when a row holds a character that Shift-JIS has no place for (or bytes that are not text), so
// that a sheet is never saved in Shift-JIS with a character lost.
std::optional<core::Sheet> inShiftJis(const core::Sheet& sheet, core::Encoding encoding);

} // namespace permina::platform
