#pragma once

#include "core/Sheet.h"

#include <optional>

namespace permina::platform {

// The content of the regular file open for reading on `fd`, mapped into memory instead of copied,
// where the file can be held still: under a read lease, which the kernel breaks before any
// program (this one too) opens the file for writing or truncates it. When that happens the
// mapping first becomes a private copy of the bytes, so they stay readable and never change,
// exactly as if they had been read. Empty when the file cannot be held so (another user's file,
// a file open for writing elsewhere, a network or user-space file system, an empty file, no
// memory): read it then. `fd` stays the caller's to close.
//
// The lease is watched by a signal sent to the thread that calls this; the bytes are best
// released on that thread too.
std::optional<core::Bytes> mapHeldFile(int fd);

// True while `bytes` are still a file's own pages under a lease, false once they are a copy or
// were read.
bool isHeldMapping(const core::Bytes& bytes);

} // namespace permina::platform
