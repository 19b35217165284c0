#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace permina::fuzz {

// A broken rule is a crash, so that libFuzzer keeps the input that broke it.
inline void check(bool holds, const char* rule) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", rule);
        std::abort();
    }
}

// The rows of a sheet a reader made, each of which must end with CR LF.
inline std::vector<std::string> rowsOf(const std::string& sheet) {
    std::vector<std::string> rows;
    std::size_t begin = 0;
    while (begin < sheet.size()) {
        const std::size_t end = sheet.find("\r\n", begin);
        check(end != std::string::npos, "every row ends with CR LF");
        rows.push_back(sheet.substr(begin, end - begin));
        begin = end + 2;
    }
    return rows;
}

} // namespace permina::fuzz
