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
// a row can be turned into UTF-8 without a round through the decoder: the bytes in the low three
// bytes of an entry, their count in the high one (0: not a character of its own). Characters
// decode the same alone as within a row, so a row of such characters comes out as the decoder
// would make it; a row holding anything else goes through the decoder.
class ShiftJisTable {
public:
    explicit ShiftJisTable(const RowDecoder& decoder) {
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            const char single[] = {static_cast<char>(lead)};
            single_[static_cast<std::size_t>(lead)] = entry(decoder, QByteArrayView(single, 1));
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
                pairs_[index(lead, trail)] = entry(decoder, QByteArrayView(pair, 2));
            }
        }
    }

    // Writes the row in UTF-8 at `out` and returns the end; null when the row holds a byte
    // sequence the table does not know.
    char* write(char* out, std::string_view row) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(row.data());
        const std::size_t size = row.size();
        std::size_t i = 0;
        while (i < size) {
            // ASCII eight bytes at a time, then byte by byte.
            std::uint64_t word = 0;
            while (i + 8 <= size &&
                   (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080U) == 0)) {
                std::memcpy(out, bytes + i, 8);
                out += 8;
                i += 8;
            }
            while (i < size && bytes[i] < 0x80) {
                *out++ = static_cast<char>(bytes[i++]);
            }
            if (i == size) {
                break;
            }
            std::uint32_t code = 0;
            if (i + 1 < size && bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0xFC &&
                (code = pairs_[index(bytes[i], bytes[i + 1])]) != 0) {
                i += 2;
            } else if ((code = single_[bytes[i]]) != 0) {
                i += 1;
            } else {
                return nullptr;
            }
            out[0] = static_cast<char>(code & 0xFF);
            out[1] = static_cast<char>((code >> 8) & 0xFF);
            out[2] = static_cast<char>((code >> 16) & 0xFF);
            out += code >> 24;
        }
        return out;
    }

private:
    static std::size_t index(int lead, int trail) {
        return static_cast<std::size_t>(lead - 0x80) * 0xC0 +
               static_cast<std::size_t>(trail - 0x40);
    }
    static std::uint32_t entry(const RowDecoder& decoder, QByteArrayView bytes) {
        const QString text = decoder.text(bytes, false);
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

    std::array<std::uint32_t, 0x100> single_{};
    std::array<std::uint32_t, std::size_t{0x80} * 0xC0> pairs_{};
};

// Whether the bytes of a row read as UTF-8 are its text as they are: well-formed UTF-8 or plain
// ASCII.
bool isUtf8Text(std::string_view bytes) {
    return core::looksLikeUtf8(bytes, bytes.size()) || isAscii(bytes);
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
    std::string out(bytes.size() * 3, '\0');
    out.resize(static_cast<std::size_t>(writeUtf8(out.data(), bytes, utf8) - out.data()));
    return out;
}

std::string_view RowDecoder::utf8View(std::string_view bytes, bool utf8,
                                      std::string& buffer) const {
    if (utf8 && isUtf8Text(bytes)) {
        return bytes;
    }
    if (buffer.size() < bytes.size() * 3) {
        buffer.resize(bytes.size() * 3);
    }
    const char* end = writeUtf8(buffer.data(), bytes, utf8);
    return {buffer.data(), static_cast<std::size_t>(end - buffer.data())};
}

char* RowDecoder::writeUtf8(char* out, std::string_view bytes, bool utf8) const {
    if (utf8) {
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
        text(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), utf8).toUtf8();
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
