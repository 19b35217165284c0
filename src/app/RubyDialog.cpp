/*
 * Asks for the reading of some characters in a text. The text is shown read-only, and selecting in
 * it chooses the characters; selectionChanged() then fills the reading field through
 * request_.offer. The line edit counts positions while the caller counts bytes, so request_.bytes,
 * indexed by position, translates between the two. selected_ keeps the last usable selection for
 * answer(), which ask() reads once the dialog is accepted.
 */
#include "RubyDialog.h"

#include "RubyMessages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace permina::app {

namespace {

// Created on first use and shared by all calls of ask(). While it is empty, ask() shows the real
// dialog.
RubyDialog::Runner& runner() {
    static RubyDialog::Runner instance;
    return instance;
}

// The position of `text` where the byte stands (the next one, inside a character).
qsizetype positionOf(const std::vector<std::size_t>& bytes, std::size_t byte) {
    // Needs `bytes` in ascending order. With {0, 3, 6}, byte 3 gives position 1, byte 4 gives 2,
    // and byte 7 gives 3, one past the last entry.
    const auto found = std::lower_bound(bytes.begin(), bytes.end(), byte);
    return static_cast<qsizetype>(found - bytes.begin());
}

} // namespace

void RubyDialog::setRunner(Runner runner) {
    permina::app::runner() = std::move(runner);
}

// An empty result means the dialog was cancelled, or accepted without characters ever having been
// chosen.
std::optional<RubyDialog::Answer> RubyDialog::ask(QWidget* owner, const Request& request) {
    if (runner()) {
        return runner()(owner, request);
    }
    RubyDialog dialog(owner, request);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.answer();
}

RubyDialog::RubyDialog(QWidget* owner, Request request)
    : QDialog(owner), request_(std::move(request)), text_(new QLineEdit(this)),
      reading_(new QLineEdit(this)), offer_(new QLabel(this)),
      thisPlace_(new QRadioButton(texts::kRubyThisPlace, this)) {
    setWindowTitle(texts::kRubyDialogTitle);
    text_->setObjectName(QStringLiteral("text"));
    reading_->setObjectName(QStringLiteral("reading"));
    thisPlace_->setObjectName(QStringLiteral("thisPlace"));
    setAcceptDrops(false);
    text_->setReadOnly(true);
    text_->setAcceptDrops(false);
    text_->setText(request_.text);
    reading_->setAcceptDrops(false);
    auto* everyPlace = new QRadioButton(texts::kRubyEveryPlace, this);
    // Radio buttons with the same parent exclude each other, so answer() needs to look at
    // thisPlace_ alone.
    everyPlace->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* remove =
        buttons->addButton(texts::kRubyRemoveButton, QDialogButtonBox::ActionRole);
    // Keeps Enter from pressing Remove when the focus is on it.
    remove->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, [this] {
        // Set before accept(), as answer() is read after exec() has returned.
        remove_ = true;
        accept();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(texts::kRubyTextLabel, this));
    layout->addWidget(text_);
    auto* form = new QFormLayout;
    auto* readingLabel = new QLabel(texts::kRubyReadingLabel, this);
    readingLabel->setBuddy(reading_);
    form->addRow(readingLabel, reading_);
    layout->addLayout(form);
    layout->addWidget(offer_);
    layout->addWidget(thisPlace_);
    layout->addWidget(everyPlace);
    layout->addWidget(buttons);

    const qsizetype from = positionOf(request_.bytes, request_.selected.begin);
    const qsizetype to = positionOf(request_.bytes, request_.selected.end);
    text_->setSelection(static_cast<int>(from), static_cast<int>(to - from));
    // The signal is connected further down, so the first selection is handled by hand. If it held
    // no characters, the label is still blank and is filled here.
    selectionChanged();
    if (!selected_) {
        offer_->setText(texts::kRubyNothingOffered);
    }
    connect(text_, &QLineEdit::selectionChanged, this, &RubyDialog::selectionChanged);
    reading_->setFocus();
}

// With bytes {0, 3, 6}, selecting the second character, start 1 and length 1, gives bytes 3 to 6.
// Positions past the table are cut to its last entry, and a selection whose ends fall on the same
// byte counts as none.
std::optional<core::TextRange> RubyDialog::selectedBytes() const {
    const qsizetype start = text_->selectionStart();
    const qsizetype length = text_->selectionLength();
    if (start < 0 || length <= 0 || request_.bytes.empty()) {
        return std::nullopt;
    }
    const auto last = static_cast<qsizetype>(request_.bytes.size()) - 1;
    const std::size_t begin = request_.bytes[static_cast<std::size_t>(std::min(start, last))];
    const std::size_t end =
        request_.bytes[static_cast<std::size_t>(std::min(start + length, last))];
    if (begin >= end) {
        return std::nullopt;
    }
    return core::TextRange{begin, end};
}

void RubyDialog::selectionChanged() {
    // Leaving the text takes its selection away: the last one made stays the characters chosen.
    const auto range = selectedBytes();
    // An unchanged range also returns early, so a repeated signal does not overwrite what the user
    // has typed as the reading.
    if (!range || range == selected_) {
        return;
    }
    selected_ = range;
    const Offer offer = request_.offer ? request_.offer(*range) : Offer{};
    // A reading already in place goes before the offered one, which the label below still shows.
    reading_->setText(offer.now.isEmpty() ? offer.offered : offer.now);
    reading_->selectAll(); // typing replaces it, Enter takes it
    offer_->setText(offer.offered.isEmpty() ? texts::kRubyNothingOffered
                                            : texts::rubyOffered(offer.offered));
}

// A reading of nothing but spaces is trimmed to empty and means removal, just like the Remove
// button, which wins even when the field holds text.
std::optional<RubyDialog::Answer> RubyDialog::answer() const {
    if (!selected_) {
        return std::nullopt;
    }
    return Answer{*selected_, reading_->text().trimmed(),
                  thisPlace_->isChecked() ? RubyScope::thisPlace : RubyScope::everyPlace,
                  remove_ || reading_->text().trimmed().isEmpty()};
}

} // namespace permina::app
