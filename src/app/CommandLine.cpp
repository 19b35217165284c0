// Files named on the command line, as a file manager's "Open with" passes them: a lyric file (of
// any format the program reads) and a song, in any order.
#include "CommandLine.h"

#include "Messages.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <string_view>

namespace permina::app {

// Turns the program's arguments into a CommandLine that tells the caller to print and leave, to
// export, or to open files. readCommandLine declares the options, parses, and then answers in a
// fixed order: a parse error, help, version, and last the rules on which options go together.
// Where there is text to print, it sets exitCode along with output. asksOnlyToPrint and
// asksForExport scan the raw argv instead, since they run before there is an application object,
// and so they carry the option names themselves.
CommandLine readCommandLine(const QStringList& arguments) {
    // In Japanese, as Qt's own lines of the help are.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("曲に合わせて歌詞にタイムタグを付けます（ペルミナ）。"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("この使い方を表示する。"));
    parser.addOption(help);
    // This only declares -v and --version. The parser's parse, unlike its process, neither prints
    // nor exits, so the version is answered by hand below.
    const QCommandLineOption version = parser.addVersionOption();
    QStringList formatNames;
    for (const auto& names : permina::core::kExportFormats) {
        formatNames << QString::fromLatin1(names.name.data(),
                                           static_cast<qsizetype>(names.name.size()));
    }
    // The loop covers only kExportFormats, so the video's name is added by hand. The joined list
    // serves both the help and the message for an unknown format.
    formatNames << texts::kVideoFormatName;
    const QCommandLineOption exportOption(
        QStringLiteral("export"),
        QStringLiteral("ウィンドウを開かずに、歌詞ファイルを形式（%1）で書き出す。")
            .arg(formatNames.join(QStringLiteral(", "))),
        QStringLiteral("形式"));
    parser.addOption(exportOption);
    const QCommandLineOption outputDir(
        QStringLiteral("output-dir"),
        QStringLiteral("書き出したファイルを歌詞ファイルの横でなく、このフォルダに置く。"),
        QStringLiteral("フォルダ"));
    parser.addOption(outputDir);
    const QCommandLineOption overwrite(
        QStringLiteral("overwrite"),
        QStringLiteral("書き出し先に既にあるファイルを置き換える（指定しなければ書き出さない）。"));
    parser.addOption(overwrite);
    const QCommandLineOption song(
        QStringLiteral("song"),
        QStringLiteral("書き出しに曲の題名、歌手と長さを入れる曲のファイル。"),
        QStringLiteral("曲ファイル"));
    parser.addOption(song);
    const QCommandLineOption background(
        QStringLiteral("background"),
        QStringLiteral("動画（--export mp4）の背景の画像（指定しなければ曲のジャケット画像）。"),
        QStringLiteral("画像"));
    parser.addOption(background);
    const QCommandLineOption style(QStringLiteral("style"),
                                   QStringLiteral("動画（--export mp4）の歌詞のスタイルの名前。"),
                                   QStringLiteral("名前"));
    parser.addOption(style);
    parser.addPositionalArgument(
        QStringLiteral("ファイル"),
        QStringLiteral(
            "読み込む歌詞ファイル（LRC、ASS、SRT、WebVTT、TTML は新しいシートとして開く）と、"
            "合わせて再生する曲のファイル（順不同）。"),
        QStringLiteral("[歌詞ファイル] [曲ファイル]"));

    CommandLine line;
    if (!parser.parse(arguments)) {
        line.exitCode = 1;
        line.output = parser.errorText() + QStringLiteral("\n");
        return line;
    }
    // Help and version come before the rules on combinations, so --help beside an unknown --export
    // format still prints the help with exit code 0.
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
    // Clearing the files leaves a refused command line with nothing to open or export; the other
    // fields keep what was read so far.
    const auto fail = [&line](const QString& message) {
        line.exitCode = 1;
        line.output = message + QStringLiteral("\n");
        line.files.clear();
        return line;
    };
    if (parser.isSet(exportOption)) {
        const QString name = parser.value(exportOption);
        line.exportFormat = permina::core::exportFormatNamed(name.toStdString());
        line.video = name == texts::kVideoFormatName;
        if (!line.exportFormat && !line.video) {
            return fail(texts::unknownExportFormat(name, formatNames.join(QStringLiteral(", "))));
        }
        if (line.files.isEmpty()) {
            return fail(texts::kExportNeedsFiles);
        }
        line.outputFolder = parser.value(outputDir);
        line.overwrite = parser.isSet(overwrite);
        line.song = parser.value(song);
        // An empty value, as in --song=, counts as no song.
        if (line.video && line.song.isEmpty()) {
            return fail(texts::kVideoNeedsSong);
        }
        // Refused rather than ignored, since only a video has a use for a background or a style.
        if (!line.video && (parser.isSet(background) || parser.isSet(style))) {
            return fail(texts::kVideoOptionsWithoutVideo);
        }
        line.background = parser.value(background);
        line.style = parser.value(style);
    } else if (parser.isSet(outputDir) || parser.isSet(overwrite)) {
        // Only the first matching branch speaks: --overwrite together with --song and no --export
        // gets this message, not the one about the song.
        return fail(texts::kOutputDirWithoutExport);
    } else if (parser.isSet(song)) {
        return fail(texts::kSongWithoutExport);
    } else if (parser.isSet(background) || parser.isSet(style)) {
        return fail(texts::kVideoOptionsWithoutVideo);
    }
    return line;
}

bool asksOnlyToPrint(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // What follows -- is a file name, so a file called --help can still be opened.
        if (argument == "--") {
            return false;
        }
        if (argument == "-h" || argument == "--help" || argument == "-v" ||
            argument == "--version") {
            return true;
        }
    }
    return false;
}

bool asksForExport(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            return false; // file names from here on
        }
        // These must match the export options readCommandLine adds. An option with a value is
        // tested in both its forms, --song NAME and --song=NAME; the equals sign in the prefix
        // keeps a longer word such as --songs from matching.
        if (argument == "--export" || argument.starts_with("--export=") ||
            argument == "--output-dir" || argument.starts_with("--output-dir=") ||
            argument == "--overwrite" || argument == "--song" || argument.starts_with("--song=") ||
            argument == "--background" || argument.starts_with("--background=") ||
            argument == "--style" || argument.starts_with("--style=")) {
            return true;
        }
    }
    return false;
}

} // namespace permina::app
