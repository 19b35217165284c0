/*
 * Ties the sheet to the file it came from: reads it, remembers the file's stamp, and compares that
 * stamp with the disk before a save. load() and reload() share read(), which has readOffThread()
 * build the rows apart from the document and swaps them in only when they are complete.
 * readFailed_ and stamp_ carry the outcome to mayWrite(), which save() asks before it writes.
 * While imported_ is set the sheet came from another format, and save() goes to saveImported()
 * instead.
 */
#include "LyricFile.h"

#include "Messages.h"
#include "core/SheetImport.h"
#include "core/TextGuess.h"
#include "platform/Application.h"
#include "platform/Failure.h"
#include "platform/FilePath.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "platform/Questions.h"
#include "platform/Waiting.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <new>
#include <utility>

namespace permina::app {

LyricFile::LyricFile(QString& path, core::LyricDocument& document, QWidget* owner)
    : path_(path), document_(document), owner_(owner) {
    path_.clear();
}

LyricFile::~LyricFile() {
    path_.clear();
}

// An imported sheet counts as unsaved even when nothing was edited, since it has no file of its
// own yet.
bool LyricFile::hasUnsavedChanges() const {
    return (document_.modified() || imported_) && isCurrent();
}

QString LyricFile::Read::suffix() const {
    return (recovered ? texts::kRecoveredSuffix : QString()) +
           (rowsNotText > 0 ? texts::rowsNotText(rowsNotText) : QString());
}

// Builds the rows without touching the document, so a cancel or a refusal costs the user nothing.
// Returns nothing when cancelled and throws Refused when the format's reader rejects the content.
// The stamp is of use only when rows come back.
std::optional<LyricFile::Rows> LyricFile::readOffThread(platform::FileStamp& stamp) const {
    std::optional<Rows> rows;
    std::optional<core::LyricReadError> refused;
    const core::LyricFormat* refusedAs = nullptr;
    const QString path = path_;
    const std::string extension = QFileInfo(path).suffix().toStdString();
    try {
        const bool kept = platform::runWhileWaiting(
            texts::readingLyrics(path), [&](const std::atomic<bool>& cancelled) {
                core::Bytes bytes = platform::readLyricBytes(path, &stamp, &cancelled);
                Rows read;
                read.format = core::formatToRead(extension, bytes.view());
                // No format means tagged text, which loadSheet() takes over with its bytes. Any
                // other format goes through importSheet(), and read() later marks the sheet as
                // imported.
                if (read.format == nullptr) {
                    read.loaded = core::loadSheet(std::move(bytes));
                } else {
                    try {
                        core::ImportedSheet imported = core::importSheet(*read.format, bytes);
                        read.loaded = std::move(imported.loaded);
                        read.report = imported.report;
                    } catch (const core::LyricReadError& error) {
                        // The error is carried out in a variable and thrown as Refused once the
                        // wait is over, so that read() can tell it from failures that empty the
                        // sheet.
                        refused = error;
                        refusedAs = read.format;
                        return;
                    }
                }
                if (read.loaded.sheet.count() > platform::RowList::kMostRows) {
                    // More rows than the list can address (a file of many gigabytes): refused.
                    throw platform::Failure(texts::cannotInsertLine());
                }
                // Rows are counted only for a UTF-8 sheet not already known to be text; otherwise
                // the count is 0 and suffix() says nothing of it.
                read.notText =
                    read.loaded.encoding == core::Encoding::Utf8 && !read.loaded.rowsAreText
                        ? core::rowsNotUtf8(read.loaded.sheet)
                        : 0;
                rows = std::move(read);
            });
        if (!kept) {
            return std::nullopt; // what was read goes with `rows`
        }
        if (refused) {
            const std::string_view format = refusedAs->filter;
            throw Refused{texts::notReadAs(
                path, QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size())),
                refused->line, QString::fromUtf8(refused->what()))};
        }
    } catch (const platform::ReadCancelled&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        throw platform::Failure(texts::cannotInsertLine());
    }
    return rows;
}

