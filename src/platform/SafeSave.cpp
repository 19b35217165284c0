#include "SafeSave.h"

#include "Failure.h"
#include "FilePath.h"

#include <QFileInfo>

#include <string>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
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

// Gathers small pieces into chunks, so that a sheet of short rows costs few writes; large pieces
// go straight through. `write` stores every byte or throws.
template <typename Write> class ChunkedSink : public ContentSink {
public:
    explicit ChunkedSink(Write write) : write_(std::move(write)) { chunk_.reserve(kChunk); }

    void put(std::string_view piece) override {
        if (chunk_.size() + piece.size() > kChunk) {
            flush();
        }
        if (piece.size() >= kChunk) {
            write_(piece);
        } else {
            chunk_.append(piece);
        }
    }

    void flush() {
        write_(chunk_);
        chunk_.clear();
    }

private:
    static constexpr std::size_t kChunk = std::size_t{256} * 1024;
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

bool writeFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t got = ::write(fd, bytes.data(), bytes.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(got));
    }
    return true;
}

// Copies every byte of `from` (from its start) to `to` at its current position: inside the
// kernel where the file systems allow it, else through a buffer from where that stopped. The
// buffer also has the last word on the end, as some file systems report none too early.
bool copyContent(int from, int to) {
    off_t at = 0;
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

void writeContent(int fd, const std::function<void(ContentSink&)>& writeAll) {
    const auto write = [fd](std::string_view bytes) {
        if (!writeFully(fd, bytes)) {
            writeError();
        }
    };
    ChunkedSink<decltype(write)> sink(write);
    writeAll(sink);
    sink.flush();
}

// A fresh file with an unused name in a folder, for the new content or a backup.
Descriptor createUnique(int folder, std::string& name, mode_t mode) {
    static std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".permina-" + std::to_string(random() % 100'000'000) + ".tmp";
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return Descriptor(fd);
        }
    }
    errno = EEXIST;
    return Descriptor(-1);
}

// Errors that say "you may not" or "this file system cannot", as opposed to a real failure.
bool notPermittedOrSupported(int error) {
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP;
}

