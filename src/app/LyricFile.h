#pragma once

#include "ImportedSheet.h"
#include "core/LyricDocument.h"
#include "platform/SafeSave.h"

#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace permina::app {

// The lyric file beside the sheet: which file the rows belong to, what that file was when it was
// last read or saved, and whether the last read of it failed. It alone decides whether the sheet
// may be written over the file, and asks the user (through platform/Questions, so tests answer
// instead) where that needs the user's word.
//
// The path is kept as FilePath.h describes: the very bytes the system gave, in a QString that
// shows as much of the name as is text. It lives in a string the object is given (the window's
// LyricFileName), so that the two never disagree, whoever writes it.
class LyricFile {
public:
    // `document` is read into and written from; questions are asked over `owner`. The path
    // starts empty: no file is current.
    LyricFile(QString& path, core::LyricDocument& document, QWidget* owner);
    ~LyricFile();
    LyricFile(const LyricFile&) = delete;
    LyricFile& operator=(const LyricFile&) = delete;

    // The path of the lyric file, or of its failed load; empty with no file.
    const QString& path() const { return path_; }

    // A file was read into the sheet and not cleared since, the one state in which it can be
    // saved and reloaded. A failed load leaves this as it was.
    bool isCurrent() const { return current_ && !path_.isEmpty(); }
    // Only a current file can be saved: with no file, or only the path of a failed load, rows
    // tagged meanwhile have nowhere to go and do not count. A sheet read from another format is
    // unsaved until its first save.
    bool hasUnsavedChanges() const;
    // The sheet read from a file of another format (then the path is that file's), until its
    // first save gives it a file of its own; nullptr for the program's own files.
    const ImportedSheet* imported() const { return imported_ ? &*imported_ : nullptr; }

    struct Read {
        bool cut = false;            // read only up to a zero byte
        bool recovered = false;      // a save of it cut off by a kill was rolled back first
        std::size_t rowsNotText = 0; // shown as UTF-8, rows holding bytes that are not
        bool cancelled = false;      // not read, at the user's word: all is as before
        // What the status line adds after the message of the read.
        QString suffix() const;
    };
    // Takes `path` as the lyric file and reads it into the sheet. The read runs off the window's
    // thread, with a box to cancel it once it takes longer than a moment, and a file larger than
    // kLargestUnasked is read only on the user's word. `cancelled` when the user would rather not
    // read it, or cancelled the read: then the path, the sheet and the file that was current are
    // all as they were before. A read that fails throws Failure "cannot open" as readWholeFile
    // does, or "cannot insert line" when memory runs out or the list could not address the rows:
    // the path is taken all the same, the sheet is empty and is never saved over the file, and the
    // file stays current if one was. A file of another format (see core::formatToRead) becomes a
    // new sheet; one its reader refuses throws Failure naming the line, and then all is as before.
    [[nodiscard]] Read load(const QString& path);
    // Reads the file at the path again, in place of the sheet; asks, cancels and fails as load.
    [[nodiscard]] Read reload();
    // No lyrics run to this: a larger file is most likely not lyrics, and costs its size in memory.
    static constexpr std::uint64_t kLargestUnasked = std::uint64_t{1} << 30;
    // No file: the sheet empty, no path.
    void clear();
    // The rows stop at a zero byte and a save would drop the rest of the file: says so at once.
    void warnOfCut(const Read& read) const;

    // Writes the sheet over the file, when mayWrite clears it; false when the user would rather
    // not overwrite what another program made of the file. A failure is thrown. A sheet read
    // from another format is written where the user says instead (see ImportedSheet), and that
    // file is then the lyric file.
    [[nodiscard]] bool save();

    enum class Discard {
        goOn,  // nothing unsaved, or the user threw it away
        saved, // the user had it saved first
        stay,  // cancelled, or the save did not happen (a failure is shown)
    };
    // Whether a command about to throw the sheet away may go on: with unsaved changes the user
    // is asked to save them, throw them away or cancel.
    Discard mayDiscardChanges();

private:
    struct Clearance {
        platform::ExpectedFile file; // the one file the save may write, or none for a new file
        bool newFileAtName = false;  // whatever has the name now is replaced, never written
    };
    // The one place that decides whether a save may go ahead. A sheet from a failed read is not
    // the file (an empty list, say): Failure, whether a file is there or not; so too when the
    // system will not tell what the name leads to now. A file another program wrote since, or
    // another file (or a link to one) in its place: the user's word. A file gone since is written
    // anew. Nothing when the user says no.
    std::optional<Clearance> mayWrite() const;
    // The user's word on the record of a killed save when the file was written since.
    std::optional<bool> askToRollBack(const platform::StaleRecord& record) const;
    Read read();
    // A file its reader refused: the sheet and the file are as they were.
    struct Refused {
        QString message;
    };
    [[nodiscard]] bool saveImported();
    // The bytes of the file made into rows on a worker thread while the window waits, with the
    // count of rows not text (a pass over every row, too long for the window's thread on a huge
    // file); nothing when the user cancelled.
    struct Rows {
        core::LoadedSheet loaded;
        std::size_t notText = 0;
        const core::LyricFormat* format = nullptr; // read by its reader, not as tagged text
        core::ReadReport report;
    };
    std::optional<Rows> readOffThread(platform::FileStamp& stamp) const;

    QString& path_;
    core::LyricDocument& document_;
    QWidget* owner_;
    bool current_ = false;
    // The sheet came from a read that failed: it is not the file, so it is never saved over it.
    bool readFailed_ = false;
    // The file as it was last read or saved, to tell whether another program wrote it since.
    std::optional<platform::FileStamp> stamp_;
    std::optional<ImportedSheet> imported_;
};

} // namespace permina::app
