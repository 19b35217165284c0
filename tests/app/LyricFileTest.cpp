/*
 * Clicks the main window's load, save, reload and clear buttons against real files in a temporary
 * folder, then compares rows, current path, status line, button flags, failure messages and the
 * bytes on disk. A dialog or question answer is queued before the click that consumes it. Edits
 * are made by starting the clock after a path is set and then inserting a tag, so that the sheet
 * differs from the file. Failure cases record the state first and expect it back afterwards, while
 * the parameterised suites run one sequence over many file contents or obstacles.
 */
#include "FormFixture.h"
#include "Messages.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>
#include <string>

using permina::testing::FormFixture;
using namespace std::string_literals;

namespace {

using Rows = std::vector<std::string>;
using Flags = FormFixture::Flags;

// The expected status lines are built from the same constants the program uses, so they follow a
// change of wording. They cannot notice a wrong space in a constant, which is why some tests also
// compare with a literal.
QString loaded(const QString& path) {
    return path + texts::kLoadedSuffix;
}
QString saved(const QString& path) {
    return path + texts::kSavedSuffix;
}
QString reloaded(const QString& path) {
    return path + texts::kReloadedSuffix;
}
// As the failure box shows them, with the closing ".".
QString cannotOpen(const QString& path) {
    return permina::texts::cannotOpenFile(path) + '.';
}
QString cannotCreate(const QString& path) {
    return permina::texts::cannotCreateFile(path) + '.';
}

// Hidden entries are included so that a temporary file left behind by a save shows up. Sorting by
// name makes two listings comparable, and a folder that does not exist gives an empty list.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class LyricFile : public FormFixture {
protected:
    // The answer has to be queued before the click, because the dialog takes it while the click is
    // being handled. With nothing queued the dialog counts as cancelled.
    void loadFile(const QString& path) {
        answerDialog(path);
        click(form->load);
    }
    // Runs the clock, so that "挿入" edits the sheet.
    void runClock() {
        // Call this after a path is set, since "挿入" is enabled at the start of the clock and only
        // if there is a path. The 61000 ms are 1 minute, 1 second and 0 hundredths, so the next
        // tag reads [01:01:00].
        click(form->start);
        ticks.advance(61000);
    }
    std::optional<std::size_t> selected() const { return form->lylic->selected(); }
};

TEST_F(LyricFile, loadFillsTheSheetAndMakesTheFileCurrent) {
    // The last line has no line break and must still become a row, and the empty line in the
    // middle must stay one. The name has a space, and in Shift_JIS the second byte of both ソ and 表
    // is 0x5C, the backslash.
    const QString path = folder.write(QStringLiteral("歌詞 ソ表.txt"), "[]一行目\r\n\r\n二行目");
    loadFile(path);
    EXPECT_EQ(rows(), (Rows{"[]一行目", "", "二行目"}));
    EXPECT_EQ(LyricFileName, path);
    EXPECT_EQ(status(), loaded(path));
    EXPECT_TRUE(status().contains(QStringLiteral(".txt\u3000から"))) << "an ideographic space";
    EXPECT_EQ(flags(), kFileCurrent);
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_TRUE(failures.texts.isEmpty());
    EXPECT_EQ(folder.read(QStringLiteral("歌詞 ソ表.txt")), "[]一行目\r\n\r\n二行目")
        << "loading never writes";
}

TEST_F(LyricFile, cancelledDialogChangesNothing) {
    // No answer is queued, so this is a cancel.
    click(form->load);
    EXPECT_EQ(status(), texts::kCancelled);
    EXPECT_EQ(rows(), Rows{});
    EXPECT_EQ(LyricFileName, QString());
    EXPECT_EQ(flags(), kNoFile);

    // With a path set and rows present (a failed load, then tags added), a cancel keeps both.
    const QString missing = folder.path(QStringLiteral("missing.txt"));
    // The failed load leaves a path but no rows. That path is enough for the clock to enable "挿入",
    // which then adds a tag row to the empty sheet.
    loadFile(missing);
    runClock();
    click(form->lap);
    const Rows before = rows();
    // Without a row here, the comparison after the cancel would prove nothing.
    ASSERT_EQ(before.size(), 1U);
    const Flags flagsBefore = flags();
    click(form->load);
    EXPECT_EQ(status(), texts::kCancelled);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(LyricFileName, missing);
    EXPECT_EQ(flags(), flagsBefore);
}

