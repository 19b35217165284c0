// The lyric file on its own, without the window: what it reads, when it writes, what it asks.
#include "LyricFile.h"
#include "Messages.h"
#include "core/LyricDocument.h"
#include "platform/Failure.h"
#include "platform/Questions.h"
#include "support/SheetRows.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using permina::app::LyricFile;
using permina::platform::Question;
using permina::testing::failureOf;
using permina::testing::readBytes;
using permina::testing::TempFolder;
using Rows = std::vector<std::string>;
using Answers = std::vector<std::optional<int>>;
using namespace std::string_literals;

// The same two rows before a tap, after one and after two. Empty brackets mean a row without a
// tag, and tap() uses one fixed time, so both rows end up with the same tag.
const std::string kFile = "[]one\r\n[]two\r\n";
const std::string kTapped = "[00:01:00]one\r\n[]two\r\n";
const std::string kTappedTwice = "[00:01:00]one\r\n[00:01:00]two\r\n";
// The answers to the questions (see platform::Question); nothing is a cancel.
constexpr int kSave = 0;
// Equal to kSave, because an answer is a number within its own question: 0 means save in one and
// overwrite in the other.
constexpr int kOverwrite = 0;
constexpr int kDiscard = 1;

// A LyricFile with the string and the document it works on, a temporary folder, and scripted
// answers in place of the message boxes. Most tests start from loadAndTap, change the file or the
// answers, run one command, and then compare the bytes on disk, the sheet, the questions asked and
// the failures shown.
class FileBesideTheSheet : public ::testing::Test {
protected:
    FileBesideTheSheet() = default;
    // A copy would be wrong: file works on this object's name and document, and answers and
    // questions refer into this object's scripted, so the copied references would still point at
    // the old one.
    FileBesideTheSheet(const FileBesideTheSheet&) = delete;
    FileBesideTheSheet& operator=(const FileBesideTheSheet&) = delete;

    // song.txt, read, with its first row tagged since.
    void loadAndTap() {
        // Leaves the sheet one tap ahead of the file: the disk holds kFile, while a save would
        // write kTapped.
        song = folder.write("song.txt", kFile);
        ASSERT_FALSE(file.load(song).cut);
        tap();
    }
    // Tags the first row that has none; on an empty sheet it makes a row of its own.
    void tap() { document.tap("[00:01:00]"); }
    Rows sheet() const { return permina::testing::rowsOf(document.sheet()); }
    bool asked(Question::Kind kind) const {
        return std::any_of(questions.begin(), questions.end(),
                           [kind](const Question& q) { return q.kind == kind; });
    }

public:
    // Public from here on, because the functions in the case tables are not members and reach
    // these through a reference to the fixture.
    TempFolder folder;
    permina::testing::RecordedFailures failures;
    QString name; // what the window keeps in LyricFileName
    permina::core::LyricDocument document;
    // Declared after name and document, which it refers to. There is no window to give it.
    LyricFile file{name, document, nullptr};
    QString song;
    permina::testing::ScriptedAnswers scripted;
    // Short names for the two lists in scripted, which therefore has to be declared first. An
    // answer is taken off its list when a question uses it.
    Answers& answers = scripted.answers;
    std::vector<Question>& questions = scripted.questions;
};

