// The readings the user writes, takes away, accepts and converts: the edits they make of the
// ruby lines (a table on both encodings), and the feature built alone on a document, its signals
// and the list, with a dictionary of the language scripted.
#include "RubyEdits.h"
#include "ListMenu.h"
#include "RubyDialog.h"
#include "RubyWriting.h"
#include "core/LyricDocument.h"
#include "core/Sheet.h"
#include "core/ShiftJisText.h"
#include "platform/DocumentSignals.h"
#include "platform/ListBox.h"
#include "support/ModalDialog.h"
#include "support/SheetRows.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using permina::app::RubyDialog;
using permina::app::RubyDictionary;
using permina::app::RubyEdits;
using permina::app::RubyRefusal;
using permina::app::RubyScope;
using permina::app::RubyWish;
using permina::core::Encoding;
using permina::core::Sheet;
using permina::core::TextRange;
using permina::test::in;
using permina::test::kBothEncodings;
using Rows = std::vector<std::string>;

// Each row is encoded and closed with CRLF, the last one too, so the bytes hold one line end per
// row given. {"[]夜空", ""} becomes 夜空's row, its line end, and one more line end, which the tests
// count as two rows, the second blank.
Sheet sheetOf(Encoding encoding, const Rows& utf8) {
    std::string bytes;
    for (const std::string& row : utf8) {
        bytes += in(encoding, row) + "\r\n";
    }
    return Sheet::fromBytes(bytes);
}

// Expected rows are typed once in UTF-8 and turned into the sheet's encoding here, so a comparison
// with rowsOf() is byte for byte and a wrongly encoded ruby line fails it.
Rows inEach(Encoding encoding, const Rows& utf8) {
    Rows rows;
    for (const std::string& row : utf8) {
        rows.push_back(in(encoding, row));
    }
    return rows;
}

// Changes the sheet passed in, so what a test reads from it afterwards is the edited state.
// Without an edit the rows come back as they were, which lets a "nothing to do" case go through
// the same comparison as the others.
Rows edited(Sheet& sheet, const std::optional<permina::core::Edit>& edit) {
    if (edit) {
        permina::core::makeEdit(sheet, *edit);
    }
    return permina::testing::rowsOf(sheet);
}

// The bytes of `characters` in the text of the row (its tags out), the first time they stand there.
TextRange rangeOf(const Sheet& sheet, Encoding encoding, std::size_t row,
                  const std::string& characters, std::size_t after = 0) {
    // The offsets count in the text without its time tags, not in the row. For
    // "[00:05:00]夜空の星[00:07:00]" the range of 夜空 is {0, 6} in UTF-8 and {0, 4} in Shift-JIS,
    // though the characters stand ten bytes into the row.
    const std::string text = permina::app::rubyTextOf(sheet.row(row), row, encoding);
    const std::string bytes = in(encoding, characters);
    const std::size_t at = text.find(bytes, after);
    // EXPECT rather than ASSERT, because a gtest ASSERT can stand only in a function returning
    // void.
    EXPECT_NE(at, std::string::npos) << characters;
    return {at, at + bytes.size()};
}

// The same two characters under different times: a line for one place has to be bounded by a tag,
// either from [00:05:00] on for the second row or up to [00:03:00] for the first.
const Rows kTwoNights = {"[00:01:00]夜空を見た[00:03:00]", "[00:05:00]夜空の星[00:07:00]"};

// The strings are UTF-8 and are converted for each encoding when the case runs. The characters are
// looked for from the start of the row's text, so a case means their first place in that row.
struct WriteCase {
    const char* name;
    Rows sheet;
    std::size_t row;
    const char* characters;
    const char* reading;
    RubyScope scope;
    Rows expected; // the whole sheet after the edit
};

