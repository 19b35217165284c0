// A lyric file read off the window's thread: the window goes on while the disk is slow, a box
// cancels the read, a huge file is read only on the user's word and keeps no more memory than
// its rows need.
#include "LyricFile.h"
#include "Messages.h"
#include "core/LyricDocument.h"
#include "platform/Files.h"
#include "platform/Questions.h"
#include "platform/Waiting.h"
#include "support/SheetRows.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using permina::app::LyricFile;
using permina::platform::Question;
using permina::testing::TempFolder;
using Rows = std::vector<std::string>;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr int kRead = 0; // the answer that reads the file

// A disk that answers only when told: each piece the reader asks for waits until `open()`.
class SlowDisk {
public:
    SlowDisk() {
        permina::platform::setBeforeEachPiece([this] {
            std::unique_lock lock(mutex_);
            ++asked_;
            // A guard against a test that never opens it, not a pause.
            woken_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
        });
    }
    ~SlowDisk() { permina::platform::setBeforeEachPiece({}); }
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        woken_.notify_all();
    }
    int asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool open_ = false;
    int asked_ = 0;
};

// The box showing over the window, if any.
QProgressDialog* waitingBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QProgressDialog*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// What the process holds in memory now, as `ps` shows it.
std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A file of `size` bytes that starts with `start` and holds zero bytes after it, costing no disk.
QString sparseFile(const TempFolder& folder, const QString& name, const std::string& start,
                   std::uint64_t size) {
    const QString path = folder.write(name, start);
    EXPECT_EQ(::truncate(path.toStdString().c_str(), static_cast<off_t>(size)), 0);
    return path;
}

class ReadOffTheWindow : public ::testing::Test {
protected:
    ReadOffTheWindow() = default;
    ~ReadOffTheWindow() override { permina::platform::setWaitingBoxDelay(400); }
    ReadOffTheWindow(const ReadOffTheWindow&) = delete;
    ReadOffTheWindow& operator=(const ReadOffTheWindow&) = delete;

    Rows sheet() const { return permina::testing::rowsOf(document.sheet()); }
    // a.txt read and its first row tagged since: a state a cancel must leave as it is.
    void loadAndTap() {
        first = folder.write("a.txt", "[]one\r\n[]two\r\n");
        ASSERT_FALSE(file.load(first).cancelled);
        document.tap("[00:01:00]");
        ASSERT_TRUE(file.hasUnsavedChanges());
    }
    void expectAsAfterLoadAndTap() {
        EXPECT_EQ(name, first);
        EXPECT_TRUE(file.isCurrent());
        EXPECT_TRUE(file.hasUnsavedChanges());
        EXPECT_EQ(sheet(), (Rows{"[00:01:00]one", "[]two"}));
    }

public:
    TempFolder folder;
    permina::testing::RecordedFailures failures;
    QString name;
    permina::core::LyricDocument document;
    LyricFile file{name, document, nullptr};
    permina::testing::ScriptedAnswers scripted;
    QString first;
};

TEST_F(ReadOffTheWindow, theWindowGoesOnDrawingWhileTheDiskIsSlowAndTheRowsComeOnceItAnswers) {
    const QString path = folder.write("slow.txt", "[]slow\r\n[]rows\r\n");
    SlowDisk disk;
    // The disk answers only once the window's timers have run a few times meanwhile: on the
    // window's own thread the load would wait for it forever (or the guard's 30 s).
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&] {
        if (++ticks == 3) {
            disk.open();
        }
    });
    ticking.start(5);

    const LyricFile::Read read = file.load(path);

    EXPECT_GE(ticks, 3) << "timers ran while the file was read";
    EXPECT_GE(disk.asked(), 1);
    EXPECT_FALSE(read.cancelled);
    EXPECT_EQ(name, path);
    EXPECT_TRUE(file.isCurrent());
    EXPECT_EQ(sheet(), (Rows{"[]slow", "[]rows"}));
    EXPECT_TRUE(failures.texts.isEmpty());
}