LyricFile::Read LyricFile::read() {
    // When the size cannot be told, no question is asked and the read goes ahead. The message
    // gives the size in units of 2^30 bytes: 3,221,225,472 bytes is 3.0.
    if (const auto size = platform::fileSize(path_); size && *size > kLargestUnasked) {
        const double gibibytes = static_cast<double>(*size) / static_cast<double>(1ULL << 30);
        if (!platform::askToRead(owner_, texts::askToReadLarge(path_, gibibytes))) {
            return {.cancelled = true};
        }
    }
    // A cancel leaves the sheet, and what is known of the file it came from, as they were.
    const bool failedBefore = readFailed_;
    const std::optional<platform::FileStamp> stampBefore = stamp_;
    // Set before the work starts, so that an exception on the way leaves saving barred in
    // mayWrite(). Only a cancel, a refusal or a completed read lifts this.
    readFailed_ = true;
    stamp_.reset();
    // A save of this file that was cut off by a kill is rolled back first.
    const bool recovered = platform::recoverInterruptedSave(
        path_, [this](const auto& record) { return askToRollBack(record); });
    platform::FileStamp stamp;
    std::optional<Rows> rows;
    try {
        // A refusal puts the old state back and keeps the sheet, while any other exception empties
        // the sheet and leaves readFailed_ set.
        rows = readOffThread(stamp);
    } catch (const Refused&) {
        readFailed_ = failedBefore;
        stamp_ = stampBefore;
        throw;
    } catch (...) {
        // Whatever happened, the sheet is the file as read or nothing: a new history.
        imported_.reset(); // before the views hear of the cleared sheet
        document_.clear();
        throw;
    }
    if (!rows) {
        readFailed_ = failedBefore;
        stamp_ = stampBefore;
        return {.cancelled = true};
    }
    // Only the loaded sheet is moved out; the format, report and count in `rows` are still used
    // below.
    document_.replaceRows(std::move(rows->loaded));
    imported_.reset();
    if (platform::saveUnderWay(path_)) { // the read may have met the file half written
        // readFailed_ is still true here, so the emptied sheet cannot be saved over the file.
        document_.clear();
        throw platform::Failure(texts::saveUnderWay(platform::displayPath(path_)));
    }
    if (rows->format != nullptr) {
        imported_.emplace(path_, *rows->format, rows->report);
    }
    const bool cut = document_.sheet().cutAtZeroByte();
    readFailed_ = false;
    stamp_ = stamp;
    return {cut, recovered, rows->notText};
}

