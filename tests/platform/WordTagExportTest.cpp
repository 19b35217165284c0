// A Shift-JIS sheet whose rows hold enhanced LRC's word tags exports, in every format, as the
// same rows in UTF-8 with tags in square brackets do.
#include "platform/ExportFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using permina::core::ExportFormat;
using permina::core::Sheet;

TEST(WordTagExport, aShiftJisSheetExportsItsWordTagsAsUnitTags) {
    // さくら, and ーあ with ー's second byte a '['.
    const Sheet sheet =
        Sheet::fromBytes("[00:42:72]\x82\xb3<00:43.10>\x82\xad<00:43.505>\x82\xe7<00:44:00>\r\n"
                         "[00:45:00]a <b> <0:01.00> c\r\n"
                         "[00:46.00]\x81\x5b<00:46.50>\x82\xa0\r\n");
    const std::vector<std::string> squares = {"[00:42:72]さ[00:43.10]く[00:43.505]ら[00:44:00]",
                                              "[00:45:00]a <b> <0:01.00> c",
                                              "[00:46.00]ー[00:46.50]あ"};
    for (const ExportFormat format :
         {ExportFormat::lrc, ExportFormat::enhancedLrc, ExportFormat::ass, ExportFormat::srt,
          ExportFormat::webVtt, ExportFormat::ttml, ExportFormat::assKaraoke}) {
        SCOPED_TRACE(static_cast<int>(format));
        permina::platform::SheetRows rows(sheet, permina::core::Encoding::ShiftJis);
        std::string exported;
        permina::core::exportLyrics(format, rows, {}, "Permina 1.000",
                                    [&](std::string_view piece) { exported.append(piece); });
        EXPECT_EQ(exported, permina::core::exportLyrics(format, squares, {}, "Permina 1.000"));
    }
}

} // namespace
