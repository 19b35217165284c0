#pragma once

#include "RowStarts.h"

#include <cstddef>

namespace permina::core {

// The instructions that cutting bytes into rows uses: the best the processor has, or those of
// every x86-64 processor. Tests choose each in turn, so that both are checked on any machine.
enum class CutInstructions { best, plain };
void useCutInstructions(CutInstructions which);

// Cuts `size` bytes at `data` into rows: pushes onto `starts` where each row after the first
// begins. A row ends at each LF and at each CR that no LF follows, so CR LF, LF and CR each end
// one. Returns where the rows stop: at the end, or at the first zero byte, which `cutAtZero` then
// says.
std::size_t cutIntoRows(const char* data, std::size_t size, RowStarts& starts, bool& cutAtZero);

} // namespace permina::core
