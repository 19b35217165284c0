// Files named on the command line, as a file manager's "Open with" passes them: a lyric file and
// a song, in any order.
#include "CommandLine.h"

#include "Unit1.h"
#include "platform/Application.h"
#include "platform/SongPlayer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

CommandLine readCommandLine(const QStringList& arguments) {
    // In Japanese, as Qt's own lines of the help are.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("曲に合わせて歌詞にタイムタグを付けます（ペルミナ）。"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("この使い方を表示する。"));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("読み込む歌詞ファイルと、合わせて再生する曲のファイル（順不同）。"),
        QStringLiteral("[歌詞ファイル] [曲ファイル]"));

    CommandLine line;
    if (!parser.parse(arguments)) {
        line.exitCode = 1;
        line.output = parser.errorText() + QStringLiteral("\n");
        return line;
    }
    if (parser.isSet(help)) {
        line.exitCode = 0;
        line.output = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.exitCode = 0;
        line.output = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion());
        return line;
    }
    line.files = parser.positionalArguments();
    return line;
}

void TForm1::openFiles(const QStringList& paths) {
    // Each file on its own: a song that cannot be played still leaves the lyrics loaded.
    for (const QString& given : paths) {
        const QString path = QFileInfo(given).absoluteFilePath();
        permina::platform::guarded([&] {
            if (permina::platform::isSongPath(path)) {
                bindSong(path);
            } else if (mayDiscardChanges()) {
                loadLyricFile(path); // whatever its name: the user chose it as lyrics
            }
        });
    }
}
