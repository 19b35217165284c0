#include "RowText.h"

#include "core/TextGuess.h"

#include <algorithm>
#include <cstring>

namespace permina::platform {

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every Shift-JIS character the decoder reads as one character, with its UTF-8 bytes, so that
// a row can be turned into UTF-8 without a round through the decoder. Characters decode the same
// alone as within a row, so a row of such characters comes out as the decoder would make it; a
// row holding anything else goes through the decoder.
//
// An entry is found by a byte from 0x80 up and the byte after it: the character of the pair, or
// else of the first byte alone. It holds the character's UTF-8 bytes in its low three bytes,
// their count in bits 24-25, and bit 28 when it takes both bytes (0: no character).
class ShiftJisTable {
public:
    explicit ShiftJisTable(const RowDecoder& decoder) {
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
            const char single[] = {static_cast<char>(lead)};
            const std::uint32_t alone = entry(decoder, QByteArrayView(single, 1));
            for (unsigned trail = 0; trail <= 0xFF; ++trail) {
                std::uint32_t code = 0;
                if (trail >= 0x40 && trail <= 0xFC) {
                    const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
                    code = entry(decoder, QByteArrayView(pair, 2));
                }
                codes_[index(lead, trail)] = code != 0 ? code | kBothBytes : alone;
            }
        }
    }

    // Writes the row in UTF-8 at `out`, which has room for three bytes a byte of the row, and
    // returns the end; null when the row holds a byte sequence the table does not know.
    char* write(char* out, std::string_view row) const {
        const auto* next = reinterpret_cast<const unsigned char*>(row.data());
        const auto* const end = next + row.size();
        while (next < end) {
            // ASCII eight bytes at a time, then byte by byte.
            std::uint64_t word = 0;
            while (end - next >= 8 &&
                   (std::memcpy(&word, next, 8), (word & 0x8080808080808080U) == 0)) {
                std::memcpy(out, next, 8);
                out += 8;
                next += 8;
            }
            while (next < end && *next < 0x80) {
                *out++ = static_cast<char>(*next++);
            }
            // Then the characters up to the next ASCII byte.
            while (next < end && *next >= 0x80) {
                const std::uint32_t second = next + 1 < end ? next[1] : 0;
                const std::uint32_t code = codes_[index(next[0], second)];
                // Three bytes whatever the count: the next character writes over those not
                // taken.
                out[0] = static_cast<char>(code & 0xFF);
                out[1] = static_cast<char>((code >> 8) & 0xFF);
                out[2] = static_cast<char>((code >> 16) & 0xFF);
                out += (code >> 24) & 0x3;
                if ((code & kBothBytes) != 0) {
                    next += 2;
                } else if (code != 0) {
                    next += 1;
                } else {
                    return nullptr;
                }
            }
        }
        return out;
    }

private:
    static constexpr std::uint32_t kBothBytes = std::uint32_t{1} << 28;

    static std::size_t index(std::uint32_t first, std::uint32_t second) {
        return static_cast<std::size_t>((first & 0x7F) << 8 | second);
    }
    static std::uint32_t entry(const RowDecoder& decoder, QByteArrayView bytes) {
        const QString text = decoder.text(bytes, core::Encoding::ShiftJis);
        if (text.size() != 1 || text.front() == QChar::ReplacementCharacter ||
            text.front().isSurrogate()) {
            return 0;
        }
        const QByteArray encoded = text.toUtf8();
        std::uint32_t code = static_cast<std::uint32_t>(encoded.size()) << 24;
        for (qsizetype k = 0; k < encoded.size(); ++k) {
            code |= static_cast<std::uint32_t>(static_cast<unsigned char>(encoded[k])) << (8 * k);
        }
        return code;
    }

    std::array<std::uint32_t, std::size_t{0x80} * 0x100> codes_{};
};

// Whether the bytes of a row read as UTF-8 are its text as they are: well-formed UTF-8 or plain
// ASCII.
bool isUtf8Text(std::string_view bytes) {
    return isAscii(bytes) || core::isValidUtf8(bytes);
}

} // namespace

RowDecoder::RowDecoder()
    // windows-31j is code page 932 with the NEC and IBM extensions; never "ibm-943", which turns
    // 0x5C into a yen sign.
    : shiftJis_("windows-31j", QStringDecoder::Flag::Stateless) {}

QString RowDecoder::text(QByteArrayView bytes, core::Encoding encoding) const {
    if (encoding == core::Encoding::Utf8 || !shiftJis_.isValid()) {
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

std::string RowDecoder::utf8(std::string_view bytes, core::Encoding encoding) const {
    std::string out(bytes.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(writeUtf8(out.data(), bytes, encoding) - out.data()));
    return out;
}

std::string_view RowDecoder::utf8View(std::string_view bytes, core::Encoding encoding,
                                      std::string& buffer) const {
    if (encoding == core::Encoding::Utf8 && isUtf8Text(bytes)) {
        return bytes;
    }
    if (buffer.size() < bytes.size() * 3) {
        buffer.resize(bytes.size() * 3);
    }
    const char* end = writeUtf8(buffer.data(), bytes, encoding);
    return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

char* RowDecoder::writeUtf8(char* out, std::string_view bytes, core::Encoding encoding) const {
    if (encoding == core::Encoding::Utf8) {
        if (isUtf8Text(bytes)) {
            return std::copy(bytes.begin(), bytes.end(), out);
        }
    } else if (shiftJis_.isValid()) {
        // ASCII reads the same either way (0x5C stays a backslash in windows-31j).
        static const ShiftJisTable table(*this);
        if (char* end = table.write(out, bytes)) {
            return end;
        }
    }
    const QByteArray encoded =
        text(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), encoding).toUtf8();
    return std::copy(encoded.begin(), encoded.end(), out);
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
