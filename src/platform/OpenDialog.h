#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace permina::platform {

// The open-file dialog. Filter is "description|pattern|description|pattern..."; FilterIndex
// counts from 1. A confirmed choice is remembered for the next use (the dialog then starts in
// that file's folder with that filter); a cancelled one changes nothing. A typed name is taken as
// typed, even one that names no file.
class OpenDialog {
public:
    QString Filter;
    int FilterIndex = 1;
    // The dialog's title; Qt's own when empty.
    QString Title;
    QString FileName;
    // A dialog to save: it asks before a file is replaced (not before a link is: that question
    // is the caller's), and a name typed without an extension gets the one of the chosen filter.
    bool ForSaving = false;

    // Shows the dialog; true when the user confirmed a file.
    bool Execute(QWidget* owner);

    // What a run of the dialog is asked and answers: the filter pairs and start values in, the
    // chosen file and filter out (nothing when cancelled).
    struct Request {
        QStringList nameFilters; // as shown, "description (pattern)"
        int filterIndex = 1;
        QString fileName;
        bool forSaving = false;
        QString title;
    };
    struct Answer {
        QString fileName;
        int filterIndex = 1;
    };
    using Runner = std::function<std::optional<Answer>(QWidget* owner, const Request& request)>;

    // Seam: a test scripts the answers; an empty function restores the real dialog.
    static void setRunner(Runner runner);

    // "desc|pat|desc|pat" as the filter texts the dialog shows, each ending in its patterns.
    static QStringList nameFilters(const QString& filter);
};

} // namespace permina::platform
