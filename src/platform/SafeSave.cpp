#include "SafeSave.h"

#include "Failure.h"
#include "FilePath.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif
#else
#include <QDateTime>
#include <QSaveFile>
#endif

namespace permina::platform {

namespace {

[[noreturn]] void cannotCreate(const QString& path) {
    throw Failure(texts::cannotCreateFile(displayPath(path)));
}

[[noreturn]] void writeError() {
    throw Failure(texts::streamWriteError());
}

// Gathers small pieces into chunks, so that a sheet of short rows costs few writes; pieces large
// enough to be written at once go straight through, without a copy. `write` stores every byte of
// the pieces it is given, in order, or throws.
template <typename Write> class ChunkedSink : public ContentSink {
public:
    explicit ChunkedSink(Write write) : write_(std::move(write)) { chunk_.reserve(kChunk); }

    void put(std::string_view piece) override {
        if (chunk_.size() + piece.size() > kChunk || piece.size() >= kLarge) {
            flush();
        }
        if (piece.size() >= kLarge) {
            write_(std::span(&piece, 1));
        } else {
            chunk_.append(piece);
        }
    }

    void putAll(std::span<const std::string_view> pieces) override {
        flush();
        write_(pieces);
    }

    void flush() {
        if (!chunk_.empty()) {
            const std::string_view chunk = chunk_;
            write_(std::span(&chunk, 1));
            chunk_.clear();
        }
    }

private:
    static constexpr std::size_t kChunk = std::size_t{256} * 1024;
    static constexpr std::size_t kLarge = kChunk / 4;
    Write write_;
    std::string chunk_;
};

} // namespace

#ifdef Q_OS_UNIX

namespace {

FileStamp stampFrom(const struct stat& status) {
    return FileStamp{
        static_cast<std::uint64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
        static_cast<std::uint64_t>(status.st_ino), static_cast<std::uint64_t>(status.st_dev)};
}

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over to be closed elsewhere.
    int release() { return std::exchange(fd_, -1); }
    // Closes now, saying whether the system took every byte (some file systems tell only here).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    void reset() {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }
    int fd_;
};

// How much written content is sent on to the disk at a time.
constexpr off_t kWritebackStep = off_t{1} << 20;

// Writes the pieces in order with as few calls as the kernel allows.
bool writeFully(int fd, std::span<const std::string_view> pieces) {
    constexpr std::size_t kMostPieces = 64; // far under any system's IOV_MAX
    std::array<iovec, kMostPieces> vector{};
    while (!pieces.empty()) {
        const std::size_t count = std::min(pieces.size(), kMostPieces);
        std::size_t left = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // writev only reads from the pieces.
            vector[i] = {const_cast<char*>(pieces[i].data()), pieces[i].size()}; // NOLINT
            left += pieces[i].size();
        }
        std::size_t first = 0;
        while (left > 0) {
            const ssize_t got =
                ::writev(fd, vector.data() + first, static_cast<int>(count - first));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            left -= static_cast<std::size_t>(got);
            // Past the pieces written whole, into the one written in part.
            auto done = static_cast<std::size_t>(got);
            while (first < count && done > 0 && done >= vector[first].iov_len) {
                done -= vector[first].iov_len;
                ++first;
            }
            if (done > 0) {
                vector[first].iov_base = static_cast<char*>(vector[first].iov_base) + done;
                vector[first].iov_len -= done;
            }
        }
        pieces = pieces.subspan(count);
    }
    return true;
}

bool writeFully(int fd, std::string_view bytes) {
    return writeFully(fd, std::span(&bytes, 1));
}

// Copies every byte of `from` (from `at` on) to `to` at its current position: inside the
// kernel where the file systems allow it, else through a buffer from where that stopped. The
// buffer also has the last word on the end, as some file systems report none too early.
bool copyContent(int from, int to, off_t at = 0) {
#ifdef Q_OS_LINUX
    constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
    for (;;) {
        const ssize_t got = ::copy_file_range(from, &at, to, nullptr, kMostAtOnce, 0);
        if (got > 0 || (got < 0 && errno == EINTR)) {
            continue;
        }
        if (got < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
            errno != EOPNOTSUPP && errno != EBADF && errno != EPERM) {
            return false;
        }
        break;
    }
#endif
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!writeFully(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return false;
        }
        at += got;
    }
}

// Writes the content at the file's offset. Each stretch written is sent on to the disk at once
// (without waiting for it), so that the disk works while the rest is made and written, and the
// sync at the end finds little left to do. Only a hint: the sync still decides. `step`, when
// given, is told before every write where it ends, and after it that it is done (-1).
void writeContent(int fd, const std::function<void(ContentSink&)>& writeAll,
                  const std::function<void(off_t)>& step = {}) {
    off_t sent = ::lseek(fd, 0, SEEK_CUR);
    off_t end = sent;
    const auto write = [&](std::span<const std::string_view> pieces) {
        off_t stepEnd = end;
        for (const std::string_view piece : pieces) {
            stepEnd += static_cast<off_t>(piece.size());
        }
        if (step) {
            step(stepEnd);
        }
        const bool whole = writeFully(fd, pieces);
        if (step) {
            step(-1);
        }
        if (!whole) {
            writeError();
        }
        end = stepEnd;
#ifdef Q_OS_LINUX
        if (sent >= 0 && end - sent >= kWritebackStep) {
            ::sync_file_range(fd, sent, end - sent, SYNC_FILE_RANGE_WRITE);
            sent = end;
        }
#endif
    };
    ChunkedSink<decltype(write)> sink(write);
    writeAll(sink);
    sink.flush();
}

