#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// A save in place keeps a lasting copy of the old content until the new is wholly on disk
// (beside the file, else in the temporary folder, else in a folder only this user may write); if
// the program is killed meanwhile, recoverInterruptedSave puts the old content back. It holds the
// file while it writes, so that a read by this program meanwhile is refused rather than torn; a
// reader that holds the file for more than a few seconds gets Failure "held elsewhere" and the
// file stays as it was. Temporary files of the program's own that a killed save left (beside the
// file, or with its copy elsewhere) are removed by the next save or recovery of it.
//
// `expected`, when given, is the file the save was cleared to write: the file of that stamp's
// device and inode, or (an empty stamp) a new file only. When the name leads elsewhere by the
// time of writing, nothing is written and Failure "changed while saving" is thrown.
//
// `size` tells how many bytes `writeAll` hands over, or about as many where that is not known
// before they are made (an export). It is asked only by a save in place, which claims the room
// before it touches the old content; a save to a new file needs no count.
//
// `rules` say what else the save may do with what it finds at the name.
using ExpectedFile = std::optional<FileStamp>;
using ContentSize = std::function<std::uint64_t()>;

// One look at each folder for the temporary files killed saves left, shared by the saves of a
// batch (an export of many files into one folder): each save removes the leftovers of its own
// name that the look found, where a save alone lists its folders itself, so that a batch lists
// each folder once rather than once a file. Each leftover is still checked as a save alone
// checks it (this user's own regular file, held by no save under way) before it goes; one that a
// save killed after the look left is removed by the next save or load of its file.
class LeftoverSweep {
public:
    // The names in the folder open on `folder` that may be leftovers, listed at the first ask.
    const std::vector<std::string>& namesIn(int folder);

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::string>> listed_;
};

// Saves of many files made durable together: each save of the batch writes its new content to a
// temporary file beside its target and is held there; the batch then stores all the held
// temporaries on disk at once, gives each its target's name and makes each folder's names
// durable, a folder once. A kill or a failure at any moment leaves every target with its old
// content or its new, whole; the temporaries of a killed batch are removed by the next save or
// load of their files. (A new file's temporary has no name until it lands, where the system
// allows: a kill leaves nothing of it.) A save that must write its file in place is made whole at
// once, as alone, and told at once. A batch holds no more saves than the limit of open files leaves
// room for beside a few other batches. Held saves are committed when as many are held as the batch
// takes at once, when a save of the batch comes to a name one of them holds, by commit(), and when
// the batch goes.
class SaveBatch {
public:
    // Told once for each save of the batch that saveFile returned from, when its file has its
    // new content (`failure` null) or the save failed after all (the file then keeps its old
    // content). A save that throws is not told.
    using Landed = std::function<void(const QString& path, const QString* failure)>;
    explicit SaveBatch(Landed landed, std::size_t mostHeld = 64);
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

    // Commits the held saves; each is told before this returns.
    void commit();

    struct Held;
    // (by saveFile) Takes a save whose temporary file is written; commits when full.
    void hold(std::unique_ptr<Held> held);
    // (by saveFile) Whether a held save is to take the name in the folder open on `folder`.
    bool holds(int folder, const std::string& name) const;
    // (by saveFile) How many saves were held so far, and the word for one made whole at once.
    std::size_t heldSoFar() const { return heldSoFar_; }
    void landedAtOnce(const QString& path) { landed_(path, nullptr); }

private:
    Landed landed_;
    std::size_t mostHeld_;
    std::vector<std::unique_ptr<Held>> held_;
    std::size_t heldSoFar_ = 0;
};

struct SaveRules {
    // A symbolic link at the name is followed to the file it leads to (the user's own link to
    // the file that was read). Else the link is never written through: it is refused with
    // Failure "link at the name", or with `replaceLink` replaced itself by a new file.
    bool followLink = true;
    bool replaceLink = false;
    // An existing file at the name may be replaced; else Failure "already exists".
    bool replaceFile = true;
    // Which existing files may be written in place where no new file can take the name (a
    // folder that takes no new file, a file with other names, another user's file).
    enum class InPlace { any, ownOnly, never };
    InPlace inPlace = InPlace::any;
    // The batch's look at the folders for leftovers, when the save is one of many.
    LeftoverSweep* sweep = nullptr;
    // The batch the save lands with, when it is to wait for the others: saveFile then returns
    // the stamp the file will have, and the batch tells whether it landed.
    SaveBatch* batch = nullptr;
};

// An export's: a new file at the name, never a link followed, never another user's file written.
// Whether an existing file, or a link, may be replaced is the user's word.
SaveRules exportRules(bool replaceFile, bool replaceLink);

FileStamp saveFile(const QString& path, const ContentSize& size,
                   const std::function<void(ContentSink&)>& writeAll,
                   const ExpectedFile* expected = nullptr, const SaveRules& rules = {});

// What a killed save in place left: the record of the old content, and the file as it is now,
// which is no longer what the save left (another program wrote it since, or it is another file
// of that name).
struct StaleRecord {
    std::uint64_t keptSize = 0; // the old content the record holds
    std::int64_t keptModifiedNs = 0;
    std::uint64_t nowSize = 0; // the file now
    std::int64_t nowModifiedNs = 0;
};
// Whether to put the old content of a stale record back (true) or throw the record away (false);
// nothing keeps the record for later.
using StaleRecordAnswer = std::function<std::optional<bool>(const StaleRecord&)>;

// Puts back the old content of the file at `path` if a save in place of it was cut off (the
// program was killed while writing it): true when it did. Only a record of this very file (its
// folder, name, device and inode), of this user's own, is applied, and without a question only
// while the file is exactly what the killed save left; otherwise `stale` decides (no answer
// keeps the record). Removes leftover temporary files of earlier saves of it too. Throws Failure
// "save under way" when another save of the file holds its record: neither the file nor a read
// of it is whole until that save ends.
bool recoverInterruptedSave(const QString& path, const StaleRecordAnswer& stale = {});

// Whether a save in place of the file at `path` is under way now (its record is held): a read
// made meanwhile may have met the file half written.
bool saveUnderWay(const QString& path);

} // namespace permina::platform
