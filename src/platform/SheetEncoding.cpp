#include "SheetEncoding.h"

#include "RowText.h"

#include <QStringEncoder>

#include <string>

namespace permina::platform {

std::optional<core::Sheet> inShiftJis(const core::Sheet& sheet, core::Encoding encoding) {
    const RowDecoder decoder;
    // The decoder's own table, so that what is written reads back as the same characters.
    QStringEncoder encoder("windows-31j", QStringEncoder::Flag::Stateless);
    if (!encoder.isValid()) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(sheet.byteSize());
    for (std::size_t index = 0, count = sheet.count(); index < count; ++index) {
        const std::string_view row = sheet.row(index);
        const QString text =
            decoder.text(QByteArrayView(row.data(), static_cast<qsizetype>(row.size())), encoding);
        if (text.contains(QChar::ReplacementCharacter)) {
            return std::nullopt;
        }
        const QByteArray encoded = encoder.encode(text);
        // A character without a place comes out as a stand-in, or as another character.
        if (encoder.hasError() || decoder.text(encoded, core::Encoding::ShiftJis) != text) {
            return std::nullopt;
        }
        bytes.append(encoded.constData(), static_cast<std::size_t>(encoded.size()));
        bytes.append("\r\n");
    }
    return core::Sheet::fromBytes(bytes);
}

} // namespace permina::platform