// What an OK of the dialog writes, for each choice, on sheets with and without ruby lines.
TEST(RubyWriting, writesTheRubyLinesOfEachChoiceAndKeepsTheOthersBytes) {
    // After parent and reading a ruby line may carry a start and an end time. "夜空,よぞら,[00:05:00]"
    // holds from there on; "夜空,よぞら,,[00:03:00]" leaves the start empty and holds up to that time.
    // In the last case both meet: the old line is cut at [00:03:00] and the new one starts at
    // [00:05:00], so each row keeps one reading.
    const WriteCase cases[] = {
        {"every place, the block after a blank row",
         kTwoNights,
         1,
         "夜空",
         "よぞら",
         RubyScope::everyPlace,
         {kTwoNights[0], kTwoNights[1], "", "@Ruby1=夜空,よぞら"}},
        {"this place: a line from its start (no later place to leave out)",
         kTwoNights,
         1,
         "夜空",
         "よぞら",
         RubyScope::thisPlace,
         {kTwoNights[0], kTwoNights[1], "", "@Ruby1=夜空,よぞら,[00:05:00]"}},
        {"this place, the first of two: a line up to its end",
         kTwoNights,
         0,
         "夜空",
         "よぞら",
         RubyScope::thisPlace,
         {kTwoNights[0], kTwoNights[1], "", "@Ruby1=夜空,よぞら,,[00:03:00]"}},
        {"a sheet ending in a blank row gets no second one",
         {"[]夜空", ""},
         0,
         "夜空",
         "よぞら",
         RubyScope::everyPlace,
         {"[]夜空", "", "@Ruby1=夜空,よぞら"}},
        {"other lines keep their bytes, the new one numbered after them",
         {"[]島の夜空", "", "@ruby1=島,しま", "@Ruby3=海,うみ,,"},
         0,
         "夜空",
         "よぞら",
         RubyScope::everyPlace,
         {"[]島の夜空", "", "@ruby1=島,しま", "@Ruby3=海,うみ,,", "@Ruby4=夜空,よぞら"}},
        {"a new reading rewrites the parent's line in its row",
         {"[]夜空", "", "@Ruby1=夜空,よぞら", "@Ruby2=海,うみ"},
         0,
         "夜空",
         "ほしぞら",
         RubyScope::everyPlace,
         {"[]夜空", "", "@Ruby1=夜空,ほしぞら", "@Ruby2=海,うみ"}},
        {"a second reading at one place of two",
         {"[00:01:00]夜空を見た[00:03:00]", "[00:05:00]夜空の星[00:07:00]", "",
          "@Ruby1=夜空,よぞら"},
         1,
         "夜空",
         "そら",
         RubyScope::thisPlace,
         {"[00:01:00]夜空を見た[00:03:00]", "[00:05:00]夜空の星[00:07:00]", "",
          "@Ruby1=夜空,よぞら,,[00:03:00]", "@Ruby2=夜空,そら,[00:05:00]"}},
    };
    for (const Encoding encoding : kBothEncodings) {
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (encoding == Encoding::Utf8 ? " (UTF-8)" : " (SJIS)"));
            Sheet sheet = sheetOf(encoding, c.sheet);
            // A wish carries its range in bytes of the tagless text and its reading already in the
            // document's encoding, so both must be made anew for each encoding.
            const RubyWish wish{c.row, rangeOf(sheet, encoding, c.row, c.characters),
                                in(encoding, c.reading)};
            // The function takes a list of wishes, and the span makes a list of one from a single
            // object. It only works out an edit; the sheet changes when edited() applies it below.
            const auto written =
                permina::app::writeReadings(sheet, encoding, std::span(&wish, 1), c.scope);
            EXPECT_EQ(written.refusal, RubyRefusal::none);
            EXPECT_EQ(edited(sheet, written.edit), inEach(encoding, c.expected));
        }
    }
}

struct RefusedCase {
    const char* name;
    Rows sheet;
    std::size_t row;
    const char* characters;
    std::size_t after; // where in the text the characters are looked for
    const char* reading;
    RubyScope scope;
    RubyRefusal refusal;
};

