#pragma once

#include <iconv.h>

#include "core/Encoding.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace permina::test {

// The bytes of a UTF-8 text in code page 932, so that a table of cases can be written once and
// read in both encodings.
inline std::string shiftJis(const std::string& utf8) {
    iconv_t convert = iconv_open("CP932", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("no CP932 converter");
    }
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size();
    std::size_t room = out.size();
    const std::size_t done = iconv(convert, &from, &left, &to, &room);
    iconv_close(convert);
    if (done == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("not in CP932: " + utf8);
    }
    out.resize(out.size() - room);
    return out;
}

// Both encodings, for tables run in each.
inline constexpr core::Encoding kBothEncodings[] = {core::Encoding::Utf8, core::Encoding::ShiftJis};

// A UTF-8 text in `encoding`.
inline std::string in(core::Encoding encoding, const std::string& utf8) {
    return encoding == core::Encoding::Utf8 ? utf8 : shiftJis(utf8);
}

// The bytes of a file of `rows` (written in UTF-8) in `encoding`, each row ending in CR LF.
inline std::string sheetBytes(core::Encoding encoding, const std::vector<std::string>& rows) {
    std::string bytes;
    for (const std::string& row : rows) {
        bytes += in(encoding, row) + "\r\n";
    }
    return bytes;
}

} // namespace permina::test
