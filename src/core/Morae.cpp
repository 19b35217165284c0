/*
 * Splits a reading into morae in one pass over its characters, as byte ranges that leave spaces
 * out.
 */
#include "Morae.h"

#include "Kana.h"

namespace permina::core {

std::vector<Mora> morae(std::string_view reading, Encoding encoding) {
    std::vector<Mora> result;
    bool canJoin = false; // a small kana here joins the last mora
    for (std::size_t at = 0; at < reading.size();) {
        const std::size_t length = characterLength(reading, at, encoding);
        const char32_t c = codePoint(reading.substr(at, length), encoding);
        if (c == ' ' || c == '\t' || c == 0x3000) {
            canJoin = false;
        } else if (isSmallKana(c) && canJoin) {
            // In UTF-8 "きゃ" is one mora, [0, 6). A small kana at the start or after a space has
            // nothing to join and becomes its own.
            result.back().end = at + length;
        } else {
            result.push_back({at, at + length});
            canJoin = true;
        }
        at += length;
    }
    return result;
}

} // namespace permina::core
