#pragma once

#include <QString>

#include <new>
#include <stdexcept>

namespace permina::platform {

// A failure of a platform service, carrying the text the user is shown. Handlers let it pass;
// the guard around every event shows it and the program goes on.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Runs a change of the rows: memory running out on the way (or a row that is not there) is told
// as the list not taking a row.
template <typename Change> decltype(auto) changingRows(Change&& change);

} // namespace permina::platform

// The failure texts of the platform services, in the one namespace of the program's texts.
namespace permina::texts {
QString cannotOpenFile(const QString& path);      // a file that cannot be read
QString cannotCreateFile(const QString& path);    // a file that cannot be created or replaced
QString streamWriteError();                       // a write that did not store every byte
QString cannotGetTimer();                         // no timer to be had
QString cannotInsertLine();                       // the list cannot take a row
QString changedWhileReading(const QString& path); // another program kept writing it meanwhile
QString changedWhileSaving(const QString& path);  // the name led elsewhere by the time of writing
QString linkAtName(const QString& path, const QString& target); // a link not to be written through
QString alreadyExists(const QString& path); // a file the save was not to replace
QString saveUnderWay(const QString& path);  // another save holds the file's record
QString heldElsewhere(const QString& path); // another program holds the file open, locked
} // namespace permina::texts

namespace permina::platform {

template <typename Change> decltype(auto) changingRows(Change&& change) {
    try {
        return change();
    } catch (const std::bad_alloc&) {
        throw Failure(texts::cannotInsertLine());
    } catch (const std::out_of_range&) {
        throw Failure(texts::cannotInsertLine());
    }
}

} // namespace permina::platform
