/*
 * Carries what is known of an imported sheet until it has a file of its own: the source path, the
 * format it was read as and the read report. askForTarget() only settles where the sheet goes and
 * throws or returns nothing before any file is touched; the caller does the writing. openFilter()
 * stands apart from any one sheet and builds its text from the format table.
 */
#include "ImportedSheet.h"

#include "Messages.h"
#include "platform/Failure.h"
#include "platform/FilePath.h"
#include "platform/OpenDialog.h"
#include "platform/Questions.h"
#include "platform/SafeSave.h"
#include "platform/SheetEncoding.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <utility>

namespace permina::app {

namespace {

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

const QString kTextFilter = QStringLiteral("テキストファイル(*.txt)|*.txt");

} // namespace

// Only a pointer to the format is kept, so the format must outlive this object; a temporary would
// leave it dangling.
ImportedSheet::ImportedSheet(QString source, const core::LyricFormat& format,
                             core::ReadReport report)
    : source_(std::move(source)), format_(&format), report_(report) {}

QString ImportedSheet::loadedMessage() const {
    return texts::importedSheet(source_, text(format_->filter), report_.droppedOverrides);
}

QString ImportedSheet::titleSuffix() const {
    return texts::importedTitle(QFileInfo(source_).fileName());
}

std::optional<ImportedSheet::Target>
ImportedSheet::askForTarget(QWidget* owner, const core::LyricDocument& document) const {
    // Shift-JIS only where it holds every character the rows have.
    std::optional<core::Sheet> shiftJis =
        platform::inShiftJis(document.sheet(), document.encoding());
    platform::OpenDialog dialog;
    dialog.ForSaving = true;
    dialog.Title = texts::kSaveImportedTitle;
    dialog.Filter = texts::kUtf8TextFilter +
                    (shiftJis ? QStringLiteral("|") + texts::kShiftJisTextFilter : QString());
    const QFileInfo source(source_);
    // Only the last extension is dropped: "song.en.lrc" is offered as "song.en.txt" in the same
    // folder.
    dialog.FileName = source.dir().filePath(source.completeBaseName() + QStringLiteral(".txt"));
    if (!dialog.Execute(owner)) {
        return std::nullopt;
    }
    Target target;
    target.path = dialog.FileName;
    const auto targetStamp = platform::stampOf(target.path);
    const auto sourceStamp = platform::stampOf(source_);
    if (targetStamp && sourceStamp && platform::sameFile(*targetStamp, *sourceStamp)) {
        throw platform::Failure(texts::saveWouldReplaceSource(target.path));
    }
    // A link at the name is replaced itself, with the user's word; the file it leads to never.
    const QString linkTarget = platform::linkTarget(target.path);
    if (!linkTarget.isEmpty()) {
        if (!platform::askToOverwrite(owner, texts::exportOverLink(target.path, linkTarget))) {
            return std::nullopt;
        }
        target.replaceLink = true;
    }
    // Filter indexes count from 1, so 2 is the Shift-JIS entry, which is offered only when the
    // conversion succeeded. Otherwise shiftJis stays empty, which tells the caller to write the
    // document's own rows.
    if (shiftJis && dialog.FilterIndex == 2) {
        target.shiftJis = std::move(shiftJis);
    }
    return target;
}

QString ImportedSheet::openFilter() {
    QStringList parts{kTextFilter};
    QStringList extensions;
    for (const core::LyricFormat& format : core::kExportFormats) {
        const QString extension = text(format.extension);
        if (!format.canBeRead() || extensions.contains(extension)) {
            continue; // both LRC forms make one entry
        }
        extensions << extension;
        const QString pattern = QStringLiteral("*.") + extension;
        // Each entry is a caption and a pattern split by a bar: the extension "srt" gives a
        // caption ending in "(*.srt)", then "|*.srt".
        parts << QStringLiteral("%1(%2)|%2").arg(text(format.filter), pattern);
    }
    parts << QStringLiteral("全てのファイル(*.*)|*.*");
    return parts.join(QLatin1Char('|'));
}

} // namespace permina::app
