#include "HeldFile.h"

#if defined(__linux__)

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

namespace permina::platform {

namespace {

// Each held file: its lease (a file descriptor of its own) and its mapping. Changed only with the
// lease signal blocked on the thread, and claimed through `state` across threads, so the signal
// handler never meets a half-made entry.
enum State : int { kFree, kBusy, kHeld, kCopied };

struct Entry {
    std::atomic<int> state{kFree};
    int fd = -1;
    char* data = nullptr;
    std::size_t size = 0;
};

std::array<Entry, 64> entries;
int leaseSignal = 0;

// Local file systems, where the lease covers every writer there can be. On a network or
// user-space file system another machine or process could change the file without breaking it.
bool isLocalFileSystem(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The lease signal held back on this thread while entries change.
class SignalHeldBack {
public:
    SignalHeldBack() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, leaseSignal);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalHeldBack() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalHeldBack(const SignalHeldBack&) = delete;
    SignalHeldBack& operator=(const SignalHeldBack&) = delete;

private:
    sigset_t previous_{};
};

// Takes an entry from `from` to busy, waiting for another thread that has it busy.
bool claim(Entry& entry, int from) {
    for (;;) {
        int expected = from;
        if (entry.state.compare_exchange_weak(expected, kBusy, std::memory_order_acquire)) {
            return true;
        }
        if (expected != kBusy) {
            return false;
        }
        sched_yield();
    }
}

void dropLease(Entry& entry) {
    if (entry.fd >= 0) {
        ::fcntl(entry.fd, F_SETLEASE, F_UNLCK);
        ::close(entry.fd);
        entry.fd = -1;
    }
}

// Puts a private copy of the bytes in the place of the file's pages, then lets the lease go.
// Only calls that are safe in a signal handler. Without memory for the copy the lease stays: the
// writer then waits for the system's lease-break time.
bool copyOut(Entry& entry) {
    void* copy =
        ::mmap(nullptr, entry.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) {
        return false;
    }
    std::memcpy(copy, entry.data, entry.size);
    ::mprotect(copy, entry.size, PROT_READ);
    if (::mremap(copy, entry.size, entry.size, MREMAP_MAYMOVE | MREMAP_FIXED, entry.data) ==
        MAP_FAILED) {
        ::munmap(copy, entry.size);
        return false;
    }
    dropLease(entry);
    return true;
}

// A lease is being broken: every held file whose lease is no longer a plain read lease is
// copied out and let go.
void onLeaseBreak(int, siginfo_t*, void*) {
    const int savedErrno = errno;
    for (Entry& entry : entries) {
        if (entry.state.load(std::memory_order_acquire) != kHeld || !claim(entry, kHeld)) {
            continue;
        }
        const bool breaking = ::fcntl(entry.fd, F_GETLEASE) != F_RDLCK;
        const bool copied = breaking && copyOut(entry);
        entry.state.store(copied ? kCopied : kHeld, std::memory_order_release);
    }
    errno = savedErrno;
}

bool installHandler() {
    static const bool installed = [] {
        leaseSignal = SIGRTMIN + 4;
        struct sigaction action {};
        action.sa_sigaction = onLeaseBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(leaseSignal, &action, nullptr) == 0;
    }();
    return installed;
}

void releaseHeld(char* data, std::size_t size) {
    SignalHeldBack heldBack;
    for (Entry& entry : entries) {
        if (entry.data == data && (claim(entry, kHeld) || claim(entry, kCopied))) {
            dropLease(entry);
            entry.data = nullptr;
            entry.size = 0;
            entry.state.store(kFree, std::memory_order_release);
            break;
        }
    }
    ::munmap(data, size);
}

} // namespace

std::optional<core::Bytes> mapHeldFile(int fd) {
    if (!installHandler() || !isLocalFileSystem(fd)) {
        return std::nullopt;
    }
    SignalHeldBack heldBack;
    Entry* entry = nullptr;
    for (Entry& candidate : entries) {
        if (claim(candidate, kFree)) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        return std::nullopt;
    }
    const auto giveUp = [entry] {
        dropLease(*entry);
        entry->state.store(kFree, std::memory_order_release);
        return std::nullopt;
    };
    // A descriptor of its own: the lease lasts as long as it is open.
    entry->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (entry->fd < 0) {
        return giveUp();
    }
    struct f_owner_ex owner {};
    owner.type = F_OWNER_TID;
    owner.pid = ::gettid();
    struct stat status {};
    // The size is taken once the lease is held: no writer can be at work from then on.
    if (::fcntl(entry->fd, F_SETSIG, leaseSignal) != 0 ||
        ::fcntl(entry->fd, F_SETOWN_EX, &owner) != 0 ||
        ::fcntl(entry->fd, F_SETLEASE, F_RDLCK) != 0 || ::fstat(entry->fd, &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size <= 0) {
        return giveUp();
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, entry->fd, 0);
    if (data == MAP_FAILED) {
        return giveUp();
    }
    // Every page read in now, where a failure to read is told, rather than later as a fault.
    if (::madvise(data, size, MADV_POPULATE_READ) != 0) {
        ::munmap(data, size);
        return giveUp();
    }
    entry->data = static_cast<char*>(data);
    entry->size = size;
    entry->state.store(kHeld, std::memory_order_release);
    return core::Bytes(core::Block::adopt(entry->data, size, releaseHeld));
}

bool isHeldMapping(const core::Bytes& bytes) {
    for (const Entry& entry : entries) {
        if (entry.data == bytes.data() && entry.data != nullptr &&
            entry.state.load(std::memory_order_acquire) == kHeld) {
            return true;
        }
    }
    return false;
}

} // namespace permina::platform

#else

namespace permina::platform {

std::optional<core::Bytes> mapHeldFile(int) {
    return std::nullopt;
}

bool isHeldMapping(const core::Bytes&) {
    return false;
}

} // namespace permina::platform

#endif
