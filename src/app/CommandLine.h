#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for: files to open, or only a text to print before leaving.
struct CommandLine {
    QStringList files;
    // Set for --help, --version and a command line that cannot be read: print `output` (to the
    // error stream when `exitCode` is not 0) and leave with `exitCode`, showing no window.
    std::optional<int> exitCode;
    QString output;
};

// Reads the arguments that are left once Qt took its own (the first is the program).
CommandLine readCommandLine(const QStringList& arguments);
