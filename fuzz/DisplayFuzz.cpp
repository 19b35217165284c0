// How the list shows a row of arbitrary bytes, as UTF-8 and as Shift-JIS (code page 932). Runs
// without a display: the row model needs no window.

#include "FuzzCheck.h"
#include "core/LyricDocument.h"
#include "core/Sheet.h"
#include "core/TextGuess.h"
#include "platform/DocumentSignals.h"
#include "platform/ListBox.h"
#include "platform/RowText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using permina::fuzz::check;
namespace core = permina::core;

namespace {

// Rows up to this length are shown whole.
constexpr std::size_t kShownWhole = 1024;

QString shown(permina::platform::RowList& rows, std::size_t index) {
    return rows.data(rows.index(static_cast<int>(index)), Qt::DisplayRole).toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once: the converter is opened once and lives as long as the program, as in the window.
    static core::LyricDocument utf8Document;
    static core::LyricDocument shiftJisDocument;
    static permina::platform::DocumentSignals utf8Signals(utf8Document);
    static permina::platform::DocumentSignals shiftJisSignals(shiftJisDocument);
    static permina::platform::RowList asUtf8;
    static permina::platform::RowList asShiftJis;
    static const permina::platform::RowDecoder decoder;
    static const bool showing = [] {
        asUtf8.show(utf8Signals);
        asShiftJis.show(shiftJisSignals);
        return true;
    }();
    (void)showing;

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    utf8Document.replaceRows(core::Sheet::fromBytes(bytes), core::Encoding::Utf8);
    shiftJisDocument.replaceRows(core::Sheet::fromBytes(bytes), core::Encoding::ShiftJis);
    check(asUtf8.count() == asShiftJis.count(), "both lists hold the same rows");

    for (std::size_t i = 0; i < asShiftJis.count(); ++i) {
        const std::string_view row = asShiftJis.row(i);
        const QByteArray rowBytes(row.data(), static_cast<qsizetype>(row.size()));

        // Long rows are shown cut, and a byte-order mark is not shown: both have tests of their
        // own. What is left is checked here.
        if (row.size() > kShownWhole || (i == 0 && row.starts_with(core::kUtf8ByteOrderMark))) {
            continue;
        }
        check(shown(asUtf8, i) == QString::fromUtf8(rowBytes), "UTF-8 rows show as Qt reads them");

        const QString text = shown(asShiftJis, i);
        // The export turns rows into UTF-8 by a table where it can: it must give what is shown.
        check(decoder.utf8(row, core::Encoding::ShiftJis) == text.toUtf8().toStdString(),
              "a Shift-JIS row exports as it shows");
        // Qt drops a byte-order mark at the start of any row it reads; the export keeps one that
        // is not at the start of the file.
        check(row.starts_with(core::kUtf8ByteOrderMark) ||
                  decoder.utf8(row, core::Encoding::Utf8) ==
                      QString::fromUtf8(rowBytes).toUtf8().toStdString(),
              "a UTF-8 row exports as it shows");
        check(text.count(QChar(0x1A)) == rowBytes.count('\x1A'),
              "only a SUB byte shows as SUB, never a byte the table lacks");
        // Every character of code page 932 takes one or two bytes and is one UTF-16 unit; no
        // byte disappears, a lone lead byte at the end included.
        const auto length = static_cast<std::size_t>(text.size());
        check(length <= row.size() && 2 * length >= row.size(),
              "one character per one or two bytes");
        bool ascii = true;
        for (const char c : row) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (ascii) {
            // The backslash stays a backslash, control bytes stay themselves.
            check(text == QString::fromLatin1(rowBytes), "ASCII shows as itself");
        }
    }
    return 0;
}
