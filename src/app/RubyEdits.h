#pragma once

#include "RubyDictionary.h"
#include "RubyWriting.h"
#include "core/LyricDocument.h"
#include "core/ReadingSplit.h"
#include "platform/Readings.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace permina::platform {
class DocumentSignals;
class ListBox;
} // namespace permina::platform

namespace permina::app {

class ListMenu;

// Readings over kanji as the user writes them: the dialog "ルビを振る..." (Ctrl+R, or a double
// click on a character), taking a reading away, readings suggested by a dictionary of the
// language (shown in the list, written only once accepted), the user's own readings offered
// first, and the inline notations of lyric sites converted into ruby lines. Every change of the
// sheet is one edit.
class RubyEdits : public QObject {
    Q_OBJECT

public:
    struct Window {
        QWidget* widget = nullptr; // the owner of the dialogs
        permina::platform::ListBox* list = nullptr;
        permina::core::LyricDocument* document = nullptr;
        permina::platform::DocumentSignals* documentSignals = nullptr;
        bool settingsUsable = true;
        std::function<void(const QString&)> status;
        // Where suggestions come from, opened when first needed.
        std::function<permina::platform::OpenedReadings()> openReadings;
        // Whether a song is bound: a double click then seeks, and opens no dialog.
        std::function<bool()> songBound;
    };

    RubyEdits(Window window, ListMenu& menu);
    ~RubyEdits() override;

    // The dialog over the selected row, on `range` (bytes of its text without tags) or on the
    // row's first characters to read.
    void askReading(std::optional<core::TextRange> range = std::nullopt);
    // The dialog over the characters at byte `rowByte` of the row.
    void askReadingAt(std::size_t row, std::size_t rowByte);
    // Takes away the readings over the selected row's characters, at this place only.
    void removeRowReadings();
    // Suggestions over every row, or over the selected one.
    void suggest(bool selectedRowOnly);
    // Writes the selected row's suggestions (each over every place of its characters that reads
    // nothing yet).
    void acceptRowSuggestions();
    void clearSuggestions();
    // The inline notations of every row, or of the selected one, into ruby lines.
    void convertInline(bool selectedRowOnly);
    void editDictionary();

    // Suggestions not yet accepted: row, and readings over its text's bytes.
    const std::map<std::size_t, std::vector<core::SuggestedReading>>& suggestions() const {
        return suggestions_;
    }
    RubyDictionary& dictionary() { return dictionary_; }
    QAction* suggestAction() const { return suggest_; }
    // Whether suggestions can be made: opens the source when not tried yet.
    bool canSuggest();

private:
    struct RowSuggestions {
        std::string text; // the row's text they were made for
        std::vector<core::SuggestedReading> fromSource;
    };

    void updateSuggestAction();
    void apply(const RubyEdit& edit, std::size_t row, const QString& done);
    // Asks the dialog over the row's text, starting on `start`, and writes what it answers.
    void answer(std::size_t row, const std::string& text, core::TextRange start);
    // What the dictionaries offer over those characters of the row.
    std::string offered(std::size_t row, const std::string& text, core::TextRange range);
    // The suggestions of a row again: the user's readings first, none over read characters.
    void refreshAll();
    QString decode(std::string_view bytes) const;
    std::optional<std::string> encode(const QString& text) const;
    UserReadings userReadings() const;
    std::optional<std::size_t> selectedRow();

    Window window_;
    RubyDictionary dictionary_;
    std::optional<permina::platform::OpenedReadings> source_;
    std::map<std::size_t, RowSuggestions> made_;
    std::map<std::size_t, std::vector<core::SuggestedReading>> suggestions_;
    QAction* suggest_ = nullptr;
    QAction* suggestRow_ = nullptr;
};

} // namespace permina::app
