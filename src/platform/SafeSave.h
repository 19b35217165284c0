#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

// Whether two stamps are of one file (the same device and inode), whatever its content now.
bool sameFile(const FileStamp& one, const FileStamp& other);

// What the path leads to now, for a save about to write it: the file's stamp, nothing when no
// file is there (or a folder, which the save itself refuses). Throws Failure "cannot create" when
// the system will not tell (a folder on the way that may not be searched, a link it will not
// follow): a file may well be there.
std::optional<FileStamp> stampBeforeSave(const QString& path);

// Where the symbolic link at the path leads; empty when the path is no link.
QString linkTarget(const QString& path);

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
    // Several pieces in order, taken at once: a file is written in fewer and larger writes,
    // which the kernel stores in larger pages. The pieces are done with when this returns.
    virtual void putAll(std::span<const std::string_view> pieces) {
        for (const std::string_view piece : pieces) {
            put(piece);
        }
    }
};

// Replaces the content of the file at `path` with the bytes that `writeAll` hands over, so that
// no failure leaves a damaged file: the old content stays until the new is completely on
// disk. The saved file keeps what it was: owner, group, permission bits, extended attributes,
// and its other hard links (a file with several names, or in a folder where no new file can be
// made, is written in place after a backup copy of the old content). Returns the stamp of the
// file as written. Throws Failure "cannot create" when the file cannot be written at all (a
// read-only file, a folder, a missing folder, no access, a name no file can have) and "write
// error" when the bytes could not be stored (a full disk).
//
// A save in place keeps a lasting copy of the old content until the new is wholly on disk; if
// the program is killed meanwhile, recoverInterruptedSave puts the old content back. Temporary
// files of the program's own that a killed save left beside the file are removed by the next
// save or recovery of it.
//
// `expected`, when given, is the file the save was cleared to write: the file of that stamp's
// device and inode, or (an empty stamp) a new file only. When the name leads elsewhere by the
// time of writing, nothing is written and Failure "changed while saving" is thrown.
//
// `size` tells how many bytes `writeAll` hands over, or about as many where that is not known
// before they are made (an export). It is asked only by a save in place, which claims the room
// before it touches the old content; a save to a new file needs no count.
using ExpectedFile = std::optional<FileStamp>;
using ContentSize = std::function<std::uint64_t()>;
FileStamp saveFile(const QString& path, const ContentSize& size,
                   const std::function<void(ContentSink&)>& writeAll,
                   const ExpectedFile* expected = nullptr);

// Puts back the old content of the file at `path` if a save in place of it was cut off (the
// program was killed while writing it): true when it did. Removes leftover temporary files of
// earlier saves of it too.
bool recoverInterruptedSave(const QString& path);

} // namespace permina::platform
