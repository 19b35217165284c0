#pragma once

#include "core/LyricDocument.h"
#include "core/formats/LyricFormat.h"

#include <QString>

#include <optional>

class QWidget;

namespace permina::app {

// The sheet read from a file of another format (LRC, ASS, SRT, WebVTT, TTML): a new document,
// never written over the file it came from. Its first save asks for a name, the tagged-text file
// beside that file by default, and for the encoding.
class ImportedSheet {
public:
    ImportedSheet(QString source, const core::LyricFormat& format, core::ReadReport report);

    const QString& source() const { return source_; }
    // What the status line says once it is read, and what the title adds while it is unsaved.
    QString loadedMessage() const;
    QString titleSuffix() const;

    // Where the first save goes and in which encoding: the rows to write (the document's own
    // in UTF-8, or `shiftJis`), and whether a link at the name is to be replaced. Nothing when
    // the user cancelled. Throws Failure when the name is the source file itself.
    struct Target {
        QString path;
        std::optional<core::Sheet> shiftJis;
        bool replaceLink = false;
    };
    [[nodiscard]] std::optional<Target> askForTarget(QWidget* owner,
                                                     const core::LyricDocument& document) const;

    // The open dialog's filter: tagged text first, then each format that can be read, then
    // every file.
    static QString openFilter();

private:
    QString source_;
    const core::LyricFormat* format_;
    core::ReadReport report_;
};

} // namespace permina::app
