#include "RowText.h"

#include "core/TextGuess.h"

#include <algorithm>

namespace permina::platform {

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

RowDecoder::RowDecoder()
    // windows-31j is code page 932 with the NEC and IBM extensions; never "ibm-943", which turns
    // 0x5C into a yen sign.
    : shiftJis_("windows-31j", QStringDecoder::Flag::Stateless) {}

QString RowDecoder::text(QByteArrayView bytes, bool utf8) const {
    if (utf8 || !shiftJis_.isValid()) {
        return QString::fromUtf8(bytes);
    }
    // ICU's table for code page 932 swaps the control bytes 0x1A, 0x1C and 0x7F around. None of
    // them is ever the second byte of a character, so they are taken as themselves and only the
    // runs between them go through the decoder.
    QString text;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\x1A' || byte == '\x1C' || byte == '\x7F') {
            text += decodeShiftJis(bytes.sliced(runStart, i - runStart));
            text += QChar(static_cast<char16_t>(byte));
            runStart = i + 1;
        }
    }
    text += decodeShiftJis(bytes.sliced(runStart));
    return text;
}

std::string RowDecoder::utf8(std::string_view bytes, bool utf8) const {
    // ASCII reads the same either way (0x5C stays a backslash in windows-31j).
    if (isAscii(bytes) || (utf8 && core::looksLikeUtf8(bytes, bytes.size()))) {
        return std::string(bytes);
    }
    const QByteArray encoded =
        text(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), utf8).toUtf8();
    return {encoded.constData(), static_cast<std::size_t>(encoded.size())};
}

QString RowDecoder::decodeShiftJis(QByteArrayView bytes) const {
    if (bytes.isEmpty()) {
        return {};
    }
    // ICU shows a byte it cannot map as SUB (U+001A), which draws as nothing, and drops a lead
    // byte that the end of the row cuts off. A line feed after the row, which no row holds and
    // which ends no character, flushes such a byte out; both then show as the replacement mark.
    QByteArray flushed(bytes.data(), bytes.size());
    flushed.append('\n');
    QString text = shiftJis_.decode(flushed);
    text.chop(1);
    text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

} // namespace permina::platform
