#include "SheetLoad.h"

#include "TextGuess.h"

#include <utility>

namespace permina::core {

LoadedSheet loadSheet(Bytes bytes) {
    const Encoding encoding = looksLikeUtf8(bytes) ? Encoding::Utf8 : Encoding::ShiftJis;
    return {Sheet::fromBytes(std::move(bytes)), encoding};
}

} // namespace permina::core
