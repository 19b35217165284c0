#include "Sheet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace permina::core {

Sheet::Sheet() = default;
Sheet::~Sheet() = default;
Sheet::Sheet(Sheet&&) noexcept = default;
Sheet& Sheet::operator=(Sheet&&) noexcept = default;

Sheet Sheet::fromBytes(Bytes bytes) {
    Sheet sheet;
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    // Lyrics run to some 40 bytes a row: room for rows of 64 bytes at first, more as needed.
    sheet.starts_ = RowStarts(size / 64);
    RowStarts& starts = sheet.starts_;

    // One pass over the bytes; the next row starts right after each break. Everything from the
    // first zero byte on is left out.
    starts.push(0);
    bool cutAtZero = false;
    const std::size_t stop = cutIntoRows(data, size, starts, cutAtZero);
    // Each line break ended a row; a last row without one ends at the stop.
    sheet.loadedRows_ = starts.size() - 1;
    if (starts[sheet.loadedRows_] < stop) {
        starts.push(stop);
        ++sheet.loadedRows_;
    }
    sheet.cutAtZeroByte_ = cutAtZero;
    sheet.loaded_ = std::move(bytes);
    return sheet;
}

std::string_view Sheet::loadedRow(std::size_t index) const {
    return loadedText(starts_[index], starts_[index + 1]);
}

std::string_view Sheet::loadedText(std::size_t begin, std::size_t next) const {
    return {loaded_.data() + begin, textEnd(loaded_.data(), begin, next) - begin};
}

std::size_t Sheet::nextReplaced(std::size_t index, std::size_t end) const {
    if (replacedBits_.empty()) {
        return end;
    }
    // A word of 64 rows at a time.
    while (index < end) {
        const std::uint64_t left = replacedBits_[index / 64] >> (index % 64);
        if (left != 0) {
            return std::min(end, index + static_cast<std::size_t>(std::countr_zero(left)));
        }
        index = (index / 64 + 1) * 64;
    }
    return end;
}

std::string_view Sheet::row(std::size_t index) const {
    if (index < loadedRows_) {
        if (isReplaced(index)) {
            return replaced_.at(index);
        }
        return loadedRow(index);
    }
    return added_.at(index - loadedRows_);
}

template <typename Visit> void Sheet::forEachLoadedRow(Visit&& visit) const {
    std::size_t index = 0;
    std::size_t begin = 0;
    bool first = true;
    // loadedRows_ + 1 entries: each row's start, and where the one after the last would start.
    starts_.forEachPart(loadedRows_ != 0 ? loadedRows_ + 1 : 0,
                        [&](const std::uint32_t* offsets, std::size_t count, std::size_t base) {
                            std::size_t at = 0;
                            if (first) {
                                begin = base + offsets[0];
                                at = 1;
                                first = false;
                            }
                            for (; at < count; ++at) {
                                const std::size_t next = base + offsets[at];
                                visit(index++, begin, next);
                                begin = next;
                            }
                        });
}

std::size_t Sheet::byteSize() const {
    // Each row with its CR LF.
    std::size_t size = 2 * count();
    forEachLoadedRow([&](std::size_t index, std::size_t begin, std::size_t next) {
        size += isReplaced(index) ? replaced_.at(index).size() : loadedText(begin, next).size();
    });
    for (const std::string& text : added_) {
        size += text.size();
    }
    return size;
}

std::string Sheet::toBytes() const {
    std::string bytes;
    bytes.resize(byteSize());
    char* out = bytes.data();
    for (std::size_t i = 0, n = count(); i < n; ++i) {
        const std::string_view text = row(i);
        if (!text.empty()) {
            std::memcpy(out, text.data(), text.size());
        }
        out += text.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return bytes;
}

void Sheet::forEachPiece(const std::function<void(std::string_view)>& put) const {
    constexpr std::string_view kLineEnd = "\r\n";
    const char* const loaded = loaded_.data();
    // The loaded rows lie one after another, so the run of them not yet handed out only grows at
    // its end: the bytes from runBegin to runEnd, every row in it ended by CR LF where it lies.
    std::size_t runBegin = loadedRows_ != 0 ? starts_[0] : 0;
    std::size_t runEnd = runBegin;
    forEachLoadedRow([&](std::size_t index, std::size_t begin, std::size_t next) {
        if (next - begin >= 2 && loaded[next - 2] == '\r' && loaded[next - 1] == '\n' &&
            !isReplaced(index)) {
            runEnd = next;
            return;
        }
        if (runEnd != runBegin) {
            put({loaded + runBegin, runEnd - runBegin});
        }
        put(isReplaced(index) ? std::string_view(replaced_.at(index)) : loadedText(begin, next));
        put(kLineEnd);
        runBegin = runEnd = next;
    });
    if (runEnd != runBegin) {
        put({loaded + runBegin, runEnd - runBegin});
    }
    for (const std::string& text : added_) {
        put(text);
        put(kLineEnd);
    }
}

void Sheet::replace(std::size_t index, std::string_view text) {
    if (index >= count()) {
        throw std::out_of_range("Sheet::replace: no such row");
    }
    std::string copy(text); // `text` may be this very row
    if (index >= loadedRows_) {
        added_[index - loadedRows_] = std::move(copy);
        return;
    }
    if (replacedBits_.empty()) {
        replacedBits_.assign((loadedRows_ + 63) / 64, 0);
    }
    replaced_[index] = std::move(copy);
    replacedBits_[index / 64] |= std::uint64_t{1} << (index % 64);
}

void Sheet::splice(std::size_t index, std::size_t at, std::size_t length, std::string_view text) {
    if (index >= count()) {
        throw std::out_of_range("Sheet::splice: no such row");
    }
    const auto check = [&](std::size_t size) {
        if (at > size || length > size - at) {
            throw std::out_of_range("Sheet::splice: no such bytes");
        }
    };
    if (index >= loadedRows_) {
        std::string& row = added_[index - loadedRows_];
        check(row.size());
        row.replace(at, length, text);
        return;
    }
    if (isReplaced(index)) {
        std::string& row = replaced_.at(index);
        check(row.size());
        row.replace(at, length, text);
        return;
    }
    const std::string_view row = loadedRow(index);
    check(row.size());
    if (text.size() == length) {
        // The loaded bytes are the program's own: written in place, they go out with the rest.
        std::memcpy(loaded_.data() + (row.data() - loaded_.data()) + at, text.data(), length);
        return;
    }
    std::string changed(row);
    changed.replace(at, length, text);
    replace(index, changed);
}

void Sheet::append(std::string_view text) {
    added_.emplace_back(text);
}

void Sheet::removeLast() {
    if (!added_.empty()) {
        added_.pop_back();
        return;
    }
    if (loadedRows_ == 0) {
        return;
    }
    // The removed row's start now marks where the last row's line break ends.
    --loadedRows_;
    if (isReplaced(loadedRows_)) {
        replaced_.erase(loadedRows_);
        replacedBits_[loadedRows_ / 64] &= ~(std::uint64_t{1} << (loadedRows_ % 64));
    }
}

void Sheet::clear() {
    *this = Sheet();
}

} // namespace permina::core
