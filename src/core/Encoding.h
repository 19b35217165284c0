#pragma once

#include <cstdint>

namespace permina::core {

// How a sheet's bytes are read as characters: where a character's bytes end, and how a row is
// decoded to be shown or exported. The bytes themselves never change with it.
enum class Encoding : std::uint8_t {
    ShiftJis, // code page 932
    Utf8,
};

} // namespace permina::core