// Names that cannot be read leave the path set and the sheet empty, and the window goes on.
struct UnreadableCase {
    // Becomes part of the test's name in GoogleTest, so it has to be unique in its suite and made
    // of letters, digits or underscores.
    const char* name;
    // A function and not a finished path, because the cases are built before a test has its
    // temporary folder.
    std::function<QString(const permina::testing::TempFolder&)> make;
};

// GoogleTest calls this to show the parameter, which would otherwise be printed as raw bytes.
void PrintTo(const UnreadableCase& c, std::ostream* out) {
    *out << c.name;
}

// LyricFile already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class UnreadableFile : public LyricFile, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFile, failsTheLoadAndLeavesOnlyThePath) {
    const QString path = GetParam().make(folder);
    click(form->load); // a cancel, to give the status line a text
    loadFile(path);
    // Comparing the whole list also proves that the failure is shown once and not repeated.
    EXPECT_EQ(failures.texts, QStringList{cannotOpen(path)});
    EXPECT_EQ(failures.captions, QStringList{QStringLiteral("ペルミナ")});
    EXPECT_EQ(rows(), Rows{});
    EXPECT_EQ(LyricFileName, path);
    EXPECT_EQ(flags(), kPathOnly) << "load stays usable; save, reload and clear stay off";
    EXPECT_EQ(status(), texts::kCancelled) << "no status text on failure";

    // A path is set, so the clock enables "挿入"; a tag row can be added and goes with the
    // next attempt, which empties the sheet before it reads.
    runClock();
    EXPECT_TRUE(form->lap->isEnabled());
    click(form->lap);
    ASSERT_EQ(rows().size(), 1U);
    loadFile(path);
    // One message from each attempt. The added row is gone although the second read failed too, so
    // the sheet does not wait for a successful read to be emptied.
    EXPECT_EQ(failures.texts.size(), 2);
    EXPECT_EQ(rows(), Rows{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFile,
    testing::Values(
        UnreadableCase{"typedNameOfNoFile",
                       [](const auto& f) { return f.path(QStringLiteral("まだない.txt")); }},
        UnreadableCase{"folder",
                       [](const auto& f) {
                           // A folder with the name of a text file exists and can be chosen, so
                           // checking only that the path exists would not catch it.
                           QDir(f.path({})).mkdir(QStringLiteral("dir.txt"));
                           return f.path(QStringLiteral("dir.txt"));
                       }},
        UnreadableCase{"fileInMissingFolder",
                       [](const auto& f) { return f.path(QStringLiteral("no/such.txt")); }},
        // A device is no file: one like /dev/zero would never end, a pipe would wait forever.
        UnreadableCase{"device", [](const auto&) { return QStringLiteral("/dev/null"); }}),
    [](const auto& param) { return std::string(param.param.name); });

// Load, then save unchanged: what the file becomes.
struct RoundTripCase {
    const char* name;
    // May hold zero bytes. Such a case needs the s suffix on its literal, as a plain literal would
    // be cut at the first zero when it is converted to a string.
    std::string file;
    Rows rows;
    std::string saved;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.name;
}

class RoundTrip : public LyricFile, public testing::WithParamInterface<RoundTripCase> {};

// LF, CR and the pair CR LF each end one row, and a save ends each row with CR LF. In
// "a\nb\rc\r\n\n\rd" the pair ends c, then the lone LF and the lone CR each end an empty row,
// which gives a, b, c, two empty rows and d. The last row gains a break it did not have.
TEST_P(RoundTrip, saveWritesEveryRowWithCrLf) {
    const RoundTripCase& c = GetParam();
    const QString path = folder.write(QStringLiteral("song.txt"), c.file);
    loadFile(path);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(status(), loaded(path));
    EXPECT_EQ(flags(), kFileCurrent);

    click(form->save);
    EXPECT_EQ(folder.read(QStringLiteral("song.txt")), c.saved);
    EXPECT_EQ(status(), saved(path));
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(flags(), kFileCurrent);

    // Loading adds no row for a final break, and saving must not add one either, or the file would
    // grow with each save.
    click(form->save);
    EXPECT_EQ(folder.read(QStringLiteral("song.txt")), c.saved) << "a second save, same bytes";
    EXPECT_EQ(entriesOf(folder.path({})), QStringList{QStringLiteral("song.txt")});
    // A file cut at a zero byte is loaded all the same, but the user is told at once that a
    // save would drop the rest; no other file gives a message.
    const QStringList warnings{texts::cutAtZeroByte(path) + "."};
    // The list covers the load and both saves, so the warning is expected once, from the load, and
    // the saves add nothing to it.
    EXPECT_EQ(failures.texts, c.file.find('\0') != std::string::npos ? warnings : QStringList{});
}

const std::string kLongLine = "[]" + std::string(10000, 'x');
// Second bytes 0x5C and 0x7C, NEC and IBM extension characters, and bytes that are no text.
const std::string kShiftJis = "[]\x83\x5c\x95\x5c\x83\x7c"s;
// Rows and saved files are compared byte for byte. A conversion to another encoding and back that
// replaced what it could not map would show here.
const std::string kExtensions = "\x87\x40\xed\x40\xfa\x40"s;
const std::string kNoText = "\x80\xff\xa0\xfd\x83"s;

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    testing::Values(
        RoundTripCase{"emptyFile", "", {}, ""}, RoundTripCase{"onlyCrLf", "\r\n", {""}, "\r\n"},
        RoundTripCase{"everyLineBreak",
                      "a\nb\rc\r\n\n\rd",
                      {"a", "b", "c", "", "", "d"},
                      "a\r\nb\r\nc\r\n\r\n\r\nd\r\n"},
        RoundTripCase{"crCrLf", "a\r\r\nb\r\n", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        RoundTripCase{"noFinalBreak", "[]a\r\nlast", {"[]a", "last"}, "[]a\r\nlast\r\n"},
        RoundTripCase{"shiftJisAndNoText",
                      kShiftJis + "\r\n" + kExtensions + "\r\n" + kNoText + "\r\n",
                      {kShiftJis, kExtensions, kNoText},
                      kShiftJis + "\r\n" + kExtensions + "\r\n" + kNoText + "\r\n"},
        RoundTripCase{
            "longLineHeldWhole", kLongLine + "\r\nb", {kLongLine, "b"}, kLongLine + "\r\nb\r\n"},
        // Everything from the first zero byte on is not part of the sheet, and a save drops it.
        RoundTripCase{"zeroByteEndsTheSheet",
                      "[]one\r\n[]tw\0o\r\nthree"s,
                      {"[]one", "[]tw"},
                      "[]one\r\n[]tw\r\n"},
        RoundTripCase{
            "utf16StopsAtTheFirstZero", "\xff\xfe[\0]\0\r\0\n\0"s, {"\xff\xfe["}, "\xff\xfe[\r\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(LyricFile, saveKeepsSheetSelectionAndButtons) {
    const QString path = folder.write(QStringLiteral("song.txt"), "[]a\r\n[]b\r\n");
    loadFile(path);
    runClock();
    click(form->lap);
    const Rows edited = rows();
    // The tag goes into the empty brackets of the first row and does not add a row.
    ASSERT_EQ(edited, (Rows{"[01:01:00]a", "[]b"}));
    // Taken while the clock runs, because stop and "挿入" are then enabled and kFileCurrent no
    // longer describes the buttons.
    const Flags running = flags();

    click(form->save);
    EXPECT_EQ(folder.read(QStringLiteral("song.txt")), "[01:01:00]a\r\n[]b\r\n");
    EXPECT_EQ(status(), saved(path));
    EXPECT_TRUE(status().endsWith(QStringLiteral("song.txtにセーブしました"))) << "no space";
    EXPECT_EQ(rows(), edited);
    EXPECT_EQ(selected(), 0U);
    EXPECT_EQ(flags(), running);
    EXPECT_EQ(LyricFileName, path);
}

// A save that put a new file in place of the path could turn the link into a plain file or give
// the target default permissions. The target ends its line with LF, so the CR LF found afterwards
// proves that the save reached it through the link.
TEST_F(LyricFile, saveWritesThroughALinkAndKeepsTheFilesPermissions) {
    const QString target = folder.write(QStringLiteral("target.txt"), "[]a\n");
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(target, permissions));
    const QString link = folder.path(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));

    loadFile(link);
    click(form->save);
    EXPECT_TRUE(failures.texts.isEmpty());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(folder.read(QStringLiteral("target.txt")), "[]a\r\n");
    // Qt can also report what the current user may do, in separate bits. The mask keeps only the
    // owner, group and other bits, which are the ones set above.
    const auto fileBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(target) & fileBits, permissions);
}

