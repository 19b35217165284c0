#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace permina::platform {

// What a file on disk was at one moment: enough to tell later whether another program has
// written, replaced or removed it since.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // last change of the content, nanoseconds since 1970
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file the path names now (through symbolic links); nothing when there is no
// file there.
std::optional<FileStamp> stampOf(const QString& path);

// The stamp of the file open on `fd`; nothing when the system cannot tell.
std::optional<FileStamp> stampOfOpen(int fd);

// How the file at a path stands against a stamp taken earlier.
enum class FileChange {
    Same,    // the very file, unchanged
    Changed, // written since, or another file now has its name
    Deleted, // no file there any more
};
FileChange changeSince(const FileStamp& earlier, const QString& path);

// Takes the new content of a file piece by piece, in order.
class ContentSink {
public:
    virtual ~ContentSink() = default;
    virtual void put(std::string_view piece) = 0;
};

// Replaces the content of the file at `path` with the `size` bytes that `writeAll` hands over,
// so that no failure leaves a damaged file: the old content stays until the new is completely on
// disk. The saved file keeps what it was: owner, group, permission bits, extended attributes,
// and its other hard links (a file with several names, or in a folder where no new file can be
// made, is written in place after a backup copy of the old content). Returns the stamp of the
// file as written. Throws Failure "cannot create" when the file cannot be written at all (a
// read-only file, a folder, a missing folder, no access, a name no file can have) and "write
// error" when the bytes could not be stored (a full disk).
FileStamp saveFile(const QString& path, std::uint64_t size,
                   const std::function<void(ContentSink&)>& writeAll);

} // namespace permina::platform
