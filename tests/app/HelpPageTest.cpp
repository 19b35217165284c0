#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

namespace {

QString helpPageSource() {
    QFile file(QStringLiteral(PERMINA_HELP_PAGE));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString readmeSource() {
    QFile file(QStringLiteral(PERMINA_README));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The part of `text` from `from` up to `to` (or its end); empty when `from` is not there.
QString between(const QString& text, const QString& from, const QString& to) {
    const qsizetype start = text.indexOf(from);
    if (start < 0) {
        return {};
    }
    const qsizetype end = text.indexOf(to, start + from.size());
    return text.mid(start, end < 0 ? -1 : end - start);
}

bool isJapanese(QChar c) {
    return c.unicode() >= 0x3000;
}

// A browser turns a line break inside text into a space, which Japanese text does not have:
// "ツールです。 曲を" would show a gap. Lines of text must break only next to a tag.
TEST(HelpPage, noLineBreakInsideJapaneseText) {
    QString page = helpPageSource();
    ASSERT_FALSE(page.isEmpty());
    // Inside <pre> a line break is a line break.
    page.replace(QRegularExpression(QStringLiteral("<pre>.*?</pre>"),
                                    QRegularExpression::DotMatchesEverythingOption),
                 QStringLiteral("<pre></pre>"));
    const QStringList lines = page.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString before = lines[i].trimmed();
        const QString after = lines[i + 1].trimmed();
        if (before.isEmpty() || after.isEmpty()) {
            continue;
        }
        EXPECT_FALSE(isJapanese(before.back()) && isJapanese(after.front()))
            << "between lines " << i + 1 << " and " << i + 2
            << " (without <pre>): " << before.right(10).toStdString() << " / "
            << after.left(10).toStdString();
    }
}

// Every key and setting the program has is on the page.
TEST(HelpPage, namesEveryKeyAndSetting) {
    const QString page = helpPageSource();
    const char* const names[] = {
        "Enter",
        "Ctrl+Z",
        "Ctrl+Y",
        "Ctrl+Shift+Z",
        "Alt+↑",
        "Alt+↓",
        "Alt+Shift+↑",
        "Alt+Shift+↓",
        "Delete",
        "Backspace",
        "Ctrl+←",
        "Ctrl+→",
        "Ctrl+↑",
        "Ctrl+↓",
        "Shift+F10",
        "メニューキー",
        "右クリック",
        "反応の遅れを補正 (ms)",
        "曲を開く...",
        "曲を閉じる",
        "ダブルクリック",
        ".mp3",
        ".m4a",
        ".aac",
        ".ogg",
        ".oga",
        ".opus",
        ".flac",
        ".wav",
        "UTF-8",
        "ペルミナ*",
        "ヘルプ",
        "バージョン情報",
        "Alt+O",
        "タグを近くの音の出だしに合わせる",
        "Alt+K",
        "Alt+J",
        "Alt+M",
        "Alt+,、Alt+.",
        "Alt+Shift+←、Alt+Shift+→",
    };
    for (const char* name : names) {
        EXPECT_TRUE(page.contains(QString::fromUtf8(name))) << name;
    }
}

// The keys that stand for buttons, and how to open files from the command line.
TEST(HelpPage, namesTheButtonKeysAndTheCommandLine) {
    const QString page = helpPageSource();
    for (const char* name : {"Ctrl+S", "Ctrl+O", "F1", "permina 歌詞.txt", "--help", "--version",
                             "Ctrl+E", "書き出し...", "--export", "--output-dir", "Ctrl+L",
                             "選択した行をくり返し再生", "Ctrl+Shift+E", "動画を書き出す...",
                             "--export mp4", "--song", "--background", "--style"}) {
        EXPECT_TRUE(page.contains(QString::fromUtf8(name))) << name;
    }
}

// A new user follows the first steps: where they are, they say how a song is bound, in each of
// its three ways.
TEST(HelpPage, theFirstStepsTellHowToBindASong) {
    const QString page = helpPageSource();
    const QString readme = readmeSource();
    ASSERT_FALSE(page.isEmpty());
    ASSERT_FALSE(readme.isEmpty());
    const struct {
        const char* where;
        QString steps;
        QStringList ways; // the menu entry, a drop, the command line
    } cases[] = {
        {"the page's opening",
         between(page, "<body>", "<h2>"),
         {"曲を開く...", "ドロップ", "permina 曲.mp3 歌詞.txt"}},
        {"the page's steps",
         between(page, "<h2 id=\"steps\">", "<h2"),
         {"曲を開く...", "ドロップ", "permina 曲.mp3 歌詞.txt"}},
        {"the README's steps",
         between(readme, "1. Prepare the lyrics", "\n\n"),
         {"曲を開く...", "drop the song", "permina song.mp3 lyrics.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_FALSE(c.steps.isEmpty());
        for (const QString& way : c.ways) {
            EXPECT_TRUE(c.steps.contains(way)) << way.toStdString();
        }
    }
}

// What the program keeps between runs is listed whole: the settings and the folders the song's
// and the export's dialogs start in, and where they are kept.
TEST(HelpPage, namesEverythingTheProgramKeeps) {
    const QString kept =
        between(helpPageSource(), QStringLiteral("ほかに記録するのは"), QStringLiteral("</li>"));
    ASSERT_FALSE(kept.isEmpty());
    for (const char* name :
         {"反応の遅れを補正 (ms)", "タグの形式", "曲をつないだフォルダ", "書き出したフォルダと形式",
          "動画を書き出したフォルダ", "permina.conf", "QtProject.conf"}) {
        EXPECT_TRUE(kept.contains(QString::fromUtf8(name))) << name;
    }
}

} // namespace