TEST(RubyWriting, refusesWhatTheRubyLinesCannotSayAndChangesNothing) {
    // One case for each refusal. Two untimed rows give no time that could bound a line to one of
    // them. In 夜夜夜 a search from the start takes the first two characters, so the pair beginning
    // at the second overlaps that match. The last case asks for the reading the line already
    // gives.
    const RefusedCase cases[] = {
        {"an untimed place alone",
         {"[]夜空", "[]夜空"},
         1,
         "夜空",
         0,
         "よぞら",
         RubyScope::thisPlace,
         RubyRefusal::cannotWrite},
        {"characters inside a run of the same",
         {"[]夜夜夜"},
         0,
         "夜夜",
         3,
         "よよ",
         RubyScope::everyPlace,
         RubyRefusal::notAPlace},
        {"the reading it has",
         {"[]夜空", "", "@Ruby1=夜空,よぞら"},
         0,
         "夜空",
         0,
         "よぞら",
         RubyScope::everyPlace,
         RubyRefusal::nothingChanged},
    };
    for (const Encoding encoding : kBothEncodings) {
        for (const RefusedCase& c : cases) {
            SCOPED_TRACE(c.name);
            const Sheet sheet = sheetOf(encoding, c.sheet);
            // The table's number only says whether to skip a character; the distance is the size
            // of one 夜 in the encoding at hand. So 夜夜 in 夜夜夜 is found at {3, 9} in UTF-8 and at
            // {2, 6} in Shift-JIS, where a fixed 3 would start in the middle of a character.
            const std::size_t after = c.after == 0 ? 0 : in(encoding, "夜").size();
            const RubyWish wish{c.row, rangeOf(sheet, encoding, c.row, c.characters, after),
                                in(encoding, c.reading)};
            const auto written =
                permina::app::writeReadings(sheet, encoding, std::span(&wish, 1), c.scope);
            EXPECT_EQ(written.refusal, c.refusal);
            EXPECT_FALSE(written.edit.has_value());
        }
    }
}

// Taking a reading away: the line goes (reads nothing) or is narrowed to the places left, and a
// selection inside the parent finds it.
TEST(RubyWriting, removingAReadingNarrowsItsLineToThePlacesLeft) {
    const Rows withRuby = {kTwoNights[0], kTwoNights[1], "", "@Ruby1=夜空,よぞら"};
    for (const Encoding encoding : kBothEncodings) {
        Sheet sheet = sheetOf(encoding, withRuby);
        const auto sky = rangeOf(sheet, encoding, 1, "空"); // inside the parent
        const auto here =
            permina::app::removeReading(sheet, encoding, 1, sky, RubyScope::thisPlace);
        ASSERT_TRUE(here.edit);
        // The line served both rows, so taking the second place away gives it an end, [00:03:00],
        // where the first row ends. The range of 空 stays valid for the checks below because the
        // text of row 1 is unchanged.
        EXPECT_EQ(edited(sheet, here.edit), inEach(encoding, {kTwoNights[0], kTwoNights[1], "",
                                                              "@Ruby1=夜空,よぞら,,[00:03:00]"}));
        EXPECT_FALSE(permina::app::readingAt(sheet, encoding, 1, sky).has_value());
        EXPECT_TRUE(
            permina::app::readingAt(sheet, encoding, 0, rangeOf(sheet, encoding, 0, "夜空")));

        // A fresh sheet, since the first one now holds the narrowed line and could not show what
        // removing every place does to an unbounded one.
        Sheet again = sheetOf(encoding, withRuby);
        const auto everywhere = permina::app::removeReading(
            again, encoding, 0, rangeOf(again, encoding, 0, "夜空"), RubyScope::everyPlace);
        // A line whose reading equals its parent is the form for "reads nothing". Keeping it in
        // its row means no row is deleted and no other line has to be renumbered.
        EXPECT_EQ(edited(again, everywhere.edit),
                  inEach(encoding, {kTwoNights[0], kTwoNights[1], "", "@Ruby1=夜空,夜空"}))
            << "the document keeps its rows: the line stays, reading nothing";

        const auto none = permina::app::removeReading(
            again, encoding, 0, rangeOf(again, encoding, 0, "見"), RubyScope::everyPlace);
        EXPECT_EQ(none.refusal, RubyRefusal::nothingToTake);
    }
}

// Both counts are of inline readings, not of rows or ruby lines. Three readings converted can
// yield two lines when two share a parent, and one row left whole counts 2 as kept when it holds
// two readings.
struct ConvertCase {
    const char* name;
    Rows sheet;
    Rows expected;
    std::size_t converted;
    std::size_t kept;
};

