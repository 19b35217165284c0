#pragma once

#include "CommandLine.h"

#include <QString>

namespace permina::app {

// What a batch export did: a line a file written, a line a file that failed, and the exit code
// (not 0 when any failed).
struct BatchExport {
    int exitCode = 0;
    QString output;
    QString errors;
};
// Exports each file as `line` asks, each on its own: one that fails leaves the others written.
BatchExport exportFiles(const CommandLine& line);

} // namespace permina::app
