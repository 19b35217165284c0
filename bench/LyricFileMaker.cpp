/*
 * Builds a repeatable Shift-JIS lyric sheet in memory by drawing words from a fixed table, and
 * writes such bytes to disk unchanged.
 */
#include "LyricFileMaker.h"

#include <QFile>

#include <array>
#include <cstdint>
#include <string_view>

namespace permina::bench {

namespace {

// Words of Shift-JIS text, with second bytes 0x5C and 0x7C among them (ソ, 表, ポ).
constexpr std::array<std::string_view, 12> kWords = {
    "\x89\xcc\x8e\x8c",         // 歌詞
    "\x83\x5c\x83\x93\x83\x4f", // ソング
    "\x95\x5c\x8e\xa6",         // 表示
    "\x83\x7c\x83\x62\x83\x76", // ポップ
    "\x82\xa0\x82\xa2\x82\xa4", // あいう
    "\x8c\xbe\x97\x74",         // 言葉
    "\x96\xe9\x82\xcc\x8b\xf3", // 夜の空
    "love",
    "song",
    " ",
    "\x81\x40", // ideographic space
    "\x87\x40", // ①
};

class Random {
public:
    std::uint32_t next() {
        // Unsigned overflow wraps modulo 2^64, which is the generator's modulus.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat with short periods, so the top 31 are returned.
        return static_cast<std::uint32_t>(state_ >> 33);
    }

private:
    // The fixed start makes every run draw the same sequence.
    std::uint64_t state_ = 20260101;
};

} // namespace

std::string makeLyricBytes(std::size_t rows, bool tagsFilled) {
    Random random;
    std::string bytes;
    bytes.reserve(rows * 42);
    for (std::size_t i = 0; i < rows; ++i) {
        // Rows 3, 7, 11 and so on get no tag.
        if (i % 4 != 3) {
            bytes += tagsFilled ? "[01:23:45]" : "[]";
        }
        const std::size_t length = 22 + random.next() % 28;
        // Taken after the tag, so both settings of `tagsFilled` draw the same words.
        const std::size_t start = bytes.size();
        // Whole words only, so a target of 22 can end at up to 27 bytes.
        while (bytes.size() - start < length) {
            bytes += kWords[random.next() % kWords.size()];
        }
        bytes += "\r\n";
    }
    return bytes;
}

bool writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    // QFile buffers writes, so a failure may show only at the flush.
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size()) &&
           file.flush();
}

} // namespace permina::bench
