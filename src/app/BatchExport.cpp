// Export from the command line, file by file, without a window.
#include "BatchExport.h"

#include "ExportTarget.h"
#include "Messages.h"
#include "platform/ExportFile.h"
#include "platform/Failure.h"

#include <new>

namespace permina::app {

BatchExport exportFiles(const CommandLine& line) {
    BatchExport batch;
    if (!line.exportFormat) {
        return batch;
    }
    for (const QString& path : line.files) {
        const QString target =
            permina::platform::exportPath(path, *line.exportFormat, line.outputFolder);
        try {
            refuseTheLyricFile(target, path);
            permina::platform::exportLyricFile(path, target, *line.exportFormat, {},
                                               exportProgram());
            batch.output += texts::exportedFile(path, target) + QLatin1Char('\n');
        } catch (const permina::platform::Failure& failure) {
            batch.errors += QStringLiteral("permina: ") + failure.message() + QLatin1Char('\n');
            batch.exitCode = 1;
        } catch (const std::bad_alloc&) {
            batch.errors += QStringLiteral("permina: ") + permina::texts::cannotInsertLine() +
                            QLatin1Char('\n');
            batch.exitCode = 1;
        }
    }
    return batch;
}

} // namespace permina::app
