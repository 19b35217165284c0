#include "LyricFile.h"

#include "Messages.h"
#include "platform/Application.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/ListBox.h"
#include "platform/Questions.h"

#include <new>

namespace permina::app {

LyricFile::LyricFile(QString& path, core::LyricDocument& document, QWidget* owner)
    : path_(path), document_(document), owner_(owner) {
    path_.clear();
}

LyricFile::~LyricFile() {
    path_.clear();
}

bool LyricFile::hasUnsavedChanges() const {
    return document_.modified() && isCurrent();
}

QString LyricFile::Read::suffix() const {
    return recovered ? texts::kRecoveredSuffix : QString();
}

LyricFile::Read LyricFile::read() {
    // Whatever happens below, the sheet is the file as read or nothing: a new history.
    readFailed_ = true;
    stamp_.reset();
    // A save of this file that was cut off by a kill is rolled back first.
    const bool recovered = platform::recoverInterruptedSave(path_);
    platform::FileStamp stamp;
    try {
        document_.replaceRows([&] {
            core::LoadedSheet loaded = core::loadSheet(platform::readWholeFile(path_, &stamp));
            if (loaded.sheet.count() > platform::RowList::kMostRows) {
                // More rows than the list can address (a file of many gigabytes): refused whole.
                throw platform::Failure(texts::cannotInsertLine());
            }
            return loaded;
        });
    } catch (const std::bad_alloc&) {
        // What was read is gone again; the sheet stays empty and the program goes on.
        throw platform::Failure(texts::cannotInsertLine());
    }
    const bool cut = document_.sheet().cutAtZeroByte();
    readFailed_ = false;
    stamp_ = stamp;
    return {cut, recovered};
}

LyricFile::Read LyricFile::load(const QString& path) {
    path_ = path;
    const Read done = read();
    current_ = true;
    return done;
}

LyricFile::Read LyricFile::reload() {
    return read();
}

void LyricFile::clear() {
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

std::optional<LyricFile::Clearance> LyricFile::mayWrite() const {
    if (readFailed_) {
        throw platform::Failure(texts::notSavedAfterFailedRead(path_));
    }
    // What the name leads to now.
    const std::optional<platform::FileStamp> now = platform::stampBeforeSave(path_);
    if (stamp_ && now && *now != *stamp_) {
        const QString question = platform::sameFile(*now, *stamp_)
                                     ? texts::changedOnDisk(path_)
                                     : texts::replacedOnDisk(path_, platform::linkTarget(path_));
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
    stamp_ = platform::writeSheet(path_, document_.sheet(), &clearance->file);
    document_.markSaved();
    return true;
}

LyricFile::Discard LyricFile::mayDiscardChanges() {
    if (!hasUnsavedChanges()) {
        return Discard::goOn;
    }
    switch (platform::askToSaveChanges(owner_, texts::unsavedChanges(path_))) {
    case platform::SaveAnswer::save:
        try {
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