TEST_F(FileBesideTheSheet, keepsThePathInTheStringItWasGivenThroughEveryCommand) {
    const QString missing = folder.path("missing.txt");
    // A load that cannot read throws, and failureOf turns the failure into its text; an empty text
    // would mean that nothing failed.
    EXPECT_EQ(failureOf([&] { (void)file.load(missing); }),
              permina::texts::cannotOpenFile(missing));
    EXPECT_EQ(name, missing) << "a failed load has taken the path";
    EXPECT_FALSE(file.isCurrent()) << "only the path: nothing to save or reload";
    tap();
    EXPECT_FALSE(file.hasUnsavedChanges()) << "rows tagged meanwhile have nowhere to go";
    EXPECT_EQ(file.mayDiscardChanges(), LyricFile::Discard::goOn);

    loadAndTap();
    EXPECT_EQ(name, song);
    EXPECT_TRUE(file.isCurrent());
    EXPECT_TRUE(file.hasUnsavedChanges());

    // Now the load fails after a good one: the string moves on to the new path, but the file stays
    // current, unlike after the first failed load above.
    const QString gone = folder.path("gone.txt");
    EXPECT_FALSE(failureOf([&] { (void)file.load(gone); }).isEmpty());
    EXPECT_EQ(name, gone);
    EXPECT_TRUE(file.isCurrent()) << "a failed load leaves the file state as it was";

    file.clear();
    EXPECT_EQ(name, QString());
    EXPECT_FALSE(file.isCurrent());
    EXPECT_EQ(sheet(), Rows{});
    EXPECT_EQ(folder.read("song.txt"), kFile) << "clear leaves the file alone";

    // The window's tests set the string directly: the file follows it.
    name = song;
    // Reads the path now in the string, although clear had left no current file.
    EXPECT_FALSE(file.reload().cut);
    EXPECT_EQ(sheet(), (Rows{"[]one", "[]two"}));
    // Load, reload and clear do not ask by themselves; a caller has to use mayDiscardChanges first
    // if rows may be lost.
    EXPECT_TRUE(questions.empty());
}

// A sheet from a failed read is not the file: neither a save nor the question before a command
// writes it, and only a read that succeeds makes saving possible again.
struct FailedReadCase {
    // Becomes part of the test's name in GoogleTest, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    // Makes a read of the file fail (and may put the file back afterwards).
    std::function<void(FileBesideTheSheet& test)> failRead;
    std::optional<std::string> fileAfter; // nothing: no file was to be made
};

