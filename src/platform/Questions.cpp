/*
 * Puts a question to the user and turns the click or the number typed into a typed answer. The
 * public functions each build a Question and pass it to ask, which gives it to the installed
 * Answerer or, without one, shows a number input or a message box. A button comes back from ask as
 * its index and a cancel as nothing, which the callers map to an enum, a bool or an optional
 * number.
 */
#include "Questions.h"

#include "Application.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace permina::platform {

namespace {

Answerer& answererStorage() {
    static Answerer answerer;
    return answerer;
}

std::optional<int> ask(QWidget* owner, const Question& question) {
    if (answererStorage()) {
        return answererStorage()(question);
    }
    if (question.kind == Question::Kind::number) {
        // ok tells a cancelled input from an accepted number, 0 included; the 1 passed to getInt
        // is the step of its arrows.
        bool ok = false;
        const int value =
            QInputDialog::getInt(owner, application::title(), question.text, question.value,
                                 question.minimum, question.maximum, 1, &ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    QMessageBox box(QMessageBox::Question, application::title(), question.text,
                    QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText); // file names are shown as they are, never as markup
    QPushButton* first = nullptr;
    QPushButton* discard = nullptr;
    if (question.kind == Question::Kind::saveChanges) {
        first = box.addButton(QStringLiteral("保存する"), QMessageBox::AcceptRole);
        discard = box.addButton(QStringLiteral("保存しない"), QMessageBox::DestructiveRole);
    } else if (question.kind == Question::Kind::read) {
        first = box.addButton(QStringLiteral("読み込む"), QMessageBox::AcceptRole);
    } else {
        first = box.addButton(QStringLiteral("上書きする"), QMessageBox::AcceptRole);
    }
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // Enter as well as Escape lands on the cancel button, so neither overwrites nor discards by
    // accident.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == first) {
        return 0;
    }
    // discard stays null for the kinds without that button; the null check keeps it from matching
    // a clickedButton() that is null too.
    if (discard != nullptr && box.clickedButton() == discard) {
        return 1;
    }
    return std::nullopt;
}

} // namespace

void setAnswerer(Answerer answerer) {
    answererStorage() = std::move(answerer);
}

SaveAnswer askToSaveChanges(QWidget* owner, const QString& text) {
    const auto answer = ask(owner, {Question::Kind::saveChanges, text});
    if (answer == 0) {
        return SaveAnswer::save;
    }
    return answer == 1 ? SaveAnswer::discard : SaveAnswer::cancel;
}

bool askToOverwrite(QWidget* owner, const QString& text) {
    // An empty optional never equals 0, so a cancel reads as false.
    return ask(owner, {Question::Kind::overwrite, text}) == 0;
}

bool askToRead(QWidget* owner, const QString& text) {
    return ask(owner, {Question::Kind::read, text}) == 0;
}

std::optional<int> askForNumber(QWidget* owner, const QString& text, int value, int minimum,
                                int maximum) {
    const auto answer = ask(owner, {Question::Kind::number, text, value, minimum, maximum});
    // An Answerer may return any number: with a range of 1 to 10, an 11 counts as a cancel.
    if (answer && (*answer < minimum || *answer > maximum)) {
        return std::nullopt;
    }
    return answer;
}

} // namespace permina::platform
