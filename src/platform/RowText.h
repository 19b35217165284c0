#pragma once

#include "core/Encoding.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace permina::platform {

// Turns a row's bytes into text, read as UTF-8 or as Shift-JIS (code page 932): the one reading
// of rows for the list and for export. The bytes themselves are never changed.
class RowDecoder {
public:
    RowDecoder();

    QString text(QByteArrayView bytes, core::Encoding encoding) const;
    // The row's text as UTF-8 bytes. Well-formed UTF-8 and plain ASCII rows are taken as they
    // are; anything else goes through the decoder, a byte that stands for no character becoming
    // the replacement mark.
    std::string utf8(std::string_view bytes, core::Encoding encoding) const;
    // The same, written at `out`, which has room for three bytes a byte of the row (the most a
    // row can grow: a one-byte character or a broken byte may become three). Returns the end.
    char* writeUtf8(char* out, std::string_view bytes, core::Encoding encoding) const;
    // The same, without a copy where there is nothing to change: the row's own bytes when they
    // are its UTF-8 text already, else the text written into `buffer`, which grows as a row needs
    // and is kept for the next. The text lasts as long as the row and `buffer` stay as they are.
    std::string_view utf8View(std::string_view bytes, core::Encoding encoding,
                              std::string& buffer) const;

private:
    QString decodeShiftJis(QByteArrayView bytes) const;

    mutable QStringDecoder shiftJis_;
};

} // namespace permina::platform
