#include "FormFixture.h"

#include <QFile>

#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using permina::testing::FormFixture;

namespace {

// While it lives, the address space of this process may grow only `headroom` bytes past what it
// maps now: large allocations fail as they do when memory runs out.
class MemoryLimit {
public:
    explicit MemoryLimit(std::size_t headroom) {
        unsigned long pages = 0;
        std::ifstream statm("/proc/self/statm");
        if (!(statm >> pages)) {
            pages = 0;
        }
        const auto mapped =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        ::getrlimit(RLIMIT_AS, &before_);
        rlimit limited = before_;
        limited.rlim_cur = mapped + headroom;
        active_ = pages != 0 && ::setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~MemoryLimit() { ::setrlimit(RLIMIT_AS, &before_); }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

    bool active() const { return active_; }

private:
    rlimit before_{};
    bool active_ = false;
};

// The load reads on a thread of its own, which maps its stack when it starts. Under
// AddressSanitizer it also maps a second stack for the frames the sanitizer watches (some 11 MiB
// beside an 8 MiB stack) when it first runs: that room is given on top, or the sanitizer itself
// fails for want of it, at whatever moment the thread starts.
#if defined(__SANITIZE_ADDRESS__) // GCC
#define PERMINA_ADDRESS_SANITIZER
#elif defined(__has_feature) // Clang
#if __has_feature(address_sanitizer)
#define PERMINA_ADDRESS_SANITIZER
#endif
#endif
#ifdef PERMINA_ADDRESS_SANITIZER
constexpr std::size_t kSanitizerThreadRoom = 16U << 20;
#else
constexpr std::size_t kSanitizerThreadRoom = 0;
#endif

class OutOfMemory : public FormFixture {};

// A file too large for the memory left: the load fails as for a row the list cannot take, the
// list stays empty, the file is not touched, and the program goes on. Too little memory for the
// bytes themselves, and enough for the bytes but not for the rows, fail alike.
TEST_F(OutOfMemory, aLoadThatRunsOutOfMemoryFailsCleanlyAndTheProgramGoesOn) {
    constexpr std::size_t kFileSize = 48U << 20;
    std::string content;
    content.reserve(kFileSize);
    while (content.size() < kFileSize) {
        content += "[]a\n"; // a row every four bytes: the rows cost as much as the bytes
    }
    const QString path = folder.write(QStringLiteral("large.txt"), content);
    const QString small = folder.write(QStringLiteral("small.txt"), "[]one\r\n");
    content.clear();
    content.shrink_to_fit();

    const struct {
        const char* name;
        std::size_t headroom;
    } cases[] = {
        {"noRoomForTheBytes", kFileSize / 2},
        {"noRoomForTheRows", kFileSize + (8U << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        failures.texts.clear();
        {
            MemoryLimit limit(c.headroom + kSanitizerThreadRoom);
            ASSERT_TRUE(limit.active());
            answerDialog(path);
            click(form->load);
        }
        EXPECT_EQ(failures.texts, QStringList{QStringLiteral("行を挿入できません.")});
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(LyricFileName, path);
        EXPECT_TRUE(form->load->isEnabled()) << "the state of a failed load";
        EXPECT_FALSE(form->save->isEnabled());

        // The program goes on: a file that fits loads.
        answerDialog(small);
        click(form->load);
        EXPECT_EQ(rows(), std::vector<std::string>{"[]one"});
        click(form->clear);
    }
    QFile file(path);
    EXPECT_EQ(file.size(), static_cast<qint64>(kFileSize)) << "the file is left as it was";
}

} // namespace
