#include "FormFixture.h"

#include "Messages.h"
#include "platform/Failure.h"

#include <QDir>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <dirent.h>

#include <string>

using permina::testing::FormFixture;

namespace {

class Drop : public FormFixture {
protected:
    // Drags the files onto the window and drops them at `point` (window client coordinates).
    // The events go to the window's QWindow, where a drop from the desktop arrives, so Qt picks
    // the widget under the point and hands the drop to the first one that takes drops.
    void dropAt(QPoint point, const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        dropUrls(point, urls, paths.join(QLatin1Char('\n')));
    }
    void dropUrls(QPoint point, const QList<QUrl>& urls, const QString& text) {
        // File managers offer the paths as plain text too: what a text field would take.
        QMimeData data;
        data.setUrls(urls);
        data.setText(text);
        QWindow* window = form->windowHandle();
        ASSERT_NE(window, nullptr);
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
    }
    void dropOnList(const QStringList& paths) { dropAt(kInList, paths); }

    static constexpr QPoint kInList{200, 120};
};

TEST_F(Drop, aNameThatIsNotUtf8IsLoadedAndSavedUnderItsOwnBytes) {
    // "あ.txt" in Shift-JIS, as names come out of archives made on Windows.
    const QByteArray name = QFile::encodeName(folder.path(QString())) + "/\x82\xA0.txt";
    std::FILE* file = std::fopen(name.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("[]a\r\n", file);
    std::fclose(file);

    dropUrls(kInList, {QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))}, {});
    ASSERT_TRUE(failures.texts.isEmpty()) << failures.texts.join(' ').toStdString();
    ASSERT_EQ(rows(), (std::vector<std::string>{"[]a"}));
    click(form->start);
    ticks.advance(1000);
    click(form->lap);
    click(form->save);
    ASSERT_TRUE(failures.texts.isEmpty()) << failures.texts.join(' ').toStdString();

    file = std::fopen(name.constData(), "rb");
    ASSERT_NE(file, nullptr);
    char saved[64] = {};
    const std::size_t got = std::fread(saved, 1, sizeof saved - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(saved, got), "[00:01:00]a\r\n") << "the very file was written";
    // Qt leaves such names out of its listings: ask the system for the names as bytes.
    std::vector<std::string> names;
    DIR* dir = ::opendir(QFile::encodeName(folder.path(QString())).constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") {
            names.push_back(entryName);
        }
    }
    ::closedir(dir);
    EXPECT_EQ(names, std::vector<std::string>{"\x82\xA0.txt"}) << "no second file was made";
}

TEST_F(Drop, aTextFileDroppedOntoTheListIsLoaded) {
    const QString path = folder.write("song.txt", "[]one\r\ntwo\n");
    dropOnList({path});
    EXPECT_EQ(rows(), (std::vector<std::string>{"[]one", "two"}));
    EXPECT_EQ(LyricFileName, path);
    EXPECT_EQ(status(), path + texts::kLoadedSuffix);
    EXPECT_EQ(flags(), kFileCurrent);
    EXPECT_TRUE(failures.texts.isEmpty());
}

// Only a drop inside the list's rectangle loads, both far edges included. Everywhere else on
// the window it is passed over without a word, and no control takes the file for itself.
struct PointCase {
    const char* name;
    QPoint point;
    bool loads;
};
void PrintTo(const PointCase& c, std::ostream* out) {
    *out << c.name;
}

class DropPoint : public Drop, public ::testing::WithParamInterface<PointCase> {};

TEST_P(DropPoint, loadsOnlyInsideTheListRectangle) {
    const PointCase& c = GetParam();
    const QString path = folder.write("song.txt", "a\r\n");
    form->Status(QStringLiteral("before"));
    dropAt(c.point, {path});
    if (c.loads) {
        EXPECT_EQ(rows(), (std::vector<std::string>{"a"}));
        EXPECT_EQ(LyricFileName, path);
        EXPECT_EQ(status(), path + texts::kLoadedSuffix);
    } else {
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(LyricFileName, "");
        EXPECT_EQ(status(), "before");
        EXPECT_EQ(flags(), kNoFile);
    }
    EXPECT_EQ(form->time->text(), "[00:00:00]") << "the clock display never takes a drop";
}