TEST(RubyWriting, convertsInlineReadingsIntoRubyLinesKeepingRowsItCannot) {
    // A row is converted whole or not at all: in the third case 星(ほし) could have its own line, but
    // it stays inline because 夜空 in the same row reads そら against よぞら above. Time tags around the
    // marks stay in their order while ｜ and 《よぞら》 go. In the last case (Yeah) follows no
    // characters it could be the reading of, so it is left as text.
    const ConvertCase cases[] = {
        {"both notations, a line per parent",
         {"[]｜夜空《よぞら》を見た", "[]星(ほし)と夜空(よぞら)"},
         {"[]夜空を見た", "[]星と夜空", "", "@Ruby1=夜空,よぞら", "@Ruby2=星,ほし"},
         3,
         0},
        {"tags on the marks go with them",
         {"[00:01:00]｜[00:01:50]夜空[00:02:00]《よぞら》[00:03:00]"},
         {"[00:01:00][00:01:50]夜空[00:02:00][00:03:00]", "", "@Ruby1=夜空,よぞら"},
         1,
         0},
        {"a row reading a parent otherwise stays whole",
         {"[]｜夜空《よぞら》", "[]｜夜空《そら》と星(ほし)"},
         {"[]夜空", "[]｜夜空《そら》と星(ほし)", "", "@Ruby1=夜空,よぞら"},
         1,
         2},
        {"a parent that reads so already gets no second line",
         {"[]｜夜空《よぞら》", "", "@Ruby1=夜空,よぞら"},
         {"[]夜空", "", "@Ruby1=夜空,よぞら"},
         1,
         0},
        {"nothing to convert", {"[]夜空", "[](Yeah)"}, {"[]夜空", "[](Yeah)"}, 0, 0},
    };
    for (const Encoding encoding : kBothEncodings) {
        for (const ConvertCase& c : cases) {
            SCOPED_TRACE(c.name);
            Sheet sheet = sheetOf(encoding, c.sheet);
            const auto conversion = permina::app::convertInlineReadings(sheet, encoding);
            EXPECT_EQ(conversion.converted, c.converted);
            EXPECT_EQ(conversion.kept, c.kept);
            EXPECT_EQ(edited(sheet, conversion.edit), inEach(encoding, c.expected));
        }
    }
}

TEST(RubyWriting, suggestsTheUsersReadingsFirstAndNoneOverReadCharacters) {
    for (const Encoding encoding : kBothEncodings) {
        const std::string text = in(encoding, "本気の夜空と星");
        // Finds the byte range for the encoding of this round: 夜空 stands at {9, 15} in UTF-8 and
        // at {6, 10} in Shift-JIS. The dictionary, the read ranges and the expected list are built
        // from it, so they agree on their offsets.
        const auto at = [&](const char* characters) {
            const std::string bytes = in(encoding, characters);
            const std::size_t begin = text.find(bytes);
            return TextRange{begin, begin + bytes.size()};
        };
        const permina::app::UserReadings user = {{in(encoding, "本気"), in(encoding, "まじ")}};
        const std::vector<permina::core::SuggestedReading> dictionary = {
            {at("本気").begin, at("本気").end, in(encoding, "ほんき")},
            {at("夜空").begin, at("夜空").end, in(encoding, "よぞら")},
            {at("星").begin, at("星").end, in(encoding, "ほし")},
        };
        // 星 is marked as already read, so the dictionary's ほし for it must drop out. 本気 is known to
        // both sources with different readings, and a single suggestion with the user's まじ must
        // remain.
        const std::vector<TextRange> read = {at("星")};
        const auto suggested = permina::app::suggestionsFor(text, encoding, user, dictionary, read);
        const std::vector<permina::core::SuggestedReading> expected = {
            {at("本気").begin, at("本気").end, in(encoding, "まじ")},
            {at("夜空").begin, at("夜空").end, in(encoding, "よぞら")},
        };
        EXPECT_EQ(suggested, expected);
    }
}

