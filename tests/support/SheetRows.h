#pragma once

#include "core/Sheet.h"

#include <string>
#include <vector>

namespace permina::testing {

// The rows of a sheet as strings, for comparing whole sheets in one expectation.
inline std::vector<std::string> rowsOf(const core::Sheet& sheet) {
    std::vector<std::string> rows;
    rows.reserve(sheet.count());
    for (std::size_t i = 0; i < sheet.count(); ++i) {
        rows.emplace_back(sheet.row(i));
    }
    return rows;
}

} // namespace permina::testing
