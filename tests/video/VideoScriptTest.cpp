// The video's script from a sheet: what the dialog is told before it renders.
#include "VideoScript.h"
#include "core/SheetLoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Rows sung past the song's end are named by their number; rows within it, and rows without
// tags, are not.
TEST(VideoScriptTest, RowsSungPastTheSongsEndAreNamed) {
    const char sheet[] = "[00:01:00]あ[00:02:00]\r\n"
                         "[]untimed\r\n"
                         "[00:03:00]い[00:05:00]\r\n"
                         "[00:06:00]う[00:07:00]\r\n";
    const permina::core::LoadedSheet loaded =
        permina::core::loadSheet(permina::core::Bytes::copyOf(sheet));
    const struct {
        std::int64_t lengthMs;
        QStringList past;
    } cases[] = {
        {8000, {}},
        {5500, {QStringLiteral("4")}},
        {4000, {QStringLiteral("3"), QStringLiteral("4")}},
        {0, {}}, // a song that states no length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lengthMs);
        permina::core::SongInfo song;
        song.lengthMs = c.lengthMs;
        const permina::app::VideoScript made = permina::app::videoScript(
            loaded.sheet, loaded.encoding, song, {}, QSize(1280, 720), QStringLiteral("t"));
        EXPECT_EQ(made.pastTheEnd, c.past);
        EXPECT_NE(made.script.find("PlayResX: 1280"), std::string::npos);
    }
}

} // namespace