// The list stands at 10, 80 and is 452 x 97.
INSTANTIATE_TEST_SUITE_P(
    Points, DropPoint,
    ::testing::Values(
        PointCase{"leftEdge", {10, 120}, true}, PointCase{"leftOfList", {9, 120}, false},
        PointCase{"farRightEdge", {462, 120}, true},
        PointCase{"beyondFarRightEdge", {463, 120}, false}, PointCase{"topEdge", {200, 80}, true},
        PointCase{"aboveList", {200, 79}, false}, PointCase{"farBottomEdge", {200, 177}, true},
        PointCase{"beyondFarBottomEdge", {200, 178}, false},
        PointCase{"farCorner", {462, 177}, true}, PointCase{"beyondFarCorner", {463, 178}, false},
        PointCase{"onLoadButton", {63, 196}, false}, PointCase{"onInsertButton", {131, 63}, false},
        PointCase{"onTimeField", {200, 30}, false}, PointCase{"onHelpButton", {379, 58}, false},
        PointCase{"onStatusBar", {200, 223}, false}),
    [](const ::testing::TestParamInfo<PointCase>& param) { return std::string(param.param.name); });

// What the dropped path names decides: a ".txt" file (exactly, by its last extension) loads,
// another file is refused with a message, what is no file at all is passed over silently.
enum class Outcome { loads, refused, passedOver };