// Found by GoogleTest through the argument's type, so that a failing case is reported by its name
// and not as raw bytes.
void PrintTo(const FailedReadCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedRead : public FileBesideTheSheet,
                   public ::testing::WithParamInterface<FailedReadCase> {};

// The danger here is a sheet emptied by a failed read and then tapped: saving it would replace the
// lyrics with a single row. The test tries both ways to a save, then shows that a good reload
// opens the way again.
TEST_P(FailedRead, isNeverSavedOverTheFile) {
    const FailedReadCase& c = GetParam();
    loadAndTap();
    c.failRead(*this);
    // The failure was caught inside failRead, so none has been shown yet and the count below
    // starts from zero.
    ASSERT_EQ(failures.texts.size(), 0);
    ASSERT_EQ(sheet(), Rows{}) << "the failed read left nothing";
    ASSERT_TRUE(file.isCurrent()) << "the window keeps its save button";
    tap(); // a row of its own, as a tap on an empty sheet makes

    // A direct save throws the failure to its caller. The question further down catches the same
    // one, shows it with a period added and answers stay, so the command does not go on.
    EXPECT_EQ(failureOf([&] { (void)file.save(); }), texts::notSavedAfterFailedRead(name));
    answers = {kSave};
    EXPECT_EQ(file.mayDiscardChanges(), LyricFile::Discard::stay);
    EXPECT_EQ(failures.texts, QStringList{texts::notSavedAfterFailedRead(name) + '.'});
    EXPECT_FALSE(asked(Question::Kind::overwrite));
    if (c.fileAfter) {
        // Read by name and not by song, since a failed load has moved the name to another path.
        EXPECT_EQ(readBytes(name), *c.fileAfter) << "the file is left as it is";
    } else {
        EXPECT_FALSE(QFileInfo::exists(name)) << "nothing was made";
    }

    // Two of the cases leave no file under the name, so one is made for the reload; in the third
    // the original is already back.
    if (!QFileInfo(name).isFile()) {
        folder.write(QFileInfo(name).fileName(), kFile);
    }
    ASSERT_FALSE(file.reload().cut);
    tap();
    // The reload was good, so the tap on its first row may be saved, with no question asked.
    EXPECT_TRUE(file.save());
    EXPECT_EQ(readBytes(name), kTapped);
}

const FailedReadCase kFailedReads[] = {
    {"reloadOfAFileDeletedSince",
     [](FileBesideTheSheet& t) {
         ASSERT_TRUE(QFile::remove(t.song));
         EXPECT_FALSE(failureOf([&] { (void)t.file.reload(); }).isEmpty());
     },
     std::nullopt},
    {"reloadWhileAFolderHadTheNameThatHasTheFileBackNow",
     [](FileBesideTheSheet& t) {
         // A folder under the song's name makes the read fail, and then the file is put back
         // untouched. At the save the disk looks as it did at first, so the refusal has to come
         // from remembering the failed read, not from looking at the disk.
         const QString kept = t.folder.path("kept.txt");
         ASSERT_TRUE(QFile::rename(t.song, kept));
         ASSERT_TRUE(QDir().mkpath(t.song));
         EXPECT_FALSE(failureOf([&] { (void)t.file.reload(); }).isEmpty());
         ASSERT_TRUE(QDir().rmdir(t.song));
         ASSERT_TRUE(QFile::rename(kept, t.song));
     },
     kFile},
    {"loadOfANameOfNoFile",
     [](FileBesideTheSheet& t) {
         // The name moves to other.txt, which must not come into being through a save of the
         // emptied sheet.
         const QString other = t.folder.path("other.txt");
         EXPECT_FALSE(failureOf([&] { (void)t.file.load(other); }).isEmpty());
     },
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailedRead, ::testing::ValuesIn(kFailedReads),
                         [](const auto& param) { return std::string(param.param.name); });

// What another program did to the file after it was read, and what a save then does.
struct ChangeCase {
    const char* name;
    // Empty when the file is left as it was; the test checks for that before calling it.
    std::function<void(const FileBesideTheSheet& test)> change;
    // The overwrite question the save asks; empty when it asks none.
    std::function<QString(const FileBesideTheSheet& test)> question;
    // Nothing means the overwrite question is cancelled. Cases that ask no question leave it
    // unused.
    std::optional<int> answer;
    bool writes = false;
    std::string fileAfter; // as read through the name
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangedElsewhere : public FileBesideTheSheet,
                         public ::testing::WithParamInterface<ChangeCase> {};

// A save compares the file on disk with the one last read. If it was changed or replaced since,
// the save asks; a cancel makes it return false and leaves the disk alone, and the rows stay
// unsaved.
TEST_P(ChangedElsewhere, asksFirstAndWritesOnlyWithTheUsersWord) {
    const ChangeCase& c = GetParam();
    loadAndTap();
    if (c.change) {
        c.change(*this);
    }
    answers = {c.answer};
    EXPECT_EQ(file.save(), c.writes);
    if (c.question) {
        ASSERT_EQ(questions.size(), 1U);
        EXPECT_EQ(questions[0].kind, Question::Kind::overwrite);
        EXPECT_EQ(questions[0].text, c.question(*this));
    } else {
        EXPECT_TRUE(questions.empty());
    }
    // Reading follows a link, so a link left in place gives the bytes of the file it leads to.
    EXPECT_EQ(readBytes(song), c.fileAfter);
    EXPECT_EQ(file.hasUnsavedChanges(), !c.writes);
    EXPECT_TRUE(failures.texts.isEmpty());
    // A file a link at the name led to is never written, whatever the answer.
    if (const QString secret = folder.path("secret.txt"); QFile::exists(secret)) {
        EXPECT_EQ(readBytes(secret), "not the lyrics\r\n");
        // After a cancel the link is still there; after an overwrite a plain file has taken its
        // place, and the file it led to keeps its bytes.
        EXPECT_EQ(QFileInfo(song).isSymLink(), !c.writes);
    }

    if (c.writes) {
        // What the save wrote is now the file as known: the next save asks nothing.
        const auto asked = questions.size();
        // Tags the second row as well, so that the next save has something new to write:
        // kTappedTwice.
        tap();
        EXPECT_TRUE(file.save());
        EXPECT_EQ(questions.size(), asked);
        EXPECT_EQ(readBytes(song), kTappedTwice);
    }
}

// Each entry gives the change, the question expected, the answer, whether the save writes, and the
// bytes afterwards. A file deleted after a good read needs no question, since there is nothing
// left to overwrite.
const ChangeCase kChanges[] = {
    {"untouched", {}, {}, std::nullopt, true, kTapped},
    {"deletedAfterAGoodReadIsWrittenAnew",
     [](const FileBesideTheSheet& t) { ASSERT_TRUE(QFile::remove(t.song)); },
     {},
     std::nullopt,
     true,
     kTapped},
    {"writtenElsewhereAndKept",
     [](const FileBesideTheSheet& t) { t.folder.write("song.txt", "[]elsewhere\r\n"); },
     [](const FileBesideTheSheet& t) { return texts::changedOnDisk(t.song); }, std::nullopt, false,
     "[]elsewhere\r\n"},
    {"writtenElsewhereAndOverwritten",
     [](const FileBesideTheSheet& t) { t.folder.write("song.txt", "[]elsewhere\r\n"); },
     [](const FileBesideTheSheet& t) { return texts::changedOnDisk(t.song); }, kOverwrite, true,
     kTapped},
    {"replacedByAnotherFileOfTheSameBytes",
     [](const FileBesideTheSheet& t) {
         // The bytes are the same as those read, so comparing contents alone would miss the
         // exchange; the question shows that the file itself is compared too. The old file is
         // removed first because QFile::rename does not replace an existing one.
         const QString other = t.folder.write("other.txt", kFile);
         ASSERT_TRUE(QFile::remove(t.song));
         ASSERT_TRUE(QFile::rename(other, t.song));
     },
     [](const FileBesideTheSheet& t) { return texts::replacedOnDisk(t.song, QString()); },
     std::nullopt, false, kFile},
    {"replacedByALinkThatIsNeverWrittenThroughUnasked",
     [](const FileBesideTheSheet& t) {
         const QString secret = t.folder.write("secret.txt", "not the lyrics\r\n");
         ASSERT_TRUE(QFile::remove(t.song));
         ASSERT_TRUE(QFile::link(secret, t.song));
     },
     [](const FileBesideTheSheet& t) {
         // The question names where the link leads, so that the user can see what stands in the
         // file's place.
         return texts::replacedOnDisk(t.song, t.folder.path("secret.txt"));
     },
     std::nullopt, false, "not the lyrics\r\n"},
    {"replacedByALinkThatTheUsersWordReplacesWithANewFile",
     [](const FileBesideTheSheet& t) {
         const QString secret = t.folder.write("secret.txt", "not the lyrics\r\n");
         ASSERT_TRUE(QFile::remove(t.song));
         ASSERT_TRUE(QFile::link(secret, t.song));
     },
     [](const FileBesideTheSheet& t) {
         return texts::replacedOnDisk(t.song, t.folder.path("secret.txt"));
     },
     kOverwrite, true, kTapped},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChangedElsewhere, ::testing::ValuesIn(kChanges),
                         [](const auto& param) { return std::string(param.param.name); });

// The question before a command throws the sheet away, and what each answer leads to.
struct DiscardCase {
    const char* name;
    // Used from the front, one for each question: a save that meets a changed file needs a second
    // answer for the overwrite.
    Answers answers;
    LyricFile::Discard outcome;
    // Empty when the command must leave the file with the bytes it had just before.
    std::string fileAfter;
    // Run after the load and the tap, to change the file behind the sheet's back.
    std::function<void(const FileBesideTheSheet& test)> before;
};

void PrintTo(const DiscardCase& c, std::ostream* out) {
    *out << c.name;
}

class UnsavedRows : public FileBesideTheSheet, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(UnsavedRows, areSavedThrownAwayOrKeptAsTheUserSays) {
    const DiscardCase& c = GetParam();
    loadAndTap();
    if (c.before) {
        c.before(*this);
    }
    // Taken after the case's own change, so a file written elsewhere is expected to keep those new
    // bytes, not the ones loaded.
    const std::string fileBefore = readBytes(song);
    answers = c.answers;
    EXPECT_EQ(file.mayDiscardChanges(), c.outcome);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions[0].kind, Question::Kind::saveChanges);
    EXPECT_EQ(questions[0].text, texts::unsavedChanges(song));
    EXPECT_TRUE(answers.empty()) << "every answer was asked for";
    EXPECT_EQ(readBytes(song), c.fileAfter.empty() ? fileBefore : c.fileAfter);
    // Even goOn leaves the rows in place; it is the command that follows which replaces them.
    EXPECT_EQ(sheet(), (Rows{"[00:01:00]one", "[]two"})) << "the question never drops the rows";
    EXPECT_EQ(file.hasUnsavedChanges(), c.outcome != LyricFile::Discard::saved);
    EXPECT_TRUE(failures.texts.isEmpty());
}

// In the last case the user says save, then cancels the overwrite: nothing is written, and the
// outcome is stay, so the command does not throw away rows that reached no file.
const DiscardCase kAnswers[] = {
    {"cancelStays", {std::nullopt}, LyricFile::Discard::stay, {}, {}},
    {"discardGoesOnAndWritesNothing", {kDiscard}, LyricFile::Discard::goOn, {}, {}},
    {"saveWritesFirst", {kSave}, LyricFile::Discard::saved, kTapped, {}},
    {"saveOverAFileWrittenElsewhereStaysWhenTheOverwriteIsDeclined",
     {kSave, std::nullopt},
     LyricFile::Discard::stay,
     {},
     [](const FileBesideTheSheet& t) { t.folder.write("song.txt", "[]elsewhere\r\n"); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnsavedRows, ::testing::ValuesIn(kAnswers),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(FileBesideTheSheet, aSaveThatFailsIsShownAndTheCommandStays) {
    loadAndTap();
    answers = {kSave};
    {
        // The block limits the full disk to this one call, so that the checks after it run under
        // normal conditions.
        const permina::testing::DiskFullAfter full(4);
        EXPECT_EQ(file.mayDiscardChanges(), LyricFile::Discard::stay);
    }
    EXPECT_EQ(failures.texts, QStringList{permina::texts::streamWriteError() + '.'});
    // The old bytes are whole: a save that breaks off must not leave a half-written file.
    EXPECT_EQ(readBytes(song), kFile);
    EXPECT_TRUE(file.hasUnsavedChanges()) << "the rows are still to be saved";
}

TEST_F(FileBesideTheSheet, nothingUnsavedGoesOnWithoutAQuestion) {
    song = folder.write("song.txt", kFile);
    (void)file.load(song);
    // Just loaded, the sheet equals the file, so there is nothing to ask about; the same holds
    // again after the save.
    EXPECT_EQ(file.mayDiscardChanges(), LyricFile::Discard::goOn);
    tap();
    ASSERT_TRUE(file.save());
    EXPECT_EQ(file.mayDiscardChanges(), LyricFile::Discard::goOn) << "saved since";
    EXPECT_TRUE(questions.empty());
}

TEST_F(FileBesideTheSheet, reloadAfterAChangeElsewhereShowsItAndTakesItAsTheFileKnown) {
    loadAndTap();
    // Written behind the sheet's back while a tap is unsaved; discarding the tap allows the reload
    // to show the new rows.
    folder.write("song.txt", "[]changed\r\n[]elsewhere\r\n");
    answers = {kDiscard};
    ASSERT_EQ(file.mayDiscardChanges(), LyricFile::Discard::goOn);
    ASSERT_FALSE(file.reload().cut);
    EXPECT_EQ(sheet(), (Rows{"[]changed", "[]elsewhere"}));
    EXPECT_FALSE(file.hasUnsavedChanges());
    EXPECT_TRUE(file.isCurrent());

    tap();
    EXPECT_TRUE(file.save()) << "the change was read: nothing to ask about";
    // The one question is the discard above; the reload made the changed bytes the known ones, so
    // the save did not ask about overwriting.
    EXPECT_EQ(questions.size(), 1U);
    EXPECT_EQ(readBytes(song), "[00:01:00]changed\r\n[]elsewhere\r\n");
}

TEST_F(FileBesideTheSheet, aReadCutAtAZeroByteSaysSoAndOthersSayNothing) {
    // The s suffix makes a std::string of the full length; a plain literal would end at the zero
    // byte when converted.
    song = folder.write("song.txt", "[]a\r\n[]b\0c\r\nd"s);
    const LyricFile::Read cut = file.load(song);
    EXPECT_TRUE(cut.cut);
    // The row with the zero keeps what stood before it, and the rest of the file, c and the row d,
    // is left out.
    EXPECT_EQ(sheet(), (Rows{"[]a", "[]b"}));
    file.warnOfCut(cut);
    EXPECT_EQ(failures.texts, QStringList{texts::cutAtZeroByte(song) + '.'});

    folder.write("song.txt", kFile);
    const LyricFile::Read whole = file.reload();
    // Does nothing for a whole read, so callers can pass it each result without checking; the
    // count stays at the one warning from before.
    file.warnOfCut(whole);
    EXPECT_EQ(failures.texts.size(), 1);
    EXPECT_EQ(whole.suffix(), QString()) << "no save was cut off";
}

} // namespace