// Save failures: the file is not touched; sheet, path, buttons and status stay as they were.
struct UnwritableCase {
    const char* name;
    // Runs after the load and the edit, just before the save, so the file becomes unwritable while
    // it is the current one.
    std::function<void(const QString& path)> spoil;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) {
    *out << c.name;
}

class UnwritableFile : public LyricFile, public testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableFile, failsTheSaveAndChangesNothing) {
    // The file gets a subfolder of its own so that one case can remove that whole folder and leave
    // the test's temporary folder in place.
    QDir(folder.path({})).mkdir(QStringLiteral("sub"));
    const QString name = QStringLiteral("sub/song.txt");
    const QString path = folder.write(name, "[]a\r\n");
    loadFile(path);
    runClock();
    click(form->lap);
    const Rows edited = rows();
    const Flags flagsBefore = flags();
    const QString statusBefore = status();
    GetParam().spoil(path);
    // Listed after the spoiling, which itself changes the folder. The later comparison then shows
    // only what the save did: no leftover file, and no folder created again.
    const QStringList entriesBefore = entriesOf(folder.path(QStringLiteral("sub")));

    click(form->save);
    EXPECT_EQ(failures.texts, QStringList{cannotCreate(path)});
    EXPECT_EQ(rows(), edited);
    EXPECT_EQ(flags(), flagsBefore);
    EXPECT_EQ(status(), statusBefore);
    EXPECT_EQ(LyricFileName, path);
    EXPECT_EQ(entriesOf(folder.path(QStringLiteral("sub"))), entriesBefore);
    // Only the read-only case still has a file here. In the others the path is a folder or does
    // not exist.
    if (QFileInfo(path).isFile()) {
        EXPECT_EQ(folder.read(name), "[]a\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableFile,
    testing::Values(UnwritableCase{"readOnlyFile",
                                   [](const QString& path) {
                                       QFile::setPermissions(path, QFile::ReadOwner |
                                                                       QFile::ReadGroup |
                                                                       QFile::ReadOther);
                                   }},
                    UnwritableCase{"folderInTheWay",
                                   [](const QString& path) {
                                       // The file has to go first, since a folder cannot be
                                       // created under a name that is in use.
                                       QFile::remove(path);
                                       QDir().mkdir(path);
                                   }},
                    UnwritableCase{"folderGone",
                                   [](const QString& path) {
                                       QDir(QFileInfo(path).absolutePath()).removeRecursively();
                                   }}),
    [](const auto& param) { return std::string(param.param.name); });

// The save button is enabled even though the file cannot be written. The refusal comes when a save
// is tried, as the readOnlyFile case shows.
TEST_F(LyricFile, aReadOnlyFileLoadsNormally) {
    const QString path = folder.write(QStringLiteral("ro.txt"), "[]a\r\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    loadFile(path);
    EXPECT_EQ(rows(), Rows{"[]a"});
    EXPECT_EQ(status(), loaded(path));
    EXPECT_EQ(flags(), kFileCurrent);
}

// A full disk, made with a file-size limit: every write past it fails as on a full file system.
TEST_F(LyricFile, aFullDiskFailsTheSaveAndKeepsTheOldFile) {
    // The old file has 5 + 8000 + 2 = 8007 bytes. With the tag filled in, the new one needs 13 +
    // 8002 = 8015, far past the limit of 1000, so the write breaks off partway.
    const std::string old = "[]a\r\n" + std::string(8000, 'x') + "\r\n";
    const QString path = folder.write(QStringLiteral("song.txt"), old);
    loadFile(path);
    runClock();
    click(form->lap);
    const QString statusBefore = status();

    {
        // The limit holds until the end of this block. It must be gone before the last save, which
        // is expected to succeed.
        const permina::testing::DiskFullAfter full(1000);
        click(form->save);
    }

    EXPECT_EQ(failures.texts, QStringList{permina::texts::streamWriteError() + '.'});
    EXPECT_EQ(folder.read(QStringLiteral("song.txt")), old);
    // The part that was written before the failure must not stay behind as a second file.
    EXPECT_EQ(entriesOf(folder.path({})), QStringList{QStringLiteral("song.txt")});
    EXPECT_EQ(status(), statusBefore);
    EXPECT_EQ(rows().front(), "[01:01:00]a");

    click(form->save); // room again: the same sheet now saves
    EXPECT_EQ(folder.read(QStringLiteral("song.txt")),
              "[01:01:00]a\r\n" + std::string(8000, 'x') + "\r\n");
}

TEST_F(LyricFile, reloadShowsTheFileAsItIsNowAndDropsEdits) {
    const QString path = folder.write(QStringLiteral("song.txt"), "[]a\r\n[]b\r\n");
    loadFile(path);
    runClock();
    click(form->lap);
    ASSERT_EQ(selected(), 0U);
    const Flags running = flags();
    // Changed behind the program's back, with different rows, a lone LF and no final break, so
    // neither the old rows nor the edit can pass for the new content.
    folder.write(QStringLiteral("song.txt"), "[]changed\nelsewhere");

    // Queued before the click because the reload asks about unsaved edits. Without an answer the
    // question counts as cancelled.
    answerQuestion(kDiscard); // the tag is not saved
    click(form->reload);
    EXPECT_EQ(rows(), (Rows{"[]changed", "elsewhere"}));
    EXPECT_EQ(status(), reloaded(path));
    EXPECT_TRUE(status().contains(QStringLiteral(".txt をリロード"))) << "an ASCII space";
    // The tagged row was selected before. The selection is dropped with the old rows and not
    // carried over to the new row at the same place.
    EXPECT_EQ(selected(), std::nullopt);
    EXPECT_EQ(flags(), running);
    EXPECT_EQ(LyricFileName, path);
}

// A reload of a long file goes from its rows to the new ones in one step: the list's scroll bar
// stays where it is instead of going away with an emptied list and coming back.
TEST_F(LyricFile, reloadKeepsTheScrollBarOfALongFile) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        bytes += "[]line " + std::to_string(i) + "\r\n";
    }
    const QString path = folder.write(QStringLiteral("long.txt"), bytes);
    loadFile(path);
    QScrollBar* bar = form->lylic->verticalScrollBar();
    // The test means something only if the 300 rows do not fit in the list. A maximum of 0 would
    // mean there is nothing to scroll.
    ASSERT_GT(bar->maximum(), 0);
    // Created after the load, so that the range changes of the first filling are not recorded.
    QSignalSpy ranges(bar, &QScrollBar::rangeChanged);

    click(form->reload);
    EXPECT_EQ(status(), reloaded(path));
    EXPECT_EQ(form->lylic->Items().count(), 300U);
    for (const QList<QVariant>& range : ranges) {
        // The signal carries the minimum and then the maximum, so at(1) is the new maximum. A list
        // emptied for a moment would report 0 here, even if the final range is right again. No
        // signal at all is also a pass.
        EXPECT_GT(range.at(1).toInt(), 0) << "the scroll bar went away on the way";
    }
    EXPECT_GT(bar->maximum(), 0);
}

TEST_F(LyricFile, reloadOfADeletedFileFailsAndASaveNeverWritesTheFailedSheet) {
    const QString path = folder.write(QStringLiteral("song.txt"), "[]a\r\n[]b\r\n");
    loadFile(path);
    runClock();
    const Flags running = flags();
    const QString statusBefore = status();
    // Nothing was tagged since the load, so the reload asks no question and goes straight to the
    // read that fails.
    ASSERT_TRUE(QFile::remove(path));

    click(form->reload);
    EXPECT_EQ(failures.texts, QStringList{cannotOpen(path)});
    EXPECT_EQ(rows(), Rows{});
    EXPECT_EQ(status(), statusBefore) << "no status text on failure";
    EXPECT_EQ(flags(), running) << "save stays enabled";
    EXPECT_EQ(LyricFileName, path);

    // The sheet of a failed read is not the file, even with a tag row added: nothing is made.
    click(form->lap);
    click(form->save);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(failures.texts.back(), texts::notSavedAfterFailedRead(path) + '.');
    EXPECT_NE(status(), saved(path));
}

TEST_F(LyricFile, clearEmptiesTheSheetAndLeavesTheFileAlone) {
    // The file has no final line break. Any save would add one, so the unchanged bytes below prove
    // that nothing was written.
    const QString path = folder.write(QStringLiteral("song.txt"), "[]a\r\n[]b");
    loadFile(path);
    click(form->clear);
    EXPECT_EQ(rows(), Rows{});
    EXPECT_EQ(LyricFileName, QString());
    EXPECT_EQ(status(), texts::kCleared);
    EXPECT_EQ(flags(), kNoFile) << "load usable again";
    EXPECT_EQ(folder.read(QStringLiteral("song.txt")), "[]a\r\n[]b");

    // Save without a current file (its button is off, the command checks too) writes nothing.
    form->saveClick(form->save);
    EXPECT_EQ(status(), texts::kNothingLoaded);
    EXPECT_EQ(folder.read(QStringLiteral("song.txt")), "[]a\r\n[]b");
    EXPECT_EQ(entriesOf(folder.path({})), QStringList{QStringLiteral("song.txt")});

    loadFile(path);
    EXPECT_EQ(rows(), (Rows{"[]a", "[]b"}));
    EXPECT_TRUE(failures.texts.isEmpty());
}

TEST_F(LyricFile, theDialogRemembersAConfirmedChoiceOnly) {
    const QString missing = folder.path(QStringLiteral("missing.lrc"));
    const QString song = folder.write(QStringLiteral("song.txt"), "[]a\r\n");
    answerDialog(missing, 2); // confirmed, though the load then fails
    click(form->load);
    click(form->load); // cancelled
    answerDialog(song, 1);
    click(form->load);
    // Clearing drops the current file but not the dialog's memory: the next request still carries
    // the song and its filter.
    click(form->clear);
    click(form->load); // cancelled

    // Stops the test if the count differs, as the loop below uses the same index for the four
    // expected entries.
    ASSERT_EQ(dialogRequests.size(), 4U);
    // Tagged text first, then the formats the program reads (see OpenOtherFormatsTest), then
    // every file.
    const QStringList filters =
        permina::platform::OpenDialog::nameFilters(form->OpenDialog1.Filter);
    EXPECT_EQ(filters.front(), QStringLiteral("テキストファイル(*.txt)"));
    EXPECT_EQ(filters.back(), QStringLiteral("全てのファイル(*.*)"));
    // Each entry is what the dialog is opened with, before its own answer. The first has no name
    // and filter 1. The second and third both show the missing file with filter 2, because the
    // cancel between them changed nothing. The fourth shows the song with filter 1.
    const struct {
        QString fileName;
        int filterIndex;
    } expected[] = {{QString(), 1}, {missing, 2}, {missing, 2}, {song, 1}};
    for (std::size_t i = 0; i < dialogRequests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialogRequests[i].nameFilters, filters);
        EXPECT_EQ(dialogRequests[i].fileName, expected[i].fileName);
        EXPECT_EQ(dialogRequests[i].filterIndex, expected[i].filterIndex);
    }
}

