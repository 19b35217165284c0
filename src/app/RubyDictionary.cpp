/*
 * Keeps a list of pairs, characters and their reading, in memory and mirrors it to QSettings when
 * the settings can be used. The constructor loads the list, while remember() and replace() change
 * it and then call save(), so the stored copy follows each change. Both keep one entry for the
 * same characters and no empty strings. edit() works on a copy in a table and hands the rows to
 * replace() only when the dialog is accepted.
 */
#include "RubyDictionary.h"

#include "RubyMessages.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace permina::app {

namespace {

const QString kDictionaryKey = QStringLiteral("ruby/userReadings");
// A small dictionary: the oldest entries go past this many.
constexpr std::size_t kLargest = 1000;

} // namespace

RubyDictionary::RubyDictionary(bool settingsUsable) : settingsUsable_(settingsUsable) {
    if (!settingsUsable_) {
        return;
    }
    const QStringList stored = QSettings().value(kDictionaryKey).toStringList();
    // Characters and readings alternate in one flat string list, so the loop steps by two. The
    // bound i + 1 < size ignores a last string without a partner: five stored strings give two
    // pairs.
    for (qsizetype i = 0; i + 1 < stored.size(); i += 2) {
        if (!stored[i].isEmpty() && !stored[i + 1].isEmpty()) {
            entries_.emplace_back(stored[i], stored[i + 1]);
        }
    }
}

// Compares the characters exactly, without trimming. An empty result means that there is no entry,
// since entries with an empty reading are not kept; replace() relies on this to find duplicates.
QString RubyDictionary::readingOf(const QString& parent) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry.first == parent; });
    return found == entries_.end() ? QString() : found->second;
}

void RubyDictionary::remember(const QString& parent, const QString& reading) {
    if (parent.isEmpty() || reading.isEmpty()) {
        return;
    }
    // The old entry must go before the new one is inserted, or the same characters would be listed
    // twice. Putting the new one in front means that the resize below drops the oldest.
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == parent; });
    entries_.insert(entries_.begin(), {parent, reading});
    if (entries_.size() > kLargest) {
        entries_.resize(kLargest);
    }
    save();
}

void RubyDictionary::replace(Entries entries) {
    std::erase_if(entries, [](const auto& entry) {
        return entry.first.trimmed().isEmpty() || entry.second.trimmed().isEmpty();
    });
    entries_.clear();
    for (auto& [parent, reading] : entries) {
        const QString trimmed = parent.trimmed();
        // The first of several rows with the same characters wins. The comparison is on trimmed
        // text, so "A" and " A " count as duplicates and the lower row is dropped.
        if (readingOf(trimmed).isEmpty()) {
            entries_.emplace_back(trimmed, reading.trimmed());
        }
    }
    save();
}

void RubyDictionary::save() const {
    if (!settingsUsable_) {
        return;
    }
    QStringList stored;
    for (const auto& [parent, reading] : entries_) {
        stored << parent << reading;
    }
    QSettings().setValue(kDictionaryKey, stored);
}

bool RubyDictionary::edit(QWidget* owner) {
    QDialog dialog(owner);
    dialog.setWindowTitle(texts::kRubyDictionaryTitle);
    dialog.setAcceptDrops(false);
    auto* table = new QTableWidget(static_cast<int>(entries_.size()), 2, &dialog);
    table->setObjectName(QStringLiteral("entries"));
    table->setHorizontalHeaderLabels({texts::kRubyDictionaryParent, texts::kRubyDictionaryReading});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAcceptDrops(false);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        table->setItem(static_cast<int>(i), 0, new QTableWidgetItem(entries_[i].first));
        table->setItem(static_cast<int>(i), 1, new QTableWidgetItem(entries_[i].second));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* add = buttons->addButton(texts::kRubyDictionaryAdd, QDialogButtonBox::ActionRole);
    QPushButton* remove =
        buttons->addButton(texts::kRubyDictionaryDelete, QDialogButtonBox::ActionRole);
    // Without this, Enter in the dialog could press this button instead of accepting, because push
    // buttons in a QDialog are auto-default.
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    QObject::connect(add, &QPushButton::clicked, table, [table] {
        table->insertRow(0);
        table->setItem(0, 0, new QTableWidgetItem);
        table->setItem(0, 1, new QTableWidgetItem);
        table->setCurrentCell(0, 0);
        table->editItem(table->item(0, 0));
    });
    QObject::connect(remove, &QPushButton::clicked, table, [table] {
        if (table->currentRow() >= 0) {
            table->removeRow(table->currentRow());
        }
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(table);
    layout->addWidget(buttons);
    dialog.resize(360, 320);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    Entries edited;
    for (int row = 0; row < table->rowCount(); ++row) {
        const auto text = [&](int column) {
            // QTableWidget returns null for a cell that has no item; it is read as empty text, and
            // replace() then leaves the row out.
            const QTableWidgetItem* item = table->item(row, column);
            return item == nullptr ? QString() : item->text();
        };
        edited.emplace_back(text(0), text(1));
    }
    replace(std::move(edited));
    return true;
}

} // namespace permina::app
