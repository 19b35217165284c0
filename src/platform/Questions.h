#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace permina::platform {

// The questions the program asks the user in a modal box, each with fixed answers.
struct Question {
    enum class Kind {
        saveChanges, // save / discard / cancel
        overwrite,   // overwrite / cancel
        number,      // a whole number in a range, or cancel
        read,        // read / cancel
    };
    Kind kind = Kind::saveChanges;
    QString text;
    int value = 0; // number: the value offered and its range
    int minimum = 0;
    int maximum = 0;
};

enum class SaveAnswer { save, discard, cancel };

SaveAnswer askToSaveChanges(QWidget* owner, const QString& text);
bool askToOverwrite(QWidget* owner, const QString& text);
bool askToRead(QWidget* owner, const QString& text);
std::optional<int> askForNumber(QWidget* owner, const QString& text, int value, int minimum,
                                int maximum);

// Seam: a test answers instead of the user. The answer is the index of the button (in the order
// of the kinds above: 0 save, overwrite or read, 1 discard) or the number; nothing is a cancel.
using Answerer = std::function<std::optional<int>(const Question& question)>;
void setAnswerer(Answerer answerer); // an empty function restores the real boxes

} // namespace permina::platform
