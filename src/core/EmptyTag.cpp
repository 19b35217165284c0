#include "EmptyTag.h"

#include "Sheet.h"

namespace permina::core {

bool beginsWithEmptyTag(std::string_view row) {
    return row.starts_with(kEmptyTag);
}

std::optional<std::size_t> findEmptyTagRow(const Sheet& sheet) {
    for (std::size_t i = 0; i < sheet.count(); ++i) {
        if (beginsWithEmptyTag(sheet.row(i))) {
            return i;
        }
    }
    return std::nullopt;
}

std::string fillEmptyTag(std::string_view row, std::string_view tag) {
    std::string filled;
    filled.reserve(tag.size() + row.size() - kEmptyTag.size());
    filled.append(tag);
    filled.append(row.substr(kEmptyTag.size()));
    return filled;
}

} // namespace permina::core
