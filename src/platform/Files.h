#pragma once

#include "core/Sheet.h"
#include "platform/SafeSave.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace permina::platform {

// The whole content of a file, as bytes, read into memory of the program's own; `stamp`, when
// given, receives the stamp of the file as read. Throws Failure "cannot open" when the path names
// no file, names a folder or a device, or cannot be read, "changed while reading" when another
// program kept writing it through several reads, "save under way" while a save in place of it
// holds it, and "cannot insert line" when there is no memory for it.
core::Bytes readWholeFile(const QString& path, FileStamp* stamp = nullptr);

// Thrown by readLyricBytes when the flag it watches is set: nothing of the read is kept.
struct ReadCancelled {};

// The bytes of a lyric file, as readWholeFile reads them (and failing as it does), but only up to
// and including the first zero byte: the rows end there, so the rest is never read into memory,
// and a read cut short keeps no more memory than it holds. Between pieces it looks at
// `cancelled`, when given, and throws ReadCancelled once it is set. May run on any thread.
core::Bytes readLyricBytes(const QString& path, FileStamp* stamp = nullptr,
                           const std::atomic<bool>* cancelled = nullptr);

// Seam: a test makes the disk slow by waiting here before each piece readLyricBytes reads (from
// the reading thread); an empty function restores the plain read.
void setBeforeEachPiece(std::function<void()> wait);

// The size of the file at the path, or nothing when the system cannot tell (no such file).
std::optional<std::uint64_t> fileSize(const QString& path);

// Replaces the content of the file with `bytes`, as saveFile does: on any failure the old file is
// left as it was, and the file keeps its owner, permissions, attributes and hard links. Returns
// the stamp of the file as written. Throws Failure "cannot create" when the file cannot be
// written (a read-only file, a folder, a missing folder, no access) and "write error" when not
// every byte could be stored.
FileStamp writeWholeFile(const QString& path, std::string_view bytes);

// Replaces the file with the file bytes of the sheet, as writeWholeFile does, but without
// joining them into one buffer first: a large file costs no second copy in memory.
// `expected` as for saveFile.
FileStamp writeSheet(const QString& path, const core::Sheet& sheet,
                     const ExpectedFile* expected = nullptr, const SaveRules& rules = {});

// True when a file (not a folder) exists at the path (a path as FilePath.h describes it).
bool fileExists(const QString& path);

// The folder of the running executable, ending in "/".
QString executableFolder();

// The help page for a program in `programFolder` (ending in "/"): "help.html" beside the program,
// as in the build tree, or else in the installed data folder "../share/permina/". Empty when
// neither is a file.
QString findHelpPage(const QString& programFolder);

} // namespace permina::platform