// Temporary files of a save of `name` are named ".<name>.permina-<number>.tmp", so that a save or
// load of that name can find those a killed save left behind.
std::string temporaryPrefix(const std::string& name) {
    return "." + name + ".permina-";
}

// A fresh file with an unused name in a folder, for the new content or a backup, locked while
// this save has it: a temporary file that nobody holds is a leftover.
Descriptor createUnique(int folder, const std::string& prefix, std::string& name, mode_t mode) {
    thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string number = std::to_string(random() % 100'000'000) + ".tmp";
        name = prefix + number;
        if (name.size() > NAME_MAX) {
            name = ".permina-" + number; // a name too long to carry along
        }
        const int fd = ::openat(folder, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return Descriptor(fd);
        }
        if (errno != EEXIST) {
            return Descriptor(-1);
        }
    }
    errno = EEXIST;
    return Descriptor(-1);
}

// A fresh file in the folder that has no name yet, for the content of a new file: it takes its
// name once whole (linkUnnamed), and a kill before leaves nothing in the folder to clear up. A
// name is one change to the folder where a temporary and its rename are three. Nothing where the
// system has no such files (an older kernel, a file system without them) or no way to name them
// after (no /proc): a named temporary does then.
Descriptor createUnnamed(int folder) {
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (canName) {
        return Descriptor(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    }
#else
    (void)folder;
#endif
    return Descriptor(-1);
}

// Gives the file of createUnnamed, open on `fd`, its name; never in place of a file there
// (EEXIST), like a new file's rename.
bool linkUnnamed(int fd, int folder, const std::string& name) {
    const std::string open = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, open.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool isOurRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

// The temporary name a file gets in place of one too long to carry the file's name along.
const std::string kShortPrefix = ".permina-";

// The names in a folder that may be temporary files of ours: "<anything>permina-<...>.tmp".
std::vector<std::string> mayBeLeftovers(int folder) {
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName(entry->d_name);
        if (entryName.ends_with(".tmp") && entryName.find("permina-") != std::string_view::npos) {
            names.emplace_back(entryName);
        }
    }
    ::closedir(dir);
    return names;
}

// "<prefix><digits>.tmp": a temporary file of a save under `prefix`.
bool isLeftoverName(std::string_view entryName, const std::string& prefix) {
    if (!entryName.starts_with(prefix) || !entryName.ends_with(".tmp") ||
        entryName.size() < prefix.size() + 4) {
        return false;
    }
    const std::string_view number =
        entryName.substr(prefix.size(), entryName.size() - prefix.size() - 4);
    return !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the temporary files that killed saves left in the folder under `prefix`: this user's
// own regular files of our naming that no save under way holds. With a sweep, the folder is
// listed once for the whole batch.
void removeLeftovers(int folder, const std::string& prefix, LeftoverSweep* sweep) {
    std::vector<std::string> listed;
    const std::vector<std::string>& names =
        sweep != nullptr ? sweep->namesIn(folder) : (listed = mayBeLeftovers(folder));
    std::vector<std::string> leftovers;
    for (const std::string& entryName : names) {
        if (isLeftoverName(entryName, prefix)) {
            leftovers.push_back(entryName);
        }
    }
    for (const std::string& leftover : leftovers) {
        const Descriptor file(
            ::openat(folder, leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.valid() && isOurRegularFile(file.get()) &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(folder, leftover.c_str(), 0);
        }
    }
}

// Errors that say "you may not" or "this file system cannot", as opposed to a real failure.
bool notPermittedOrSupported(int error) {
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP;
}

// Copies the extended attributes (ACLs among them) of the open file `from` to the open file `to`.
// Those this user may not set or this file system does not keep are left out.
bool copyAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#ifdef Q_OS_LINUX
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0) {
            return notPermittedOrSupported(errno);
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return notPermittedOrSupported(errno);
        }
    }
    std::string value;
    for (std::size_t at = 0; at < names.size();
         at += std::char_traits<char>::length(&names[at]) + 1) {
        const char* name = &names[at];
        ssize_t got = -1;
        do {
            const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0) {
                break;
            }
            value.resize(static_cast<std::size_t>(size));
            got = ::fgetxattr(from, name, value.data(), value.size());
        } while (got < 0 && errno == ERANGE);
        if (got < 0) {
            if (errno == ENODATA || notPermittedOrSupported(errno)) {
                continue;
            }
            return false;
        }
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0 &&
            !notPermittedOrSupported(errno)) {
            return false;
        }
    }
#endif
    return true;
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// A folder only this user may write: their runtime folder, else one made in their home. Records
// go there when others can take (or have taken) the names beside the file and in the temporary
// folder. Invalid when there is none.
Descriptor privateFolder(bool make) {
    const auto onlyOurs = [](Descriptor folder) {
        struct stat status {};
        if (!folder.valid() || ::fstat(folder.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
            return Descriptor(-1);
        }
        return folder;
    };
    const auto openFolder = [](const std::string& path) {
        return Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    };
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        if (Descriptor folder = onlyOurs(openFolder(runtime)); folder.valid()) {
            return folder;
        }
    }
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        return Descriptor(-1);
    }
    const std::string cache = std::string(home) + "/.cache";
    const std::string ours = cache + "/permina";
    if (make) {
        ::mkdir(cache.c_str(), 0700);
        ::mkdir(ours.c_str(), 0700);
    }
    return onlyOurs(openFolder(ours));
}

// The name of the record of a save in place under way: the old content of the file, kept until
// the new is wholly on disk. The file's device, inode and birth (where the file system keeps
// one) find it; the record itself names the file it belongs to (see RecordHeader).
std::string recordName(int fd, const struct stat& file) {
    std::string birth = "0";
#ifdef STATX_BTIME
    struct statx extended {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        birth = std::to_string(extended.stx_btime.tv_sec) + "." +
                std::to_string(extended.stx_btime.tv_nsec);
    }
#else
    (void)fd;
#endif
    return "permina-restore-" + std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino) +
           "-" + birth;
}

