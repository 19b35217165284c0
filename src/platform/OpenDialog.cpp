#include "OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace permina::platform {

namespace {

OpenDialog::Runner& runnerStorage() {
    static OpenDialog::Runner runner;
    return runner;
}

std::optional<OpenDialog::Answer> runFileDialog(QWidget* owner,
                                                const OpenDialog::Request& request) {
    QFileDialog dialog(owner);
    // Qt's own dialog: the same on every desktop, and it takes a typed name that names no file.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.nameFilters);
    if (request.filterIndex >= 1 && request.filterIndex <= request.nameFilters.size()) {
        dialog.selectNameFilter(request.nameFilters.at(request.filterIndex - 1));
    }
    if (!request.fileName.isEmpty()) {
        const QFileInfo previous(request.fileName);
        dialog.setDirectory(previous.absolutePath());
        dialog.selectFile(previous.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const qsizetype chosenFilter = request.nameFilters.indexOf(dialog.selectedNameFilter());
    return OpenDialog::Answer{dialog.selectedFiles().constFirst(),
                              chosenFilter >= 0 ? static_cast<int>(chosenFilter) + 1 : 1};
}

} // namespace

void OpenDialog::setRunner(Runner runner) {
    runnerStorage() = std::move(runner);
}

QStringList OpenDialog::nameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        const QString patterns = parts.at(i + 1).split(QLatin1Char(';')).join(QLatin1Char(' '));
        // Qt reads the patterns from the parentheses at the end of the text.
        filters << (description.endsWith(QLatin1Char(')'))
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return filters;
}

bool OpenDialog::Execute(QWidget* owner) {
    const Request request{nameFilters(Filter), FilterIndex, FileName};
    const Runner& runner = runnerStorage();
    const std::optional<Answer> answer =
        runner ? runner(owner, request) : runFileDialog(owner, request);
    if (!answer || answer->fileName.isEmpty()) {
        return false;
    }
    FileName = answer->fileName;
    FilterIndex = answer->filterIndex;
    return true;
}

} // namespace permina::platform
