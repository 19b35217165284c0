#include "core/SheetLoad.h"
#include "core/LyricDocument.h"
#include "support/SheetRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace permina::core;
using permina::testing::rowsOf;
using Rows = std::vector<std::string>;
using namespace std::string_literals;

namespace {

// A file's bytes give the rows as they are and the encoding they are read in: UTF-8 only for
// well-formed UTF-8 that holds more than ASCII, Shift-JIS for everything else.
TEST(SheetLoad, givesTheRowsAndTheEncodingOfTheBytes) {
    const struct {
        const char* name;
        std::string bytes;
        Encoding encoding;
        Rows rows;
        bool rowsAreText;
    } cases[] = {
        {"utf8", "[]歌詞\r\nplain\r\n", Encoding::Utf8, {"[]歌詞", "plain"}, true},
        {"byteOrderMarkKeptInTheFirstRow",
         "\xEF\xBB\xBF[]a\n",
         Encoding::Utf8,
         {"\xEF\xBB\xBF[]a"},
         true},
        {"shiftJis", "[]\x89\xcc\x8e\x8c\r\n"s, Encoding::ShiftJis, {"[]\x89\xcc\x8e\x8c"}, false},
        {"plainAscii", "[]a\r\n[]b", Encoding::ShiftJis, {"[]a", "[]b"}, false},
        {"empty", "", Encoding::ShiftJis, {}, false},
        {"cutAtAZeroByte", "[]あ\r\n\0rest"s, Encoding::Utf8, {"[]あ"}, true},
        {"utf8WithADamagedRow",
         "[]あいう\r\n[]\xff\r\n[]かきく"s,
         Encoding::Utf8,
         {"[]あいう", "[]\xff", "[]かきく"},
         false},
        // Past the start the load looks at, a row is not known to be text.
        {"damagedPastTheStart",
         "あ" + std::string(std::size_t{70} * 1024, 'a') + "\r\n\xff"s,
         Encoding::Utf8,
         {"あ" + std::string(std::size_t{70} * 1024, 'a'), "\xff"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedSheet loaded = loadSheet(Bytes::copyOf(c.bytes));
        EXPECT_EQ(loaded.encoding, c.encoding);
        EXPECT_EQ(rowsOf(loaded.sheet), c.rows);
        EXPECT_EQ(loaded.rowsAreText, c.rowsAreText);
    }
}

class Heard : public DocumentObserver {
public:
    void rowsReplaced() override { said.push_back("replaced " + std::to_string(rows())); }
    void rowsEdited(const Edit& /*edit*/, bool /*takenBack*/) override { said.push_back("edited"); }
    void modifiedChanged(bool modified) override {
        said.push_back(modified ? "modified" : "unmodified");
    }
    std::function<std::size_t()> rows;
    std::vector<std::string> said;
};

// Rows read in place of others come with their encoding and a new history, heard of once; a read
// that fails leaves no rows, which is heard of once too, and the failure goes on to the caller.
TEST(SheetLoad, aDocumentTakesTheRowsAReadMakesOrNoneWhenItFails) {
    LyricDocument document;
    Heard heard;
    heard.rows = [&document] { return document.count(); };
    document.replaceRows(Sheet::fromBytes("[]a\r\n[]b\r\n"), Encoding::ShiftJis);
    document.setObserver(&heard);
    document.tap("[00:01:00]");

    std::size_t rowsWhileReading = 1;
    document.replaceRows([&] {
        rowsWhileReading = document.count();
        return loadSheet(Bytes::copyOf("[]あ\r\n"));
    });
    EXPECT_EQ(rowsWhileReading, 0U) << "the old rows go before the new ones are read";
    EXPECT_EQ(document.encoding(), Encoding::Utf8);
    EXPECT_EQ(rowsOf(document.sheet()), Rows{"[]あ"});
    EXPECT_FALSE(document.modified());
    EXPECT_EQ(document.undo(), nullptr);
    EXPECT_EQ(heard.said,
              (std::vector<std::string>{"edited", "modified", "replaced 1", "unmodified"}));

    heard.said.clear();
    EXPECT_THROW(document.replaceRows([]() -> LoadedSheet { throw std::runtime_error("gone"); }),
                 std::runtime_error);
    EXPECT_EQ(document.count(), 0U);
    EXPECT_EQ(document.encoding(), Encoding::ShiftJis);
    EXPECT_EQ(heard.said, std::vector<std::string>{"replaced 0"});
}

} // namespace