// The start of a record, before the old content. An inode number may come back for another file
// once the first is gone, and a file may be changed by others after a save was killed: the
// record is applied only to the file of its path, and without asking only while the file is as
// the save left it: as after its last write (`leftSize`, `leftModifiedNs`), or as a write cut
// off by the kill can have left it (`stepStartNs` to `stepEnd`: a size between the two ends and
// a change time soon after the write began; a kill lands long before anyone else's edit).
struct RecordHeader {
    std::array<char, 8> magic{'P', 'E', 'R', 'M', 'R', 'E', 'C', '2'};
    std::int64_t leftSize = 0;
    std::int64_t leftModifiedNs = 0;
    std::int64_t stepStartNs = 0; // 0: no write under way
    std::int64_t stepEnd = 0;
    std::int64_t keptSize = 0;
    std::int64_t keptModifiedNs = 0;
    std::uint32_t pathLength = 0;
    // the path's bytes follow, then the old content
};
constexpr off_t kLeftAt = offsetof(RecordHeader, leftSize);
constexpr std::int64_t kLongestCutWriteNs = std::int64_t{10} * 1'000'000'000;
constexpr std::uint32_t kLongestRecordPath = 1U << 16;

std::int64_t modifiedNs(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
           status.st_mtim.tv_nsec;
}

bool writeHeader(int record, const struct stat& file, const std::string& path) {
    RecordHeader header;
    header.leftSize = header.keptSize = static_cast<std::int64_t>(file.st_size);
    header.leftModifiedNs = header.keptModifiedNs = modifiedNs(file);
    header.pathLength = static_cast<std::uint32_t>(path.size());
    return writeFully(record, std::string_view(reinterpret_cast<const char*>(&header), // NOLINT
                                               sizeof header)) &&
           writeFully(record, path);
}

