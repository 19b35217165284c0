#pragma once

#include "core/Export.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace permina::app {

// What the command line asks for: files to open, or only a text to print before leaving.
struct CommandLine {
    QStringList files;
    // Set for --help, --version and a command line that cannot be read: print `output` (to the
    // error stream when `exitCode` is not 0) and leave with `exitCode`, showing no window.
    std::optional<int> exitCode;
    QString output;
    // Set for --export FORMAT: the files are exported, into `outputFolder` when it is given, and
    // no window is shown.
    std::optional<permina::core::ExportFormat> exportFormat;
    QString outputFolder;
    bool overwrite = false; // --overwrite: an existing file may be replaced
    // --song SONG: the song the lyrics are timed to, whose title, artist and length the exports
    // take.
    QString song;
    // --export mp4: a karaoke video of each lyric file with the song, over --background IMAGE
    // (else the song's cover art, else a plain colour), in the style --style NAME.
    bool video = false;
    QString background;
    QString style;
};

// Whether the arguments hold an option of export, which runs without a window (and so without a
// display), its errors included: known before the application object is made.
bool asksForExport(int argc, const char* const* argv);

// Whether the arguments ask for --help or --version, which print and end without a window (and
// so without a display): known before the application object is made.
bool asksOnlyToPrint(int argc, const char* const* argv);

// Reads the arguments that are left once Qt took its own (the first is the program).
CommandLine readCommandLine(const QStringList& arguments);

} // namespace permina::app
