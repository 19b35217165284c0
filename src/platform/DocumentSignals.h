#pragma once

#include "core/LyricDocument.h"

#include <QObject>

namespace permina::platform {

// The document's news as Qt signals, for every part of the window that shows it: the list's
// rows, the title's unsaved mark, the row marks. The one observer of the document; it must
// outlive nothing but the connections made to it.
class DocumentSignals : public QObject, private core::DocumentObserver {
    Q_OBJECT
public:
    explicit DocumentSignals(core::LyricDocument& document, QObject* parent = nullptr);
    ~DocumentSignals() override;
    DocumentSignals(const DocumentSignals&) = delete;
    DocumentSignals& operator=(const DocumentSignals&) = delete;

    // Views read the document; only those that hold the signals as their own edit it.
    const core::LyricDocument& document() const { return document_; }
    core::LyricDocument& document() { return document_; }

signals:
    // Every row may have changed (a load, a clear).
    void replaced();
    // `edit` was made, or taken back: only its rows changed, an added row came or went at the end.
    void edited(const permina::core::Edit& edit, bool takenBack);
    // The rows now differ from the file as last read or saved, or no longer do.
    void unsavedChanged(bool unsaved);

private:
    void rowsReplaced() override { emit replaced(); }
    void rowsEdited(const core::Edit& edit, bool takenBack) override {
        emit edited(edit, takenBack);
    }
    void modifiedChanged(bool modified) override { emit unsavedChanged(modified); }

    core::LyricDocument& document_;
};

} // namespace permina::platform