// The dialog selects on the text's characters and answers in bytes: two bytes a character in
// Shift-JIS here. A new selection brings its own reading into the field.
TEST(RubyDialogWidget, answersTheBytesOfTheCharactersSelectedWithTheirReading) {
    RubyDialog::Request request;
    request.text = QStringLiteral("あの夜空");
    // The byte offset of each character's start, with the end of the text as a fifth entry for
    // four characters. The selection of 夜空 is characters 2 to 4, which this maps to bytes 4 to 8.
    request.bytes = {0, 2, 4, 6, 8};
    request.selected = {4, 8};
    // The dialog asks this for the reading of a range. For 夜 alone one of the two fields is empty,
    // and the check further down expects よる all the same, so the field must fall back to the one
    // that is filled.
    request.offer = [](TextRange range) {
        if (range == TextRange{4, 8}) {
            return RubyDialog::Offer{QStringLiteral("よぞら"), QStringLiteral("よぞら")};
        }
        return RubyDialog::Offer{QString(),
                                 range == TextRange{4, 6} ? QStringLiteral("よる") : QString()};
    };
    RubyDialog dialog(nullptr, request);
    auto* text = dialog.findChild<QLineEdit*>(QStringLiteral("text"));
    auto* reading = dialog.findChild<QLineEdit*>(QStringLiteral("reading"));
    ASSERT_TRUE(text != nullptr && reading != nullptr);
    EXPECT_EQ(text->selectedText(), QStringLiteral("夜空"));
    EXPECT_EQ(reading->text(), QStringLiteral("よぞら"));
    EXPECT_EQ(reading->selectedText(), QStringLiteral("よぞら")) << "typing replaces it";

    // One character from position 2 is 夜, bytes 4 to 6. The reading field has to follow the new
    // selection, or the answer would pair よぞら with 夜.
    text->setSelection(2, 1);
    EXPECT_EQ(reading->text(), QStringLiteral("よる"));
    text->deselect(); // as leaving the field does: the characters chosen stay
    dialog.findChild<QRadioButton*>(QStringLiteral("thisPlace"))->setChecked(true);
    const auto answer = dialog.answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->range, (TextRange{4, 6}));
    EXPECT_EQ(answer->reading, QStringLiteral("よる"));
    EXPECT_EQ(answer->scope, RubyScope::thisPlace);
    EXPECT_FALSE(answer->remove);
    reading->clear();
    EXPECT_TRUE(dialog.answer()->remove) << "an empty reading takes the reading away";
}

