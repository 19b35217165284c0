#include "TimeTag.h"

#include <array>
#include <charconv>

namespace permina::core {

namespace {

void appendTwoDigitsAtLeast(std::string& out, std::uint32_t value) {
    if (value < 10) {
        out.push_back('0');
    }
    std::array<char, 16> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)ec; // 16 characters hold every 32-bit number
    out.append(digits.data(), end);
}

} // namespace

std::string timeTag(std::int32_t milliseconds, TagForm form) {
    const auto count = static_cast<std::uint32_t>(milliseconds);
    const std::uint32_t minutes = count / 60000;
    std::uint32_t rest = count - minutes * 60000;
    const std::uint32_t seconds = rest / 1000;
    rest -= seconds * 1000;

    std::string tag;
    tag.reserve(16);
    tag.push_back('[');
    appendTwoDigitsAtLeast(tag, minutes);
    tag.push_back(':');
    appendTwoDigitsAtLeast(tag, seconds);
    tag.push_back(form == TagForm::Program ? ':' : '.');
    if (form == TagForm::LrcMilliseconds) {
        tag.push_back(static_cast<char>('0' + rest / 100));
        appendTwoDigitsAtLeast(tag, rest % 100);
    } else {
        appendTwoDigitsAtLeast(tag, rest / 10);
    }
    tag.push_back(']');
    return tag;
}

} // namespace permina::core