TEST_F(LyricFile, fileCommandsLeaveTheRunningClockAndInsertAlone) {
    const QString path = folder.write(QStringLiteral("song.txt"), "[]a\r\n");
    // While the clock runs, the Tag of the time display holds the tick at which it started, here
    // 5000. At tick 8000 the display is 8000 - 5000 = 3000 ms, which reads [00:03:00].
    ticks.set(5000);
    click(form->start);
    ticks.advance(3000);
    // Calling the handler directly updates the display without waiting for the real timer.
    form->Timer1Timer(&form->Timer1);
    const QString display = form->time->text();
    ASSERT_EQ(display, QStringLiteral("[00:03:00]"));

    loadFile(path);
    EXPECT_EQ(status(), loaded(path));
    EXPECT_FALSE(form->lap->isEnabled()) << "only a start of the clock enables 挿入";
    EXPECT_EQ(form->time->Tag, 5000);
    EXPECT_EQ(form->Timer1.Interval(), 10);
    EXPECT_EQ(form->time->text(), display);
    EXPECT_TRUE(form->stop->isEnabled());

    click(form->stop);
    click(form->start); // resumes, now with a file
    ASSERT_TRUE(form->lap->isEnabled());
    // Read again after the stop and the resume, so the loop compares with the clock as it runs
    // now.
    const std::int32_t clock = form->time->Tag;
    // The order matters: clear comes last because it disables save and reload, and clicks on those
    // would then do nothing. The casts give the list one element type.
    for (QAbstractButton* command :
         {static_cast<QAbstractButton*>(form->reload), static_cast<QAbstractButton*>(form->save),
          static_cast<QAbstractButton*>(form->clear)}) {
        click(command);
        SCOPED_TRACE(command->text().toStdString());
        // This holds after clear too, although there is then no current file. File commands do not
        // switch "挿入" off while the clock runs.
        EXPECT_TRUE(form->lap->isEnabled());
        EXPECT_TRUE(form->stop->isEnabled());
        EXPECT_EQ(form->time->Tag, clock);
        EXPECT_EQ(form->Timer1.Interval(), 10);
    }
    EXPECT_TRUE(failures.texts.isEmpty());
}

} // namespace