// The user dictionary's own dialog: an entry changed and one deleted are kept for the next run;
// a cancel keeps the list as it was.
TEST(RubyDictionaryWidget, keepsWhatTheUserEditsAndNothingOnCancel) {
    // The dictionary is kept in the settings under this key, so it is emptied before and after:
    // entries left by another test would change the row count and the order checked here.
    QSettings().remove(QStringLiteral("ruby"));
    RubyDictionary dictionary(true);
    dictionary.remember(QStringLiteral("本気"), QStringLiteral("まじ"));
    dictionary.remember(QStringLiteral("運命"), QStringLiteral("さだめ"));
    // Must be called before edit(), which blocks in the dialog's own event loop; the queued timer
    // fires inside that loop. The wait covers a dialog that is not yet the active one. The action
    // is copied into the timer's lambda, as the reference ends when this call returns.
    const auto inTheDialog = [](const std::function<void(QTableWidget&, QDialogButtonBox&)>& act) {
        QTimer::singleShot(0, [act] {
            ASSERT_TRUE(permina::testing::waitUntil(
                [] { return QApplication::activeModalWidget() != nullptr; }));
            QWidget* dialog = QApplication::activeModalWidget();
            act(*dialog->findChild<QTableWidget*>(QStringLiteral("entries")),
                *dialog->findChild<QDialogButtonBox*>());
        });
    };
    inTheDialog([](QTableWidget& table, QDialogButtonBox& buttons) {
        ASSERT_EQ(table.rowCount(), 2);
        EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("運命")) << "the latest first";
        // The reading of 本気 is changed first, while it is still row 1: deleting 運命 in row 0 moves
        // it up. The current cell then tells the delete button which entry is meant, and that
        // button is found by its label among the box's buttons.
        table.item(1, 1)->setText(QStringLiteral("ほんき"));
        table.setCurrentCell(0, 0);
        for (QAbstractButton* button : buttons.buttons()) {
            if (button->text().startsWith(QStringLiteral("削除"))) {
                button->click();
            }
        }
        buttons.button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(dictionary.edit(nullptr));
    const RubyDictionary::Entries kept = {{QStringLiteral("本気"), QStringLiteral("ほんき")}};
    EXPECT_EQ(dictionary.entries(), kept);
    // A second dictionary object shares no memory with the first, so what it lists can only have
    // come from the settings.
    EXPECT_EQ(RubyDictionary(true).entries(), kept) << "in the settings";

    inTheDialog([](QTableWidget& table, QDialogButtonBox& buttons) {
        table.item(0, 1)->setText(QStringLiteral("まじ"));
        buttons.button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_FALSE(dictionary.edit(nullptr));
    EXPECT_EQ(RubyDictionary(true).entries(), kept);
    QSettings().remove(QStringLiteral("ruby"));
}

// A dictionary of the language that knows a few words.
class KnownWords final : public permina::platform::WordReadings {
public:
    std::vector<permina::core::ReadWord> words(std::string_view utf8) override {
        ++asked;
        std::vector<permina::core::ReadWord> found;
        // The offsets are in the UTF-8 text handed in, even when the document is Shift-JIS. The
        // map yields words in key order rather than in the order they stand in the text, hence the
        // sort by position at the end. Each search resumes after the word just found, so places of
        // one word don't overlap.
        for (const auto& [word, reading] : known) {
            for (std::size_t at = utf8.find(word); at != std::string_view::npos;
                 at = utf8.find(word, at + word.size())) {
                found.push_back({at, at + word.size(), reading});
            }
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.begin < b.begin; });
        return found;
    }
    // One reading is katakana on purpose: the suggestion tests expect よぞら from ヨゾラ, so they also
    // check that readings are turned into hiragana.
    std::map<std::string, std::string> known = {{"夜空", "ヨゾラ"}, {"本気", "ほんき"}};
    int asked = 0;
};

class RubyAlone : public ::testing::Test {
protected:
    void SetUp() override {
        list->Items().show(news);
        // Takes the place of the modal dialog, which would block the test. Each request is
        // recorded and the front answer is used up; with none waiting, the result is empty, as if
        // the user had cancelled. Answers must therefore be queued before the call that asks.
        RubyDialog::setRunner([this](QWidget*, const RubyDialog::Request& request) {
            requests.push_back(request);
            std::optional<RubyDialog::Answer> given;
            if (!answers.empty()) {
                given = answers.front();
                answers.erase(answers.begin());
            }
            return given;
        });
    }
    // The runner is set for the class, not for one dialog, and captures this fixture. It has to go
    // before the fixture does, or a later dialog would call into a destroyed object.
    void TearDown() override { RubyDialog::setRunner({}); }

    // The first row is selected after the rows are replaced, because asking for a reading and
    // accepting suggestions work on the selected row.
    void load(Encoding encoding, const Rows& utf8) {
        document.replaceRows(sheetOf(encoding, utf8), encoding);
        list->select(0);
    }
    Rows rows() const { return permina::testing::rowsOf(document.sheet()); }
    std::unique_ptr<RubyEdits> make(bool withDictionary) {
        return std::make_unique<RubyEdits>(
            RubyEdits::Window{
                .widget = &window,
                .list = list,
                .document = &document,
                .documentSignals = &news,
                .settingsUsable = true,
                .status = [this](const QString& text) { said << text; },
                .openReadings =
                    [this, withDictionary] {
                        permina::platform::OpenedReadings opened;
                        if (withDictionary) {
                            auto source = std::make_unique<KnownWords>();
                            // The plain pointer is taken before the move, as the unique_ptr is
                            // empty afterwards. Ownership goes to the caller with the result; the
                            // fixture only borrows.
                            words = source.get();
                            opened.source = std::move(source);
                        } else {
                            opened.why = QStringLiteral("no MeCab here");
                        }
                        return opened;
                    },
                .songBound = [this] { return songBound; },
            },
            menu);
    }

    QWidget window;
    // A child of the window, which deletes it as Qt parents do. The order of these members
    // matters: the list needs the window, the signals need the document, and the menu needs both
    // window and list.
    permina::platform::ListBox* list = new permina::platform::ListBox(&window);
    permina::core::LyricDocument document;
    permina::platform::DocumentSignals news{document};
    permina::app::ListMenu menu{window, *list};
    QStringList said;
    std::vector<RubyDialog::Request> requests;
    std::vector<RubyDialog::Answer> answers;
    KnownWords* words = nullptr;
    bool songBound = false;
};

TEST_F(RubyAlone, suggestionsShowInTheListAndReachTheSheetOnlyWhenARowIsAccepted) {
    for (const Encoding encoding : kBothEncodings) {
        SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "Shift-JIS");
        const auto ruby = make(true);
        const Rows sheet = {"[00:01:00]夜空を見た[00:03:00]", "[00:05:00]本気の夜空[00:07:00]"};
        load(encoding, sheet);
        ruby->suggestAction()->trigger();
        EXPECT_EQ(rows(), inEach(encoding, sheet)) << "a suggestion is never written unasked";
        ASSERT_EQ(list->suggestions(0).size(), 1U);
        // Suggestions in the list count in the row's own bytes, tags included, unlike the dialog's
        // ranges. The tag takes 10 bytes, so 夜空 is expected at {10, 16} in UTF-8 and at {10, 14}
        // in Shift-JIS.
        const std::size_t tag = std::string("[00:01:00]").size();
        EXPECT_EQ(list->suggestions(0).front(),
                  (permina::core::SuggestedReading{tag, tag + in(encoding, "夜空").size(),
                                                   in(encoding, "よぞら")}))
            << "on the row's bytes, the reading as hiragana";
        EXPECT_EQ(list->suggestions(1).size(), 2U);

        list->select(0);
        ruby->acceptRowSuggestions();
        const Rows accepted = {sheet[0], sheet[1], "", "@Ruby1=夜空,よぞら"};
        // The line written for row 0 has no times, so it also reads 夜空 in row 1. That is why row 1
        // goes from two suggestions to one without being accepted itself.
        EXPECT_EQ(rows(), inEach(encoding, accepted)) << "every unread place of 夜空";
        EXPECT_TRUE(list->suggestions(0).empty()) << "what is read is no longer suggested";
        ASSERT_EQ(list->suggestions(1).size(), 1U) << "本気 is still offered";
        EXPECT_EQ(list->suggestions(1).front().reading, in(encoding, "ほんき"));

        document.undo();
        EXPECT_EQ(rows(), inEach(encoding, sheet)) << "one undo takes it all back";
        EXPECT_EQ(list->suggestions(0).size(), 1U) << "and the suggestion is offered again";
    }
}

// A reading typed in place of the one offered is remembered, offered first the next time (also
// in suggestions), and kept in the settings.
TEST_F(RubyAlone, aCorrectionIsRememberedAndOfferedFirst) {
    QSettings().remove(QStringLiteral("ruby"));
    const Rows sheet = {"[]本気だよ", "[]本気の夜空"};
    load(Encoding::ShiftJis, sheet);
    {
        const auto ruby = make(true);
        // No answer is queued, so this first call counts as a cancel and serves only to capture
        // the request, whose range the answers below reuse.
        ruby->askReading();
        ASSERT_EQ(requests.size(), 1U);
        const RubyDialog::Request request = requests.back(); // a copy: more requests come
        EXPECT_EQ(request.text, QStringLiteral("本気だよ"));
        EXPECT_EQ(request.selected, (TextRange{0, 4})) << "the first run of kanji";
        EXPECT_EQ(request.offer(request.selected).offered, QStringLiteral("ほんき"));

        // Both rows are untimed, so a line for this place alone is refused. The sheet, the status
        // text and the dictionary are checked together: a correction may be remembered only once
        // it has been written.
        answers.push_back({request.selected, QStringLiteral("まじ"), RubyScope::thisPlace, false});
        ruby->askReading();
        EXPECT_EQ(rows(), inEach(Encoding::ShiftJis, sheet))
            << "an untimed place cannot stand alone";
        EXPECT_EQ(said.back(),
                  QStringLiteral("タイムタグのない箇所には、この箇所だけのルビは振れません"
                                 "（同じ文字のすべての箇所を選んでください）"));
        EXPECT_EQ(ruby->dictionary().readingOf(QStringLiteral("本気")), QString())
            << "nothing written, nothing remembered";

        answers.push_back({request.selected, QStringLiteral("まじ"), RubyScope::everyPlace, false});
        ruby->askReading();
        EXPECT_EQ(rows(), inEach(Encoding::ShiftJis,
                                 {"[]本気だよ", "[]本気の夜空", "", "@Ruby1=本気,まじ"}));
        EXPECT_EQ(said.back(), QStringLiteral("ルビを振りました"));
        EXPECT_EQ(ruby->dictionary().readingOf(QStringLiteral("本気")), QStringLiteral("まじ"));
    }
    document.undo();
    // The first object is gone with its scope and the ruby line is undone, so まじ can reach the
    // suggestions and the dialog only through the settings.
    const auto next = make(true); // a later run, reading the settings
    EXPECT_EQ(next->dictionary().readingOf(QStringLiteral("本気")), QStringLiteral("まじ"));
    list->select(1);
    next->suggest(true);
    ASSERT_EQ(list->suggestions(1).size(), 2U);
    EXPECT_EQ(list->suggestions(1).front().reading, in(Encoding::ShiftJis, "まじ"));
    EXPECT_EQ(list->suggestions(0).size(), 0U) << "only the selected row";
    next->askReading();
    EXPECT_EQ(requests.back().offer(requests.back().selected).offered, QStringLiteral("まじ"));
    QSettings().remove(QStringLiteral("ruby"));
}

TEST_F(RubyAlone, withoutADictionaryTheEntrySaysWhyAndTheDialogStillWrites) {
    QSettings().remove(QStringLiteral("ruby"));
    const auto ruby = make(false);
    load(Encoding::Utf8, {"[]夜空"});
    EXPECT_FALSE(ruby->canSuggest());
    EXPECT_FALSE(ruby->suggestAction()->isEnabled());
    EXPECT_TRUE(ruby->suggestAction()->text().contains(QStringLiteral("no MeCab here")));

    ruby->askReading(); // cancelled
    EXPECT_EQ(requests.back().offer({0, 6}).offered, QString()) << "nothing offered";
    EXPECT_EQ(rows(), (Rows{"[]夜空"}));
    answers.push_back({{0, 6}, QStringLiteral("よぞら"), RubyScope::everyPlace, false});
    ruby->askReading();
    EXPECT_EQ(rows(), (Rows{"[]夜空", "", "@Ruby1=夜空,よぞら"}));

    // The range covers 夜 alone, three bytes in UTF-8, yet the reading of the whole parent 夜空 is
    // taken away: a range inside a parent is enough to find its line.
    answers.push_back({{0, 3}, QString(), RubyScope::everyPlace, true});
    ruby->askReading();
    EXPECT_EQ(rows(), (Rows{"[]夜空", "", "@Ruby1=夜空,夜空"})) << "removed in the dialog";
    EXPECT_EQ(said.back(), QStringLiteral("ルビを外しました"));
    // Writing and removing are one step each, so two undos lead back to the sheet without a ruby
    // line, its blank row gone as well.
    document.undo();
    document.undo();
    EXPECT_EQ(rows(), (Rows{"[]夜空"}));
}

TEST_F(RubyAlone, aDoubleClickedCharacterOpensTheDialogOnItsRunOfKanji) {
    const auto ruby = make(false);
    load(Encoding::ShiftJis, {"[00:01:00]あの夜空[00:02:00]", "[]月", "", "@Ruby1=月,つき"});
    // The signal carries a byte in the row: 10 for the tag and 6 for three Shift-JIS characters
    // make 16, the start of 空. The request must widen this to the whole run 夜空 and count without
    // the tag, which gives {4, 8}.
    const std::size_t sky = std::string("[00:01:00]").size() + 6; // on 空, after あの夜
    emit list->characterDoubleClicked(0, sky);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests.back().text, QStringLiteral("あの夜空"));
    EXPECT_EQ(requests.back().selected, (TextRange{4, 8})) << "夜空, in the text's bytes";
    emit list->characterDoubleClicked(1, 2);
    EXPECT_EQ(requests.back().selected, (TextRange{0, 2}));
    EXPECT_EQ(requests.back().offer({0, 2}).now, QStringLiteral("つき")) << "what it reads now";
    EXPECT_EQ(list->selected(), 1U);

    // The fixture's callback reads this flag when it is called, so binding a song midway takes
    // effect on the object already made. The count of requests staying at 2 shows that no dialog
    // was opened.
    songBound = true;
    emit list->characterDoubleClicked(0, sky);
    EXPECT_EQ(requests.size(), 2U) << "with a song bound a double click seeks, and asks nothing";
}

TEST_F(RubyAlone, convertingTheSheetIsOneEdit) {
    const auto ruby = make(false);
    load(Encoding::Utf8, {"[]｜夜空《よぞら》", "[]星(ほし)"});
    ruby->convertInline(false);
    EXPECT_EQ(rows(), (Rows{"[]夜空", "[]星", "", "@Ruby1=夜空,よぞら", "@Ruby2=星,ほし"}));
    EXPECT_EQ(said.back(), QStringLiteral("ルビ記法を 2 個ルビ行に変換しました"));
    document.undo();
    EXPECT_EQ(rows(), (Rows{"[]｜夜空《よぞら》", "[]星(ほし)"}));
    list->select(1);
    // True limits the conversion to the selected row, so the notation in row 0 stays as typed.
    // Numbering follows the lines really written: 星 gets @Ruby1 here and @Ruby2 when the whole
    // sheet was converted.
    ruby->convertInline(true);
    EXPECT_EQ(rows(), (Rows{"[]｜夜空《よぞら》", "[]星", "", "@Ruby1=星,ほし"}));
}

} // namespace