std::optional<bool> LyricFile::askToRollBack(const platform::StaleRecord& record) const {
    const auto describe = [](std::uint64_t size, std::int64_t modifiedNs) {
        // Nanoseconds become milliseconds: 1,500,000,000 gives 1,500.
        return QStringLiteral("%1 バイト、%2")
            .arg(size)
            .arg(QDateTime::fromMSecsSinceEpoch(modifiedNs / 1'000'000)
                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    };
    return platform::askToOverwrite(
        owner_, texts::staleRecord(path_, describe(record.keptSize, record.keptModifiedNs),
                                   describe(record.nowSize, record.nowModifiedNs)));
}

// read() works on path_, so the new name goes in first and the old one comes back on a refusal or
// a cancel. After another failure in the read the new name stays, with readFailed_ keeping
// mayWrite() from clearing a save to it.
LyricFile::Read LyricFile::load(const QString& path) {
    QString before = std::exchange(path_, path);
    Read done;
    try {
        done = read();
    } catch (const Refused& refused) {
        path_ = std::move(before);
        throw platform::Failure(refused.message);
    }
    if (done.cancelled) {
        path_ = std::move(before);
        return done;
    }
    current_ = true;
    return done;
}

// The name does not change here, so a refusal has nothing to put back beyond what read() has
// already restored.
LyricFile::Read LyricFile::reload() {
    try {
        return read();
    } catch (const Refused& refused) {
        throw platform::Failure(refused.message);
    }
}

void LyricFile::clear() {
    imported_.reset(); // before the views hear of the cleared sheet
    document_.clear();
    readFailed_ = false;
    stamp_.reset();
    path_.clear();
    current_ = false;
}

void LyricFile::warnOfCut(const Read& read) const {
    if (read.cut) {
        platform::application::showFailure(texts::cutAtZeroByte(path_));
    }
}

// Throws after a failed read, returns nothing when the user declines, and otherwise returns the
// stamp the file has now, for writeSheet() to be given.
std::optional<LyricFile::Clearance> LyricFile::mayWrite() const {
    if (readFailed_) {
        throw platform::Failure(texts::notSavedAfterFailedRead(path_));
    }
    // What the name leads to now.
    const std::optional<platform::FileStamp> now = platform::stampBeforeSave(path_);
    // A question needs both stamps: a sheet with no known file, or a name with no file now, passes
    // without one. A differing stamp on the same file means its content changed; a different file
    // means the name now leads elsewhere.
    if (stamp_ && now && *now != *stamp_) {
        const bool replaced = !platform::sameFile(*now, *stamp_);
        const QString question = replaced
                                     ? texts::replacedOnDisk(path_, platform::linkTarget(path_))
                                     : texts::changedOnDisk(path_);
        if (!platform::askToOverwrite(owner_, question)) {
            return std::nullopt;
        }
        if (replaced) {
            return Clearance{now, true};
        }
    }
    // Only the file the user was shown is written, or a new file where there was none.
    return Clearance{now};
}

bool LyricFile::save() {
    if (imported_) {
        return saveImported();
    }
    const std::optional<Clearance> clearance = mayWrite();
    if (!clearance) {
        return false;
    }
    // Another file in its place is replaced by a new one, never written.
    const platform::SaveRules newFile{false, true, true, platform::SaveRules::InPlace::never};
    // The new stamp is what the next mayWrite() compares with, so the program's own save is not
    // taken for a change by someone else. If the write throws, markSaved() is not reached and the
    // changes still count as unsaved.
    stamp_ = platform::writeSheet(path_, document_.sheet(),
                                  clearance->newFileAtName ? nullptr : &clearance->file,
                                  clearance->newFileAtName ? newFile : platform::SaveRules{});
    document_.markSaved();
    return true;
}

// Skips mayWrite(), since the target is not the file the sheet was read from. Until the write has
// returned, path_ and imported_ stay as they are, so after a cancel or a failure the sheet is
// still an unsaved import.
bool LyricFile::saveImported() {
    std::optional<ImportedSheet::Target> target = imported_->askForTarget(owner_, document_);
    if (!target) {
        return false;
    }
    const core::Sheet& rows = target->shiftJis ? *target->shiftJis : document_.sheet();
    stamp_ = platform::writeSheet(target->path, rows, nullptr,
                                  platform::exportRules(true, target->replaceLink));
    // From here on the sheet is that file's, as if it had been read from it.
    path_ = target->path;
    imported_.reset();
    readFailed_ = false;
    // `rows` may refer to this sheet, so it is moved away only after the write. The document takes
    // over the Shift-JIS rows so that it matches the file just written, and markSaved() follows so
    // that they count as saved.
    if (target->shiftJis) {
        document_.replaceRows(std::move(*target->shiftJis), core::Encoding::ShiftJis);
    }
    document_.markSaved();
    return true;
}

// Lets the caller go on only when nothing is unsaved, the user gives the changes up, or the save
// went through. A declined save, a failed one and a cancel all give stay.
LyricFile::Discard LyricFile::mayDiscardChanges() {
    if (!hasUnsavedChanges()) {
        return Discard::goOn;
    }
    const QString question =
        imported_ ? texts::importedUnsaved(path_) : texts::unsavedChanges(path_);
    switch (platform::askToSaveChanges(owner_, question)) {
    case platform::SaveAnswer::save:
        try {
            return save() ? Discard::saved : Discard::stay;
        } catch (const platform::Failure& failure) {
            // The failure is shown here and not passed on, so the caller only has to heed the
            // answer.
            platform::application::showFailure(failure.message());
            return Discard::stay;
        }
    case platform::SaveAnswer::discard:
        return Discard::goOn;
    case platform::SaveAnswer::cancel:
        break;
    }
    return Discard::stay;
}

} // namespace permina::app