TEST_F(ReadOffTheWindow, itsBoxCancelsALoadOrAReloadAndLeavesTheSheetThePathAndTheFileAsBefore) {
    loadAndTap();
    const QString other = folder.write("b.txt", "[]other\r\n");
    permina::platform::setWaitingBoxDelay(0);
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reload" : "load");
        SlowDisk disk;
        QString said;
        QTimer watching;
        QObject::connect(&watching, &QTimer::timeout, [&] {
            if (QProgressDialog* box = waitingBox()) {
                said = box->labelText();
                if (auto* cancel = box->findChild<QPushButton*>()) {
                    watching.stop();
                    cancel->click();
                    disk.open(); // the read goes on to its next piece, and stops there
                }
            }
        });
        watching.start(5);

        const LyricFile::Read read = reload ? file.reload() : file.load(other);

        EXPECT_EQ(said, permina::texts::readingLyrics(reload ? first : other));
        EXPECT_TRUE(read.cancelled);
        expectAsAfterLoadAndTap();
        EXPECT_TRUE(failures.texts.isEmpty());
    }
    // The file the sheet came from is still the one a save writes.
    ASSERT_TRUE(file.save());
    EXPECT_EQ(permina::testing::readBytes(first), "[00:01:00]one\r\n[]two\r\n");
}

TEST_F(ReadOffTheWindow, aFileOverOneGibibyteIsReadOnlyOnTheUsersWord) {
    loadAndTap();
    const struct {
        std::uint64_t size;
        bool asked;
    } cases[] = {{kGiB, false}, {kGiB + 1, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.size);
        const QString huge = sparseFile(folder, QString::number(each.size), "[]a", each.size);
        scripted.questions.clear();
        if (each.asked) {
            // No: nothing read, nothing changed.
            scripted.answers = {std::nullopt};
            EXPECT_TRUE(file.load(huge).cancelled);
            ASSERT_EQ(scripted.questions.size(), 1U);
            EXPECT_EQ(scripted.questions[0].kind, Question::Kind::read);
            EXPECT_EQ(scripted.questions[0].text, permina::texts::askToReadLarge(huge, 1.0));
            expectAsAfterLoadAndTap();
            scripted.answers = {kRead};
        }
        const LyricFile::Read read = file.load(huge);
        EXPECT_EQ(!scripted.questions.empty(), each.asked);
        EXPECT_FALSE(read.cancelled);
        EXPECT_TRUE(read.cut);
        EXPECT_EQ(name, huge);
        EXPECT_EQ(sheet(), Rows{"[]a"});
        if (each.asked) {
            scripted.answers = {std::nullopt};
            EXPECT_TRUE(file.reload().cancelled) << "a reload asks again";
            EXPECT_EQ(sheet(), Rows{"[]a"});
        }
        loadAndTap();
    }
}

TEST_F(ReadOffTheWindow, aHugeFileCutAtAZeroByteKeepsOnlyTheMemoryOfItsRows) {
    // As the user would see it in `ps` after the load: not the file's size, only its rows.
    constexpr std::uint64_t kMostKept = std::uint64_t{64} << 20;
    const struct {
        const char* name;
        std::size_t filler; // bytes of one long row before `rest`
        const char* rest;
        std::uint64_t size;
        std::size_t rows;
    } cases[] = {
        {"3 GiB starting []a", 0, "[]a", 3 * kGiB, 1},
        {"4 GiB, 8 MiB of rows then zeros", std::size_t{8} << 20, "\r\n[]b", 4 * kGiB, 2},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string start = std::string(each.filler, 'x').append(each.rest);
        const QString huge = sparseFile(folder, QString::fromLatin1(each.name), start, each.size);
        scripted.answers = {kRead};
        const std::uint64_t before = residentBytes();
        const LyricFile::Read read = file.load(huge);
        const std::uint64_t after = residentBytes();
        EXPECT_TRUE(read.cut);
        EXPECT_LT(after, before + kMostKept + start.size())
            << (after - before) / (1 << 20) << " MiB more after the load";
        EXPECT_EQ(document.sheet().count(), each.rows);
        file.clear();
    }
}

} // namespace
