#include "OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTreeView>

#include <algorithm>

namespace permina::platform {

namespace {

OpenDialog::Runner& runnerStorage() {
    static OpenDialog::Runner runner;
    return runner;
}

// A name filter as Qt's dialog takes it. The text shown stays as given; the patterns Qt filters
// by follow it in parentheses, which the dialog does not show. "*.*" means every file, but Qt
// would hide names without a dot, so it becomes "*".
QString qtNameFilter(const QString& shown) {
    static const QRegularExpression patternsAtEnd(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patternsAtEnd.match(shown);
    QStringList patterns = match.hasMatch()
                               ? match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)
                               : QStringList{shown};
    for (QString& pattern : patterns) {
        if (pattern == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
        }
    }
    return QStringLiteral("%1 (%2)").arg(shown, patterns.join(QLatin1Char(' ')));
}

// Qt sizes the detail columns for short English texts, so translated sizes, types and dates
// would be cut. Each column grows to what its contents and heading need, whenever a folder has
// been read; it never shrinks below what it had, so a width the user chose stays.
void fitDetailColumns(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (tree == nullptr || model == nullptr) {
        return;
    }
    const auto fit = [tree] {
        QHeaderView* header = tree->header();
        for (int column = 1; column < header->count(); ++column) {
            const int before = header->sectionSize(column);
            tree->resizeColumnToContents(column);
            header->resizeSection(column, std::max(before, header->sectionSize(column)));
        }
    };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, fit);
    fit();
}

// Qt's dialog asks before a file is replaced, but takes a link for the file it leads to: for a
// link the program asks its own question, which names both.
class SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void accept() override {
        const QStringList files = selectedFiles();
        const bool link = !files.isEmpty() && QFileInfo(files.constFirst()).isSymLink();
        const bool asks = !testOption(DontConfirmOverwrite);
        setOption(DontConfirmOverwrite, link || !asks);
        QFileDialog::accept();
        setOption(DontConfirmOverwrite, !asks);
    }
};

std::optional<OpenDialog::Answer> runFileDialog(QWidget* owner,
                                                const OpenDialog::Request& request) {
    SaveDialog dialog(owner);
    if (!request.title.isEmpty()) {
        dialog.setWindowTitle(request.title);
    }
    // Qt's own dialog: the same on every desktop, and it takes a typed name that names no file.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(request.forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList qtFilters;
    for (const QString& filter : request.nameFilters) {
        qtFilters << qtNameFilter(filter);
    }
    dialog.setNameFilters(qtFilters);
    if (request.forSaving) {
        // The first pattern of the chosen filter gives a typed name its extension.
        const auto useSuffixOf = [&dialog](const QString& filter) {
            static const QRegularExpression firstPattern(QStringLiteral("\\(\\*\\.(\\w+)"));
            dialog.setDefaultSuffix(firstPattern.match(filter).captured(1));
        };
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, useSuffixOf);
        useSuffixOf(qtFilters.value(std::max(request.filterIndex, 1) - 1));
    }
    if (request.filterIndex >= 1 && request.filterIndex <= qtFilters.size()) {
        dialog.selectNameFilter(qtFilters.at(request.filterIndex - 1));
    }
    fitDetailColumns(dialog);
    if (!request.fileName.isEmpty()) {
        const QFileInfo previous(request.fileName);
        dialog.setDirectory(previous.absolutePath());
        dialog.selectFile(previous.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Depending on the Qt version, the chosen filter comes back whole or as the text shown.
    const QString chosen = dialog.selectedNameFilter();
    int chosenIndex = 1;
    for (qsizetype i = 0; i < qtFilters.size(); ++i) {
        if (chosen == qtFilters.at(i) || chosen == request.nameFilters.at(i).simplified()) {
            chosenIndex = static_cast<int>(i) + 1;
            break;
        }
    }
    return OpenDialog::Answer{dialog.selectedFiles().constFirst(), chosenIndex};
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
    const Request request{nameFilters(Filter), FilterIndex, FileName, ForSaving, Title};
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
