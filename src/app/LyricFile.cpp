/*
 * Ties the sheet to its file on disk through a stamp taken at each read and save. load and reload
 * share read, which marks the sheet unfit to save until the rows are in. save first asks mayWrite,
 * which compares the stored stamp with the file as it is now, then writes and keeps the new stamp.
 * mayDiscardChanges goes through the same save and so through the same check.
 */
#include "LyricFile.h"

#include "Messages.h"
#include "platform/Application.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "platform/Questions.h"

namespace permina::app {

LyricFile::LyricFile(QString& path, platform::RowList& rows, QWidget* owner)
    : path_(path), rows_(rows), owner_(owner) {}

bool LyricFile::hasUnsavedChanges() const {
    return rows_.document().modified() && isCurrent();
}

QString LyricFile::Read::suffix() const {
    return recovered ? messages::kRecoveredSuffix : QString();
}

LyricFile::Read LyricFile::read() {
    // Whatever happens below, the sheet is the file as read or nothing: a new history.
    readFailed_ = true;
    stamp_.reset();
    // A save of this file that was cut off by a kill is rolled back first.
    const bool recovered = platform::recoverInterruptedSave(path_);
    platform::FileStamp stamp;
    const bool cut = rows_.load(path_, &stamp);
    // Reached only if nothing above threw. After a throw the flag stays set, and mayWrite refuses
    // on it.
    readFailed_ = false;
    stamp_ = stamp;
    return {cut, recovered};
}

LyricFile::Read LyricFile::load(const QString& path) {
    path_ = path;
    const Read done = read();
    // Set only once read has returned: a throw leaves the flag as it was, although path_ is
    // already the new one.
    current_ = true;
    return done;
}

LyricFile::Read LyricFile::reload() {
    return read();
}

void LyricFile::clear() {
    rows_.clear();
    readFailed_ = false;
    stamp_.reset();
    path_.clear();
    current_ = false;
}

void LyricFile::warnOfCut(const Read& read) const {
    if (read.cut) {
        platform::application::showFailure(messages::cutAtZeroByte(path_));
    }
}

std::optional<LyricFile::Clearance> LyricFile::mayWrite() const {
    if (readFailed_) {
        throw platform::Failure(messages::notSavedAfterFailedRead(path_));
    }
    // What the name leads to now.
    const std::optional<platform::FileStamp> now = platform::stampBeforeSave(path_);
    // The user is asked only when both stamps exist and differ. A file gone since gives no stamp
    // now, so the save goes on without a question.
    if (stamp_ && now && *now != *stamp_) {
        const QString question = platform::sameFile(*now, *stamp_)
                                     ? messages::changedOnDisk(path_)
                                     : messages::replacedOnDisk(path_, platform::linkTarget(path_));
        if (!platform::askToOverwrite(owner_, question)) {
            return std::nullopt;
        }
    }
    // Only the file the user was shown is written, or a new file where there was none.
    return Clearance{now};
}

bool LyricFile::save() {
    const std::optional<Clearance> clearance = mayWrite();
    if (!clearance) {
        return false;
    }
    // If this throws, the old stamp and the modified mark both stay, so the changes still count as
    // unsaved.
    stamp_ = platform::writeSheet(path_, rows_.document().sheet(), &clearance->file);
    rows_.document().markSaved();
    return true;
}

LyricFile::Discard LyricFile::mayDiscardChanges() {
    if (!hasUnsavedChanges()) {
        return Discard::goOn;
    }
    switch (platform::askToSaveChanges(owner_, messages::unsavedChanges(path_))) {
    case platform::SaveAnswer::save:
        try {
            // save gives false when the user declines to overwrite. That has to mean stay, or the
            // caller would throw away a sheet that was never written.
            return save() ? Discard::saved : Discard::stay;
        } catch (const platform::Failure& failure) {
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
