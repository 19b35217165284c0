#pragma once

#include "RubyWriting.h"
#include "core/LyricTiming.h"

#include <QDialog>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QLabel;
class QRadioButton;

namespace permina::app {

// "ルビを振る...": the row's text, in which the user selects characters, and the reading for them,
// filled with what they read now or what is offered for them, so that Enter takes it. It
// answers what to write (or take away), and where; it changes nothing itself.
class RubyDialog : public QDialog {
    Q_OBJECT

public:
    // What the characters of a selection read now and what is offered for them.
    struct Offer {
        QString now;     // empty: no reading
        QString offered; // the user's own reading or the dictionary's; empty: none
    };
    struct Request {
        QString text; // the row's text without its tags
        std::vector<std::size_t>
            bytes;                // the byte where each position of `text` begins, and its end
        core::TextRange selected; // bytes
        std::function<Offer(core::TextRange)> offer;
    };
    struct Answer {
        core::TextRange range;
        QString reading;
        RubyScope scope = RubyScope::everyPlace;
        bool remove = false; // take the reading away
    };
    using Runner = std::function<std::optional<Answer>(QWidget* owner, const Request& request)>;

    // Shows the dialog; nothing when it is cancelled or nothing is selected.
    static std::optional<Answer> ask(QWidget* owner, const Request& request);
    // Seam: a test answers instead of the user; an empty function restores the dialog.
    static void setRunner(Runner runner);

    RubyDialog(QWidget* owner, Request request);
    std::optional<Answer> answer() const;

private:
    void selectionChanged();
    std::optional<core::TextRange> selectedBytes() const;

    Request request_;
    QLineEdit* text_;
    QLineEdit* reading_;
    QLabel* offer_;
    QRadioButton* thisPlace_;
    std::optional<core::TextRange> selected_;
    bool remove_ = false;
};

} // namespace permina::app
