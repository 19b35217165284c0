#pragma once

#include <cstdio>
#include <cstdlib>

namespace permina::fuzz {

// A broken rule is a crash, so that libFuzzer keeps the input that broke it.
inline void check(bool holds, const char* rule) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", rule);
        std::abort();
    }
}

} // namespace permina::fuzz