// The header of a record of the file at `path`, and where its old content starts; nothing when
// it is no record, or another file's.
std::optional<std::pair<RecordHeader, off_t>> readHeader(int record, const std::string& path) {
    RecordHeader header;
    const RecordHeader expected;
    if (::pread(record, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        header.magic != expected.magic || header.pathLength != path.size() ||
        header.pathLength > kLongestRecordPath) {
        return std::nullopt;
    }
    std::string named(header.pathLength, '\0');
    if (::pread(record, named.data(), named.size(), sizeof header) !=
            static_cast<ssize_t>(named.size()) ||
        named != path) {
        return std::nullopt;
    }
    return std::pair{header, static_cast<off_t>(sizeof header + named.size())};
}

// Where the record of a file goes: beside it (hidden), else in the temporary folder under this
// user's number, else in a folder only this user may write. Each is looked for when the file is
// next loaded or saved.
struct RecordPlace {
    Descriptor folder;
    std::string prefix; // of the temporary file the record is written as
    std::string name;
};

// The prefix of temporary files in the folder only this user may write.
const std::string kPrivatePrefix = "permina-tmp-";

std::vector<RecordPlace> recordPlaces(int besideFile, const std::string& fileName,
                                      const std::string& record) {
    std::vector<RecordPlace> places;
    places.push_back({Descriptor(::fcntl(besideFile, F_DUPFD_CLOEXEC, 0)),
                      temporaryPrefix(fileName), "." + record});
    const std::string user = "permina-" + std::to_string(::geteuid()) + "-";
    places.push_back(
        {Descriptor(::open(temporaryFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
         user + "tmp-", user + record});
    places.push_back({privateFolder(false), kPrivatePrefix, record});
    return places;
}

// Opens what is at a record's name without waiting on it (a pipe or device planted there) and
// without following a link: only a regular file of this user's own is a record.
Descriptor openRecord(const RecordPlace& place) {
    if (!place.folder.valid()) {
        return Descriptor(-1);
    }
    Descriptor record(::openat(place.folder.get(), place.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!record.valid() || !isOurRegularFile(record.get())) {
        return Descriptor(-1);
    }
    return record;
}

// A lasting copy of a file's old content, made before the file is written over. Once the copy
// is whole on disk it takes the name of the file's record, so that a program killed while writing
// leaves a record that the next load or save of the file rolls back from, and never a file that is
// half new and half old. The copy stays locked while the save is under way. Removed when the save
// is done or the old content is back.
class Backup {
public:
    Backup() = default;
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;
    ~Backup() {
        if (folder_.valid() && !keep_) {
            ::unlinkat(folder_.get(), name_.c_str(), 0);
            ::fsync(folder_.get());
        }
    }

    bool make(int besideFile, const std::string& fileName, const std::string& filePath, int file,
              const struct stat& status) {
        const std::string record = recordName(file, status);
        for (RecordPlace& place : recordPlaces(besideFile, fileName, record)) {
            if (makeIn(place, filePath, file, status)) {
                return true;
            }
        }
        // Only when others hold both usual names: the folder only this user may write is made.
        RecordPlace last{privateFolder(true), kPrivatePrefix, record};
        return makeIn(last, filePath, file, status);
    }

    // Notes the file as the save has left it so far.
    void noteLeft(int file) {
        struct stat status {};
        if (::fstat(file, &status) == 0) {
            left_ = {static_cast<std::int64_t>(status.st_size), modifiedNs(status), 0, 0};
            [[maybe_unused]] const ssize_t put =
                ::pwrite(copy_.get(), left_.data(), sizeof left_, kLeftAt);
        }
    }
    // Notes a write about to make the file end at `end`.
    void noteStep(off_t end) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now); // the clock file times are taken from
        left_[2] = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        left_[3] = end;
        [[maybe_unused]] const ssize_t put =
            ::pwrite(copy_.get(), left_.data(), sizeof left_, kLeftAt);
    }

    // Puts the old content back into the file; the record stays on disk if that fails.
    void restoreInto(int file, off_t size) {
        const bool restored = ::lseek(file, 0, SEEK_SET) == 0 &&
                              copyContent(copy_.get(), file, contentAt_) &&
                              ::ftruncate(file, size) == 0 && ::fsync(file) == 0;
        keep_ = !restored;
    }

private:
    bool makeIn(RecordPlace& place, const std::string& filePath, int file,
                const struct stat& status) {
        if (!place.folder.valid()) {
            return false;
        }
        std::string temporary;
        Descriptor copy = createUnique(place.folder.get(), place.prefix, temporary, 0600);
        if (!copy.valid()) {
            return false;
        }
        contentAt_ = static_cast<off_t>(sizeof(RecordHeader) + filePath.size());
        if (writeHeader(copy.get(), status, filePath) && copyContent(file, copy.get()) &&
            ::fsync(copy.get()) == 0 &&
            ::renameat(place.folder.get(), temporary.c_str(), place.folder.get(),
                       place.name.c_str()) == 0) {
            ::fsync(place.folder.get()); // the record lasts before the file is touched
            // The file as the header found it: each step noted from here keeps it.
            left_ = {static_cast<std::int64_t>(status.st_size), modifiedNs(status), 0, 0};
            folder_ = std::move(place.folder);
            copy_ = std::move(copy);
            name_ = place.name;
            return true;
        }
        ::unlinkat(place.folder.get(), temporary.c_str(), 0);
        return false;
    }

    Descriptor folder_;
    Descriptor copy_;
    std::string name_;
    off_t contentAt_ = 0;
    std::array<std::int64_t, 4> left_{}; // as the header's, from leftSize on
    bool keep_ = false;
};

// Gives the temporary file the name; a new file never replaces one that came meanwhile.
bool renameInto(int folder, const std::string& from, const std::string& to, bool onlyIfFree) {
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (onlyIfFree) {
        if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return false;
        }
    }
#else
    (void)onlyIfFree;
#endif
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

// Removes a temporary file unless told it has taken the file's place.
class TemporaryName {
public:
    TemporaryName(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
    ~TemporaryName() {
        if (!name_.empty()) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    void release() { name_.clear(); }

private:
    int folder_;
    std::string name_;
};

// Holds the file while it is half written: a read of ours meanwhile is told so, never torn. A read
// under way is waited for a little; whoever holds the file longer (another user who may read it,
// say) does not keep the save waiting.
bool lockForWriting(int fd) {
    constexpr int kTries = 300;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return true; // a file system without locks: nothing to wait for
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Writes the new content over the file itself, keeping its inode and so every name, owner and
// attribute it has. The backup puts the old content back if the new cannot be stored in full.
FileStamp writeInPlace(const QString& path, int folder, const std::string& name,
                       const std::string& filePath, const struct stat& old,
                       [[maybe_unused]] const ContentSize& size,
                       const std::function<void(ContentSink&)>& writeAll) {
    const off_t oldSize = old.st_size;
    Descriptor file(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!file.valid() || ::fstat(file.get(), &opened) != 0) {
        cannotCreate(path);
    }
    if (opened.st_dev != old.st_dev || opened.st_ino != old.st_ino) {
        throw Failure(texts::changedWhileSaving(displayPath(path)));
    }
    if (!lockForWriting(file.get())) {
        throw Failure(texts::heldElsewhere(displayPath(path)));
    }
    Backup backup;
    if (!backup.make(folder, name, filePath, file.get(), opened)) {
        writeError();
    }
    // Every change of the file, its times too, is a step the record knows of.
    backup.noteStep(oldSize);
#ifdef Q_OS_LINUX
    // Claim the room first: a full disk is then found before the old content is touched.
    if (const std::uint64_t newSize = size();
        newSize > static_cast<std::uint64_t>(oldSize) &&
        ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        writeError();
    }
#endif
    backup.noteLeft(file.get());
    const auto step = [&](off_t end) {
        if (end >= 0) {
            backup.noteStep(end);
        } else {
            backup.noteLeft(file.get());
        }
    };
    struct stat written {};
    try {
        writeContent(file.get(), writeAll, step);
        const off_t end = ::lseek(file.get(), 0, SEEK_CUR);
        step(end);
        const bool cut = end >= 0 && ::ftruncate(file.get(), end) == 0;
        step(-1);
        if (!cut || ::fsync(file.get()) != 0 || ::fstat(file.get(), &written) != 0) {
            writeError();
        }
    } catch (...) {
        backup.restoreInto(file.get(), oldSize);
        throw;
    }
    return stampFrom(written);
}

} // namespace

// A save of a batch whose new content is written to its temporary file (open, and so held
// against the removal of leftovers), waiting for the batch's commit to take its target's name.
struct SaveBatch::Held {
    QString path;
    int folder = -1; // open, its own descriptor
    int temp = -1;
    std::string tempName;
    std::string name;
    bool onlyIfFree = false; // a new file, which takes a free name only
    bool overLink = false;   // in place of a link, which must still be one
    bool unnamed = false;    // the temporary has no name (createUnnamed): it goes when closed
    bool placed = false;     // the temporary has taken the name

    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        closeTemp();
        if (folder >= 0) {
            if (!placed && !unnamed) {
                ::unlinkat(folder, tempName.c_str(), 0);
            }
            ::close(folder);
        }
    }
    // Closes the temporary file, saying whether the system took every byte.
    bool closeTemp() { return temp < 0 || ::close(std::exchange(temp, -1)) == 0; }
};

namespace {

// Writes the new content to a fresh file in the folder and renames it over the old one, which
// so stays whole until the last moment. The fresh file takes the old one's owner, group,
// attributes and permission bits. Nothing when it cannot have them, or the folder takes no new
// file: the file is then to be written in place. With no old file, the new one takes a free name,
// or that of a link (`overLink`), never that of a file.
std::optional<FileStamp> replaceByRename(const QString& path, int oldFile, int folder,
                                         const std::string& name, const struct stat* old,
                                         bool overLink,
                                         const std::function<void(ContentSink&)>& writeAll,
                                         SaveBatch* batch) {
    std::string tempName;
    // A new file gets the usual permissions (the umask applies); a replacement gets the old ones.
    // A new file needs no name before it is whole; one that replaces a file or a link does, for
    // the rename that puts it in the other's place at once.
    const bool onlyIfFree = old == nullptr && !overLink;
    Descriptor temp = onlyIfFree ? createUnnamed(folder) : Descriptor();
    const bool unnamed = temp.valid();
    if (!unnamed) {
        temp = createUnique(folder, temporaryPrefix(name), tempName, old ? 0600 : 0666);
    }
    if (!temp.valid()) {
        if (old && (errno == EACCES || errno == EPERM)) {
            return std::nullopt;
        }
        if (errno == ENOSPC || errno == EDQUOT) {
            writeError();
        }
        cannotCreate(path);
    }
    TemporaryName tempGuard(folder, tempName);
    if (old) {
        struct stat mine {};
        if (::fstat(temp.get(), &mine) != 0) {
            writeError();
        }
        if ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) &&
            ::fchown(temp.get(), old->st_uid, old->st_gid) != 0) {
            return std::nullopt; // only the file itself can keep its owner
        }
        if (!copyAttributes(oldFile, temp.get()) ||
            ::fchmod(temp.get(), old->st_mode & 07777) != 0) {
            writeError();
        }
    }
    writeContent(temp.get(), writeAll);
    struct stat written {};
    // Another user's file in a folder not ours may refuse the rename at the end, and only a save
    // at once can then write it in place: such a save is not held.
    if (batch != nullptr && (old == nullptr || old->st_uid == ::geteuid())) {
        if (::fstat(temp.get(), &written) != 0) {
            writeError();
        }
#ifdef Q_OS_LINUX
        // Started on its way to the disk now, so that the batch's sync finds it there or nearly.
        ::sync_file_range(temp.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        auto held = std::make_unique<SaveBatch::Held>();
        held->path = path;
        held->folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (held->folder < 0) {
            writeError();
        }
        held->temp = temp.release();
        held->tempName = tempName;
        held->name = name;
        held->onlyIfFree = onlyIfFree;
        held->overLink = overLink;
        held->unnamed = unnamed;
        tempGuard.release(); // the batch removes it unless it takes the file's place
        batch->hold(std::move(held));
        return stampFrom(written);
    }
    if (::fsync(temp.get()) != 0 || ::fstat(temp.get(), &written) != 0) {
        writeError();
    }
    if (unnamed) {
        if (!linkUnnamed(temp.get(), folder, name)) {
            if (errno == EEXIST) { // a file came to the name meanwhile: it is not ours to replace
                throw Failure(texts::changedWhileSaving(displayPath(path)));
            }
            writeError();
        }
        // The sync above has stored every byte: a close cannot lose one now.
        ::fsync(
            folder); // the new name survives a power cut; some file systems cannot sync a folder
        return stampFrom(written);
    }
    if (!temp.close()) {
        writeError();
    }
    if (overLink) {
        struct stat there {};
        if (::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISLNK(there.st_mode)) {
            throw Failure(texts::changedWhileSaving(displayPath(path)));
        }
    }
    if (!renameInto(folder, tempName, name, old == nullptr && !overLink)) {
        if (old && (errno == EPERM || errno == EACCES)) {
            return std::nullopt; // a sticky folder: someone else's file keeps its place
        }
        if (overLink && (errno == EPERM || errno == EACCES)) {
            cannotCreate(path); // another user's link in a sticky folder
        }
        if (!old &&
            errno == EEXIST) { // a file came to the name meanwhile: it is not ours to replace
            throw Failure(texts::changedWhileSaving(displayPath(path)));
        }
        writeError();
    }
    tempGuard.release();
    ::fsync(folder); // the new name survives a power cut; some file systems cannot sync a folder
    return stampFrom(written);
}

// Why a held temporary cannot take its target's name (errno tells), or nothing when it did.
std::optional<QString> placeHeld(SaveBatch::Held& held) {
    const int folder = held.folder;
    if (held.overLink) {
        struct stat there {};
        if (::fstatat(folder, held.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISLNK(there.st_mode)) {
            return texts::changedWhileSaving(displayPath(held.path));
        }
    }
    if (held.unnamed ? linkUnnamed(held.temp, folder, held.name)
                     : renameInto(folder, held.tempName, held.name, held.onlyIfFree)) {
        held.placed = true;
        held.closeTemp(); // its bytes are stored (the batch synced them): a close loses none
        return std::nullopt;
    }
    if (held.onlyIfFree && errno == EEXIST) {
        return texts::changedWhileSaving(displayPath(held.path));
    }
    if (errno == EPERM || errno == EACCES) {
        return texts::cannotCreateFile(displayPath(held.path));
    }
    return texts::streamWriteError();
}

// Stores everything written to the file system of the open file `fd`; false when some of it may
// not have got there (or the system cannot tell).
bool syncFileSystem(int fd) {
#ifdef Q_OS_LINUX
    return ::syncfs(fd) == 0;
#else
    (void)fd;
    return false;
#endif
}

std::pair<std::uint64_t, std::uint64_t> identityOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return {0, 0};
    }
    return {status.st_dev, status.st_ino};
}

} // namespace

namespace {

// How many saves a batch may hold, at most `wanted`: each keeps two files open, and room is left
// under the process's limit of open files for other batches beside it and for what else is open.
std::size_t mostHeldFor(std::size_t wanted) {
    std::size_t most = std::max<std::size_t>(wanted, 1);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        most =
            std::min(most, std::max<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 16, 1));
    }
    return most;
}

} // namespace

