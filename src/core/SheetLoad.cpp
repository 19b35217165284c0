#include "SheetLoad.h"

#include "TextGuess.h"

#include <utility>

namespace permina::core {

LoadedSheet loadSheet(Bytes bytes) {
    // Rows are cut at ASCII bytes only, so a file that is text has rows that are each text.
    const TextLook look = lookAtText(bytes);
    return {.sheet = Sheet::fromBytes(std::move(bytes)),
            .encoding = look.utf8 ? Encoding::Utf8 : Encoding::ShiftJis,
            .rowsAreText = look.utf8 && look.allWellFormed};
}

} // namespace permina::core