// Copies the extended attributes (ACLs among them) of the file at `from` to the open file `to`.
// Those this user may not set or this file system does not keep are left out.
bool copyAttributes([[maybe_unused]] const QByteArray& from, [[maybe_unused]] int to) {
#ifdef Q_OS_LINUX
    std::string names;
    for (;;) {
        const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
        if (size < 0) {
            return notPermittedOrSupported(errno);
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(from.constData(), names.data(), names.size());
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
            const ssize_t size = ::getxattr(from.constData(), name, nullptr, 0);
            if (size < 0) {
                break;
            }
            value.resize(static_cast<std::size_t>(size));
            got = ::getxattr(from.constData(), name, value.data(), value.size());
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

// A copy of a file's old content, next to it or else in the temporary folder. Removed when it
// goes, unless it is the only copy left.
class Backup {
public:
    Backup() = default;
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;
    ~Backup() {
        if (folder_.valid() && !keep_) {
            ::unlinkat(folder_.get(), name_.c_str(), 0);
        }
    }

    bool make(int besideFile, int file) {
        Descriptor candidates[] = {
            Descriptor(::fcntl(besideFile, F_DUPFD_CLOEXEC, 0)),
            Descriptor(::open(temporaryFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))};
        for (Descriptor& folder : candidates) {
            if (!folder.valid()) {
                continue;
            }
            Descriptor copy = createUnique(folder.get(), name_, 0600);
            if (!copy.valid()) {
                continue;
            }
            if (copyContent(file, copy.get()) && ::fsync(copy.get()) == 0) {
                folder_ = std::move(folder);
                copy_ = std::move(copy);
                return true;
            }
            ::unlinkat(folder.get(), name_.c_str(), 0);
        }
        return false;
    }

    // Puts the old content back into the file; the backup stays on disk if that fails.
    void restoreInto(int file, off_t size) {
        const bool restored = ::lseek(file, 0, SEEK_SET) == 0 && copyContent(copy_.get(), file) &&
                              ::ftruncate(file, size) == 0 && ::fsync(file) == 0;
        keep_ = !restored;
    }

private:
    Descriptor folder_;
    Descriptor copy_;
    std::string name_;
    bool keep_ = false;
};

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

// Writes the new content over the file itself, keeping its inode and so every name, owner and
// attribute it has. The backup puts the old content back if the new cannot be stored in full.
FileStamp writeInPlace(const QString& path, const QByteArray& target, int folder, off_t oldSize,
                       [[maybe_unused]] std::uint64_t size,
                       const std::function<void(ContentSink&)>& writeAll) {
    Descriptor file(::open(target.constData(), O_RDWR | O_CLOEXEC));
    if (!file.valid()) {
        cannotCreate(path);
    }
    Backup backup;
    if (!backup.make(folder, file.get())) {
        writeError();
    }
#ifdef Q_OS_LINUX
    // Claim the room first: a full disk is then found before the old content is touched.
    if (size > static_cast<std::uint64_t>(oldSize) &&
        ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        writeError();
    }
#endif
    struct stat written {};
    try {
        writeContent(file.get(), writeAll);
        const off_t end = ::lseek(file.get(), 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(file.get(), end) != 0 || ::fsync(file.get()) != 0 ||
            ::fstat(file.get(), &written) != 0) {
            writeError();
        }
    } catch (...) {
        backup.restoreInto(file.get(), oldSize);
        throw;
    }
    return stampFrom(written);
}

// Writes the new content to a fresh file in the folder and renames it over the old one, which
// so stays whole until the last moment. The fresh file takes the old one's owner, group,
// attributes and permission bits. Nothing when it cannot have them, or the folder takes no new
// file: the file is then to be written in place.
std::optional<FileStamp> replaceByRename(const QString& path, const QByteArray& target, int folder,
                                         const std::string& name, const struct stat* old,
                                         const std::function<void(ContentSink&)>& writeAll) {
    std::string tempName;
    // A new file gets the usual permissions (the umask applies); a replacement gets the old ones.
    Descriptor temp = createUnique(folder, tempName, old ? 0600 : 0666);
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
        if (!copyAttributes(target, temp.get()) ||
            ::fchmod(temp.get(), old->st_mode & 07777) != 0) {
            writeError();
        }
    }
    writeContent(temp.get(), writeAll);
    struct stat written {};
    if (::fsync(temp.get()) != 0 || ::fstat(temp.get(), &written) != 0 || !temp.close()) {
        writeError();
    }
    if (::renameat(folder, tempName.c_str(), folder, name.c_str()) != 0) {
        if (old && (errno == EPERM || errno == EACCES)) {
            return std::nullopt; // a sticky folder: someone else's file keeps its place
        }
        writeError();
    }
    tempGuard.release();
    ::fsync(folder); // the new name survives a power cut; some file systems cannot sync a folder
    return stampFrom(written);
}

} // namespace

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

FileStamp saveFile(const QString& path, std::uint64_t size,
                   const std::function<void(ContentSink&)>& writeAll) {
    const std::optional<QByteArray> native = nativePath(path);
    if (path.isEmpty() || !native) {
        cannotCreate(path);
    }
    // A symbolic link stays a link: the file it points to is saved.
    QByteArray target = *native;
    struct stat link {};
    if (::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(target.constData(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (!exists && errno != ENOENT) {
        cannotCreate(path);
    }
    if (exists) {
        // A file marked read-only is refused even where the user could override it (root).
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0 ||
            ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
            cannotCreate(path);
        }
    } else if (path.contains(QChar::ReplacementCharacter)) {
        // A name decoded with loss somewhere: writing it would make a second file beside the
        // one the user means.
        cannotCreate(path);
    }
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folderPath = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : target.left(slash);
    const std::string name = target.mid(slash + 1).toStdString();
    if (name.empty()) {
        cannotCreate(path);
    }
    Descriptor folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#ifdef O_PATH
    if (!folder.valid() && errno == EACCES) { // a folder one may write to but not list
        folder = Descriptor(::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
#endif
    if (!folder.valid()) {
        cannotCreate(path);
    }
    // Another name for the same file would keep the old content if a new file took this one.
    if (!exists || old.st_nlink == 1) {
        if (const std::optional<FileStamp> stamp = replaceByRename(
                path, target, folder.get(), name, exists ? &old : nullptr, writeAll)) {
            return *stamp;
        }
    }
    return writeInPlace(path, target, folder.get(), old.st_size, size, writeAll);
}

#else // not Unix: Qt's save file, which keeps no owner or links but never damages the file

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

FileStamp saveFile(const QString& path, std::uint64_t /*size*/,
                   const std::function<void(ContentSink&)>& writeAll) {
    const QFileInfo info(path);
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
    const auto write = [&file](std::string_view bytes) {
        if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
            file.cancelWriting();
            writeError();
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

FileChange changeSince(const FileStamp& earlier, const QString& path) {
    const std::optional<FileStamp> now = stampOf(path);
    if (!now) {
        return FileChange::Deleted;
    }
    return *now == earlier ? FileChange::Same : FileChange::Changed;
}

} // namespace permina::platform
