#include "ReadText.h"

#include "Writing.h"
#include "core/TagEdit.h"

namespace permina::core::formats {

void appendLyricText(std::string& out, std::string_view text) {
    const std::size_t from = out.size();
    appendShownText(out, text);
    // A '[' or '<' that would open a tag (or "[]") gets a word joiner after it.
    for (std::size_t at = out.find_first_of("[<", from); at != std::string::npos;
         at = out.find_first_of("[<", at + 1)) {
        const std::string_view rest = std::string_view(out).substr(at);
        if (rest.starts_with("[]") || innerTagAt(rest)) {
            out.insert(at + 1, kWordJoiner);
        }
    }
}

} // namespace permina::core::formats
