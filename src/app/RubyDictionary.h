#pragma once

#include <QString>

#include <utility>
#include <vector>

class QWidget;

namespace permina::app {

// The readings the user gave characters in place of the ones offered, most recent first: they are
// offered first the next time. Kept in the settings (as UTF-8 text, whatever a sheet's encoding);
// with settings that cannot be used they last for this run.
class RubyDictionary {
public:
    using Entries = std::vector<std::pair<QString, QString>>; // characters, reading

    explicit RubyDictionary(bool settingsUsable);

    const Entries& entries() const { return entries_; }
    // The reading the user gave these characters, if any.
    QString readingOf(const QString& parent) const;
    // Puts the reading first (in place of one the characters had).
    void remember(const QString& parent, const QString& reading);
    // Replaces every entry, as the user edited them (empty ones left out).
    void replace(Entries entries);

    // The list, editable, in a small dialog; true when the user kept the changes.
    bool edit(QWidget* owner);

private:
    void save() const;

    bool settingsUsable_;
    Entries entries_;
};

} // namespace permina::app