SaveBatch::SaveBatch(Landed landed, std::size_t mostHeld)
    : landed_(std::move(landed)), mostHeld_(mostHeldFor(mostHeld)) {}

SaveBatch::~SaveBatch() {
    try {
        commit();
    } catch (...) { // NOLINT(bugprone-empty-catch): what was held is removed as it goes
    }
}

void SaveBatch::hold(std::unique_ptr<Held> held) {
    ++heldSoFar_;
    held_.push_back(std::move(held));
    if (held_.size() >= mostHeld_) {
        commit();
    }
}

bool SaveBatch::holds(int folder, const std::string& name) const {
    const auto identity = identityOf(folder);
    return std::any_of(held_.begin(), held_.end(), [&](const std::unique_ptr<Held>& held) {
        return held->name == name && identityOf(held->folder) == identity;
    });
}

void SaveBatch::commit() {
    std::vector<std::unique_ptr<Held>> held = std::exchange(held_, {});
    if (held.empty()) {
        return;
    }
    std::vector<std::optional<QString>> failures(held.size());
    // Every new content on disk before any name changes, a file system at a time: one sync
    // stores them all. Where it fails, each file's own sync tells which did not get there, and
    // that file keeps its old content.
    std::vector<std::uint64_t> devices;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const std::uint64_t device = identityOf(held[i]->temp).first;
        if (std::find(devices.begin(), devices.end(), device) != devices.end()) {
            continue;
        }
        devices.push_back(device);
        if (syncFileSystem(held[i]->temp)) {
            continue;
        }
        for (std::size_t j = i; j < held.size(); ++j) {
            if (identityOf(held[j]->temp).first == device && ::fsync(held[j]->temp) != 0) {
                failures[j] = texts::streamWriteError();
            }
        }
    }
    // An unnamed temporary stays open until it has its name: closed, it would be gone.
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!held[i]->unnamed && !held[i]->closeTemp() && !failures[i]) {
            failures[i] = texts::streamWriteError();
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (!failures[i]) {
            failures[i] = placeHeld(*held[i]);
        }
    }
    // The new names survive a power cut: each folder synced once.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> synced;
    for (const std::unique_ptr<Held>& one : held) {
        const auto identity = identityOf(one->folder);
        if (one->placed && std::find(synced.begin(), synced.end(), identity) == synced.end()) {
            ::fsync(one->folder); // some file systems cannot sync a folder
            synced.push_back(identity);
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const QString path = held[i]->path;
        held[i].reset(); // its temporary goes before it is told, if it did not land
        landed_(path, failures[i] ? &*failures[i] : nullptr);
    }
}

