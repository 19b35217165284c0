/*
 * Installs a hand-moved counter as the program's tick source for its own lifetime; the source is
 * given its address, hence no copying.
 */
#pragma once

#include "platform/Ticks.h"

#include <cstdint>

namespace permina::testing {

// A tick counter the test moves by hand.
class FakeTicks : public platform::ReadingSource {
public:
    explicit FakeTicks(std::uint32_t start = 1000) : now_(start) { platform::setTickSource(this); }
    ~FakeTicks() override { platform::setTickSource(nullptr); }
    FakeTicks(const FakeTicks&) = delete;
    FakeTicks& operator=(const FakeTicks&) = delete;

    std::uint32_t now() override { return now_; }
    void set(std::uint32_t value) { now_ = value; }
    // Wraps modulo 2^32: 4294967295 advanced by 1 gives 0.
    void advance(std::uint32_t milliseconds) { now_ += milliseconds; }

private:
    std::uint32_t now_;
};

} // namespace permina::testing
