#include "Sheet.h"

#include <cstring>
#include <stdexcept>

namespace permina::core {

namespace {

const char* findByte(const char* from, const char* to, char byte) {
    const void* found = std::memchr(from, byte, static_cast<std::size_t>(to - from));
    return found != nullptr ? static_cast<const char*>(found) : to;
}

} // namespace

Sheet::Sheet() : storage_(std::make_unique<Storage>()) {}
Sheet::~Sheet() = default;
Sheet::Sheet(Sheet&&) noexcept = default;
Sheet& Sheet::operator=(Sheet&&) noexcept = default;

Sheet Sheet::fromBytes(std::string bytes) {
    Sheet sheet;
    Storage& storage = *sheet.storage_;
    storage.loaded = std::move(bytes);

    const char* const begin = storage.loaded.data();
    const char* const end = findByte(begin, begin + storage.loaded.size(), '\0');
    sheet.cutAtZeroByte_ = end != begin + storage.loaded.size();

    // memchr for the line feeds first, then for carriage returns inside each line: the common
    // CR LF and LF files cost two fast scans, and lone CRs are still found.
    const char* pos = begin;
    while (pos < end) {
        const char* const lineFeed = findByte(pos, end, '\n');
        for (;;) {
            const char* const carriageReturn = findByte(pos, lineFeed, '\r');
            sheet.rows_.emplace_back(pos, static_cast<std::size_t>(carriageReturn - pos));
            if (carriageReturn == lineFeed || carriageReturn + 1 == lineFeed) {
                pos = lineFeed == end ? end : lineFeed + 1;
                break;
            }
            pos = carriageReturn + 1; // a lone CR ends this row; the line goes on
        }
    }
    return sheet;
}

std::size_t Sheet::byteSize() const {
    std::size_t size = 0;
    for (const std::string_view row : rows_) {
        size += row.size() + 2;
    }
    return size;
}

std::string Sheet::toBytes() const {
    std::string bytes;
    bytes.resize(byteSize());
    char* out = bytes.data();
    for (const std::string_view row : rows_) {
        if (!row.empty()) {
            std::memcpy(out, row.data(), row.size());
        }
        out += row.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return bytes;
}

void Sheet::forEachPiece(const std::function<void(std::string_view)>& put) const {
    constexpr std::string_view kLineEnd = "\r\n";
    const std::string_view loaded = storage_->loaded;
    // Rows changed or added live elsewhere; std::less_equal orders any two pointers.
    const std::less_equal<const char*> notAfter;
    // The run of loaded bytes not yet handed out, as offsets into them.
    std::size_t runBegin = 0;
    std::size_t runEnd = 0;
    for (const std::string_view row : rows_) {
        const bool inLoaded = notAfter(loaded.data(), row.data()) &&
                              notAfter(row.data() + row.size(), loaded.data() + loaded.size());
        const auto offset = inLoaded ? static_cast<std::size_t>(row.data() - loaded.data()) : 0;
        const bool asItLies = inLoaded && loaded.substr(offset + row.size(), 2) == kLineEnd;
        if (asItLies && offset == runEnd && runEnd != runBegin) {
            runEnd = offset + row.size() + 2;
            continue;
        }
        if (runEnd != runBegin) {
            put(loaded.substr(runBegin, runEnd - runBegin));
        }
        if (asItLies) {
            runBegin = offset;
            runEnd = offset + row.size() + 2;
        } else {
            runBegin = runEnd = 0;
            put(row);
            put(kLineEnd);
        }
    }
    if (runEnd != runBegin) {
        put(loaded.substr(runBegin, runEnd - runBegin));
    }
}

std::string_view Sheet::keep(std::string_view text) {
    // A deque never moves its elements, so a view of a kept string stays valid.
    return storage_->added.emplace_back(text);
}

void Sheet::replace(std::size_t index, std::string_view text) {
    if (index >= rows_.size()) {
        throw std::out_of_range("Sheet::replace: no such row");
    }
    rows_[index] = keep(text);
}

void Sheet::append(std::string_view text) {
    rows_.push_back(keep(text));
}

void Sheet::removeLast() {
    if (!rows_.empty()) {
        rows_.pop_back();
    }
}

void Sheet::clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    storage_ = std::make_unique<Storage>();
    cutAtZeroByte_ = false;
}

} // namespace permina::core