struct NameCase {
    const char* name;
    const char* path; // inside the test folder; a trailing "/" makes a folder
    Outcome outcome;
};
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class DroppedName : public Drop, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DroppedName, decidesWhetherTheFileIsLoaded) {
    const NameCase& c = GetParam();
    QString path = folder.path(QString::fromUtf8(c.path));
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
        ASSERT_TRUE(QDir().mkpath(path));
    } else if (QString::fromUtf8(c.name) == QLatin1String("danglingLink")) {
        ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("gone.txt")), path));
    } else {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\r\n");
    }
    form->Status(QStringLiteral("before"));

    dropOnList({path});
    switch (c.outcome) {
    case Outcome::loads:
        EXPECT_EQ(rows(), (std::vector<std::string>{"x"}));
        EXPECT_EQ(LyricFileName, path);
        EXPECT_EQ(status(), path + texts::kLoadedSuffix);
        EXPECT_EQ(flags(), kFileCurrent);
        return;
    case Outcome::refused:
        EXPECT_EQ(status(), texts::kNotText);
        break;
    case Outcome::passedOver:
        EXPECT_EQ(status(), "before");
        break;
    }
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(LyricFileName, "");
    EXPECT_EQ(flags(), kNoFile);
    EXPECT_TRUE(failures.texts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, DroppedName,
    ::testing::Values(NameCase{"txt", "歌詞.txt", Outcome::loads},
                      NameCase{"lyricsTxt", "song.lyrics.txt", Outcome::loads},
                      NameCase{"dottedFolder", "v1.0/song.txt", Outcome::loads},
                      NameCase{"upperCase", "SONG.TXT", Outcome::refused},
                      NameCase{"mixedCase", "song.Txt", Outcome::refused},
                      NameCase{"backup", "song.txt.bak", Outcome::refused},
                      NameCase{"picture", "cover.png", Outcome::refused},
                      NameCase{"noExtension", "README", Outcome::refused},
                      NameCase{"txtOnlyInFolderName", "lyrics.txt/README", Outcome::refused},
                      NameCase{"folderNamedTxt", "x.txt/", Outcome::passedOver},
                      NameCase{"danglingLink", "link.txt", Outcome::passedOver}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST_F(Drop, ofTwoTextFilesTheSecondStays) {
    const QString first = folder.write("first.txt", "1\r\n");
    const QString second = folder.write("second.txt", "2\r\n");
    dropOnList({first, second});
    EXPECT_EQ(rows(), (std::vector<std::string>{"2"}));
    EXPECT_EQ(LyricFileName, second);
    EXPECT_EQ(status(), second + texts::kLoadedSuffix);
}

TEST_F(Drop, aTextFileFollowedByAnotherKindStaysLoadedAndTheRefusalIsShown) {
    const QString text = folder.write("song.txt", "1\r\n");
    const QString picture = folder.write("cover.png", "\x89PNG");
    dropOnList({text, picture});
    EXPECT_EQ(rows(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(LyricFileName, text);
    EXPECT_EQ(status(), texts::kNotText);
    EXPECT_EQ(flags(), kFileCurrent);
}

TEST_F(Drop, aFileThatCannotBeReadIsShownAndEndsTheDrop) {
    const QString good = folder.write("good.txt", "1\r\n");
    // Opens as a file, but reading it fails (address 0 of our own memory), root or not.
    const QString bad = folder.path(QStringLiteral("bad.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), bad));
    const QString later = folder.write("later.txt", "3\r\n");

    dropOnList({good, bad, later});
    ASSERT_EQ(failures.texts.size(), 1);
    EXPECT_EQ(failures.texts.front(), permina::texts::cannotOpenFile(bad) + '.');
    EXPECT_EQ(LyricFileName, bad) << "the failed load has already taken the path";
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(status(), good + texts::kLoadedSuffix) << "the status is the last good load's";
    EXPECT_EQ(flags(), kFileCurrent);

    // The window goes on taking drops.
    dropOnList({later});
    EXPECT_EQ(rows(), (std::vector<std::string>{"3"}));
    EXPECT_EQ(LyricFileName, later);
}

TEST_F(Drop, inTheStateFileCurrentItReplacesUnsavedRowsOnceTheUserDiscardsThem) {
    const QString first = folder.write("first.txt", "[]a\r\n[]b\r\n");
    answerDialog(first);
    click(form->load);
    click(form->start);
    ticks.advance(1230);
    click(form->lap);
    ASSERT_EQ(rows().front(), "[00:01:23]a");

    const QString second = folder.write("second.txt", "x\r\n[]y\r\n");
    answerQuestion(kDiscard);
    dropOnList({second});
    EXPECT_EQ(questions.size(), 1U);
    EXPECT_EQ(rows(), (std::vector<std::string>{"x", "[]y"}));
    EXPECT_EQ(LyricFileName, second);
    EXPECT_EQ(folder.read("first.txt"), "[]a\r\n[]b\r\n") << "nothing was saved";
    EXPECT_EQ(flags(),
              (Flags{.stop = true, .lap = true, .save = true, .reload = true, .clear = true}));

    click(form->lap);
    EXPECT_EQ(rows(), (std::vector<std::string>{"x", "[00:01:23]y"}));
}

TEST_F(Drop, leavesTheClockTheInsertButtonAndTheOpenDialogAlone) {
    // The dialog remembers a confirmed choice: a file and the second filter.
    const QString chosen = folder.write("chosen.txt", "c\r\n");
    answerDialog(chosen, 2);
    click(form->load);
    click(form->clear);
    ticks.set(5000);
    click(form->start); // no file: the insert button stays off
    ASSERT_FALSE(form->lap->isEnabled());

    const QString dropped = folder.write("dropped.txt", "[]d\r\n");
    dropOnList({dropped});
    ASSERT_EQ(LyricFileName, dropped);
    EXPECT_FALSE(form->lap->isEnabled());
    EXPECT_TRUE(form->stop->isEnabled());
    EXPECT_EQ(form->time->Tag, 5000);
    EXPECT_EQ(form->Timer1.Interval(), 10);
    EXPECT_EQ(form->OpenDialog1.FileName, chosen);
    EXPECT_EQ(form->OpenDialog1.FilterIndex, 2);

    click(form->clear);
    click(form->load); // cancelled: no answer queued
    ASSERT_EQ(dialogRequests.size(), 2U);
    EXPECT_EQ(dialogRequests.back().fileName, chosen);
    EXPECT_EQ(dialogRequests.back().filterIndex, 2);
}

TEST_F(Drop, aScrolledWindowUsesTheListWhereItIsNow) {
    form->resize(300, 150);
    QApplication::processEvents();
    auto* area = form->findChild<QScrollArea*>(QStringLiteral("clientArea"));
    ASSERT_NE(area, nullptr);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QPoint listTopLeft = form->lylic->mapTo(form.get(), QPoint(0, 0));
    ASSERT_LT(listTopLeft.x(), 10);
    ASSERT_LT(listTopLeft.y(), 80);
    const QPoint farCorner = listTopLeft + QPoint(452, 97);
    ASSERT_TRUE(area->viewport()->geometry().contains(area->mapFrom(form.get(), farCorner)))
        << "the far corner must be on the screen to be dropped on";

    ASSERT_GT(farCorner.x(), 10);
    ASSERT_LT(farCorner.y(), 99);

    // Inside the list as it stands unscrolled, but beside it now: passed over.
    const QString first = folder.write("first.txt", "1\r\n");
    dropAt(QPoint(farCorner.x() + 1, 100), {first});
    dropAt(farCorner + QPoint(0, 1), {first});
    EXPECT_EQ(LyricFileName, "");
    // Left of where the list stands unscrolled, but on it now: loaded.
    dropAt(QPoint(5, 40), {first});
    EXPECT_EQ(LyricFileName, first);
    const QString second = folder.write("second.txt", "2\r\n");
    dropAt(farCorner, {second});
    EXPECT_EQ(LyricFileName, second);
    EXPECT_EQ(rows(), (std::vector<std::string>{"2"}));
}

TEST_F(Drop, longPathsArriveWhole) {
    // Well past 254 bytes, in folders and a name of several hundred bytes together.
    const QString deep = folder.path(QString(100, QLatin1Char('d')) + QLatin1Char('/') +
                                     QStringLiteral("歌詞").repeated(30));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path =
        deep + QLatin1Char('/') + QString(60, QLatin1Char('n')) + QStringLiteral(".txt");
    ASSERT_GT(path.toUtf8().size(), 254);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[]long\r\n");
    file.close();

    dropOnList({path});
    EXPECT_EQ(LyricFileName, path);
    EXPECT_EQ(rows(), (std::vector<std::string>{"[]long"}));
    EXPECT_EQ(status(), path + texts::kLoadedSuffix);
}

TEST_F(Drop, theHandlerChecksEachFileInTurnAtTheOnePoint) {
    // Called as the window calls it, with a mix: what is no file is passed over wherever it lies
    // in the list, and a point outside the list passes over every file.
    const QString a = folder.write("a.txt", "a\r\n");
    const QString b = folder.write("b.txt", "b\r\n");
    form->WMDropFiles({a, folder.path("missing.txt"), b}, QPoint(9, 79));
    EXPECT_EQ(LyricFileName, "");
    form->WMDropFiles({a, folder.path("missing.txt"), b, folder.path("missing2.txt")},
                      QPoint(10, 80));
    EXPECT_EQ(LyricFileName, b);
    EXPECT_EQ(status(), b + texts::kLoadedSuffix);
}

} // namespace

namespace {

TEST_F(Drop, aSubtitleFileOpensAsANewUnsavedSheetWhoseSaveAsksForAName) {
    const QString mine = folder.write("mine.txt", "1\r\n");
    dropOnList({mine});
    const QString subtitles = folder.write("song.srt", "1\n00:00:01,000 --> 00:00:02,000\na\n");
    dropOnList({subtitles});
    EXPECT_EQ(rows(), (std::vector<std::string>{"[00:01.000]a[00:02.000]"}));
    EXPECT_EQ(LyricFileName, subtitles);
    EXPECT_TRUE(form->isWindowModified());

    // Another drop asks before it throws the new sheet away.
    answerQuestion(std::nullopt);
    dropOnList({mine});
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(LyricFileName, subtitles);

    answerDialog(folder.path("song.txt"));
    click(form->save);
    ASSERT_EQ(dialogRequests.size(), 1U);
    EXPECT_EQ(folder.read("song.txt"), "[00:01.000]a[00:02.000]\r\n");
}

} // namespace