std::optional<FileStamp> stampOf(const QString& path) {
    const std::optional<QByteArray> native = nativePath(path);
    struct stat status {};
    if (path.isEmpty() || !native || ::stat(native->constData(), &status) != 0) {
        return std::nullopt;
    }
    return stampFrom(status);
}

std::optional<FileStamp> stampOfOpen(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return stampFrom(status);
}

namespace {

// A file's place: its folder, open, and its last name in it. A symbolic link at the path is
// either followed, once, here (the place is that of the file it leads to) or stays the link.
struct Place {
    Descriptor folder;
    std::string name;
    QByteArray folderPath; // as the path gave it

    // The file's full path with the folder resolved, as records name it. Worked out only where a
    // record is made or read: it costs a look at each folder on the way.
    std::string identity() const {
        char* resolved = ::realpath(folderPath.constData(), nullptr);
        std::string full =
            (resolved ? std::string(resolved) : folderPath.toStdString()) + "/" + name;
        std::free(resolved);
        return full;
    }
};

std::optional<Place> placeOf(const QString& path, bool followLink = true) {
    const std::optional<QByteArray> native = nativePath(path);
    if (path.isEmpty() || !native) {
        return std::nullopt;
    }
    QByteArray target = *native;
    struct stat link {};
    if (followLink && ::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(target.constData(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folderPath = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : target.left(slash);
    Place place{Descriptor(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                target.mid(slash + 1).toStdString(), folderPath};
#ifdef O_PATH
    if (!place.folder.valid() && errno == EACCES) { // a folder one may write to but not list
        place.folder = Descriptor(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
#endif
    if (!place.folder.valid() || place.name.empty()) {
        return std::nullopt;
    }
    return place;
}

// Removes what killed saves of the file left: the temporary files beside it (under its name, or
// the short name a long one gets) and those of its records elsewhere.
void removeAllLeftovers(int folder, const std::string& name, LeftoverSweep* sweep = nullptr) {
    removeLeftovers(folder, temporaryPrefix(name), sweep);
    removeLeftovers(folder, kShortPrefix, sweep);
    for (const RecordPlace& place : recordPlaces(folder, name, {})) {
        if (place.folder.valid() && place.folder.get() != folder) {
            removeLeftovers(place.folder.get(), place.prefix, sweep);
        }
    }
}

bool isLink(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(status.st_mode);
}

} // namespace

const std::vector<std::string>& LeftoverSweep::namesIn(int folder) {
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        static const std::vector<std::string> none;
        return none; // nothing to look in, as for a save alone
    }
    const std::pair<std::uint64_t, std::uint64_t> key{status.st_dev, status.st_ino};
    auto found = listed_.find(key);
    if (found == listed_.end()) {
        found = listed_.emplace(key, mayBeLeftovers(folder)).first;
    }
    return found->second;
}

static FileStamp saveOrHold(const QString& path, const ContentSize& size,
                            const std::function<void(ContentSink&)>& writeAll,
                            const ExpectedFile* expected, const SaveRules& rules) {
    std::optional<Place> place = placeOf(path, rules.followLink);
    if (!place) {
        cannotCreate(path);
    }
    const int folder = place->folder.get();
    const std::string& name = place->name;
    if (rules.batch != nullptr && rules.batch->holds(folder, name)) {
        rules.batch->commit(); // the name is to have the held save's content first
    }
    // What is there is opened, never followed, and checked by what was opened: a name that
    // leads elsewhere by now is never written through.
    const Descriptor oldFile(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int openError = oldFile.valid() ? 0 : errno;
    struct stat old {};
    const bool overLink = openError == ELOOP && isLink(folder, name);
    if (overLink && !rules.replaceLink) {
        throw Failure(texts::linkAtName(displayPath(path), linkTarget(path)));
    }
    if (!oldFile.valid() && openError != ENOENT && !overLink) {
        cannotCreate(path); // a folder that may not be searched, a link, or no access
    }
    const bool exists = oldFile.valid();
    if (exists && ::fstat(oldFile.get(), &old) != 0) {
        cannotCreate(path);
    }
    if (exists) {
        // A file marked read-only is refused even where the user could override it (root).
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
            ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            cannotCreate(path);
        }
        if (!rules.replaceFile) {
            throw Failure(texts::alreadyExists(displayPath(path)));
        }
    } else if (path.contains(QChar::ReplacementCharacter)) {
        // A name decoded with loss somewhere: writing it would make a second file beside the
        // one the user means.
        cannotCreate(path);
    }
    if (expected != nullptr) {
        const bool asExpected =
            *expected ? exists && old.st_dev == static_cast<dev_t>((*expected)->device) &&
                            old.st_ino == static_cast<ino_t>((*expected)->inode)
                      : !exists;
        if (!asExpected) {
            throw Failure(texts::changedWhileSaving(displayPath(path)));
        }
    }
    removeAllLeftovers(folder, name, rules.sweep);
    // Another name for the same file would keep the old content if a new file took this one.
    if (!exists || old.st_nlink == 1) {
        if (const std::optional<FileStamp> stamp =
                replaceByRename(path, oldFile.get(), folder, name, exists ? &old : nullptr,
                                overLink, writeAll, rules.batch)) {
            return *stamp;
        }
    }
    if (rules.inPlace == SaveRules::InPlace::never ||
        (rules.inPlace == SaveRules::InPlace::ownOnly && old.st_uid != ::geteuid())) {
        cannotCreate(path); // only a new file may take the name, and none can
    }
    return writeInPlace(path, folder, name, place->identity(), old, size, writeAll);
}

namespace {

// The record of the file open on `file` in each place, as far as there is one; throws Failure
// "save under way" when a save holds one.
template <typename Visit>
void forEachRecord(const QString& path, const Place& place, int file, const struct stat& status,
                   Visit visit) {
    const std::string identity = place.identity();
    for (RecordPlace& recordPlace :
         recordPlaces(place.folder.get(), place.name, recordName(file, status))) {
        const Descriptor record = openRecord(recordPlace);
        if (!record.valid()) {
            continue;
        }
        if (::flock(record.get(), LOCK_SH | LOCK_NB) != 0) {
            throw Failure(texts::saveUnderWay(displayPath(path)));
        }
        const auto header = readHeader(record.get(), identity);
        if (header && visit(recordPlace, record.get(), header->first, header->second)) {
            return;
        }
    }
}

// Whether the file is as the killed save of the record left it.
bool asLeft(const RecordHeader& header, const struct stat& file) {
    const std::int64_t size = file.st_size;
    const std::int64_t modified = modifiedNs(file);
    if (size == header.leftSize && modified == header.leftModifiedNs) {
        return true;
    }
    return header.stepStartNs != 0 && modified >= header.stepStartNs &&
           modified - header.stepStartNs <= kLongestCutWriteNs &&
           size >= std::min(header.leftSize, header.stepEnd) &&
           size <= std::max(header.leftSize, header.stepEnd);
}

} // namespace

bool recoverInterruptedSave(const QString& path, const StaleRecordAnswer& stale) {
    std::optional<Place> place = placeOf(path);
    if (!place) {
        return false;
    }
    const int folder = place->folder.get();
    const std::string& name = place->name;
    const Descriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    removeAllLeftovers(folder, name);
    bool recovered = false;
    forEachRecord(
        path, *place, file.get(), status,
        [&](const RecordPlace& recordPlace, int record, const RecordHeader& header,
            off_t contentAt) {
            const auto forget = [&] {
                ::unlinkat(recordPlace.folder.get(), recordPlace.name.c_str(), 0);
                ::fsync(recordPlace.folder.get());
            };
            if (!asLeft(header, status)) {
                const std::optional<bool> answer =
                    stale
                        ? stale({static_cast<std::uint64_t>(header.keptSize), header.keptModifiedNs,
                                 static_cast<std::uint64_t>(status.st_size), modifiedNs(status)})
                        : std::nullopt;
                if (!answer) {
                    return true; // kept for later
                }
                if (!*answer) {
                    forget();
                    return true;
                }
            }
            // The old content goes back over the file, which keeps its inode and so its
            // names.
            const Descriptor writable(
                ::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat opened {};
            if (!writable.valid() || ::flock(writable.get(), LOCK_EX | LOCK_NB) != 0 ||
                ::fstat(writable.get(), &opened) != 0 || opened.st_dev != status.st_dev ||
                opened.st_ino != status.st_ino || !copyContent(record, writable.get(), contentAt) ||
                ::ftruncate(writable.get(), static_cast<off_t>(header.keptSize)) != 0 ||
                ::fsync(writable.get()) != 0) {
                return true; // the record stays for a later try
            }
            forget();
            recovered = true;
            return true;
        });
    return recovered;
}

bool saveUnderWay(const QString& path) {
    std::optional<Place> place = placeOf(path);
    if (!place) {
        return false;
    }
    const Descriptor file(::openat(place->folder.get(), place->name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    try {
        forEachRecord(path, *place, file.get(), status,
                      [](const RecordPlace&, int, const RecordHeader&, off_t) { return false; });
    } catch (const Failure&) {
        return true;
    }
    return false;
}

std::optional<FileStamp> stampBeforeSave(const QString& path) {
    const std::optional<QByteArray> native = nativePath(path);
    struct stat status {};
    if (path.isEmpty() || !native) {
        return std::nullopt;
    }
    if (::stat(native->constData(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        cannotCreate(path); // the system will not say what is there: something may be
    }
    if (S_ISDIR(status.st_mode)) {
        return std::nullopt; // the save itself refuses a folder
    }
    return stampFrom(status);
}

QString linkTarget(const QString& path) {
    const std::optional<QByteArray> native = nativePath(path);
    struct stat link {};
    if (path.isEmpty() || !native || ::lstat(native->constData(), &link) != 0 ||
        !S_ISLNK(link.st_mode)) {
        return {};
    }
    QByteArray target(PATH_MAX, '\0');
    const ssize_t got =
        ::readlink(native->constData(), target.data(), static_cast<std::size_t>(target.size()));
    if (got < 0) {
        return {};
    }
    target.truncate(got);
    return QFile::decodeName(target);
}

#else // not Unix: Qt's save file, which keeps no owner or links but never damages the file

// Saves are never held here: each lands as it is made.
struct SaveBatch::Held {};

SaveBatch::SaveBatch(Landed landed, std::size_t mostHeld)
    : landed_(std::move(landed)), mostHeld_(mostHeld) {}
SaveBatch::~SaveBatch() = default;
void SaveBatch::commit() {}
void SaveBatch::hold(std::unique_ptr<Held> /*held*/) {}
bool SaveBatch::holds(int /*folder*/, const std::string& /*name*/) const {
    return false;
}

std::optional<FileStamp> stampOf(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(info.size()),
                     info.lastModified().toMSecsSinceEpoch() * 1'000'000, 0, 0};
}

std::optional<FileStamp> stampOfOpen(int /*fd*/) {
    return std::nullopt;
}

bool recoverInterruptedSave(const QString& /*path*/, const StaleRecordAnswer& /*stale*/) {
    return false;
}

bool saveUnderWay(const QString& /*path*/) {
    return false;
}

std::optional<FileStamp> stampBeforeSave(const QString& path) {
    return stampOf(path);
}

QString linkTarget(const QString& path) {
    return QFileInfo(path).symLinkTarget();
}

static FileStamp saveOrHold(const QString& path, const ContentSize& /*size*/,
                            const std::function<void(ContentSink&)>& writeAll,
                            const ExpectedFile* /*expected*/, const SaveRules& rules) {
    const QFileInfo info(path);
    if (info.isSymLink() && !rules.followLink && !rules.replaceLink) {
        throw Failure(texts::linkAtName(displayPath(path), linkTarget(path)));
    }
    if (info.exists() && !info.isSymLink() && !rules.replaceFile) {
        throw Failure(texts::alreadyExists(displayPath(path)));
    }
    if (path.isEmpty() || info.isDir() ||
        (info.exists() && (info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                                 QFileDevice::WriteOther)) == 0)) {
        cannotCreate(path);
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        cannotCreate(path);
    }
    const auto write = [&file](std::span<const std::string_view> pieces) {
        for (const std::string_view bytes : pieces) {
            if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size())) {
                file.cancelWriting();
                writeError();
            }
        }
    };
    ChunkedSink<decltype(write)> sink(write);
    writeAll(sink);
    sink.flush();
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        writeError();
    }
    return stampOf(path).value_or(FileStamp{});
}

#endif

FileStamp saveFile(const QString& path, const ContentSize& size,
                   const std::function<void(ContentSink&)>& writeAll, const ExpectedFile* expected,
                   const SaveRules& rules) {
    SaveBatch* batch = rules.batch;
    const std::size_t heldBefore = batch != nullptr ? batch->heldSoFar() : 0;
    const FileStamp stamp = saveOrHold(path, size, writeAll, expected, rules);
    if (batch != nullptr && batch->heldSoFar() == heldBefore) {
        batch->landedAtOnce(path); // written whole at once, as alone
    }
    return stamp;
}

SaveRules exportRules(bool replaceFile, bool replaceLink) {
    return SaveRules{false, replaceLink, replaceFile, SaveRules::InPlace::ownOnly};
}

bool sameFile(const FileStamp& one, const FileStamp& other) {
    return one.device == other.device && one.inode == other.inode;
}

FileChange changeSince(const FileStamp& earlier, const QString& path) {
    const std::optional<FileStamp> now = stampOf(path);
    if (!now) {
        return FileChange::Deleted;
    }
    return *now == earlier ? FileChange::Same : FileChange::Changed;
}

} // namespace permina::platform
