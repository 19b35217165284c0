/*
 * Writes a stopwatch reading as tag text by whole-number division, from the minutes down to the
 * fraction, straight into the caller's buffer. The string version runs the same writer on a local
 * buffer.
 */
#include "TimeTag.h"

namespace permina::core {

namespace {

// Writes `value` with at least two digits; returns where the digits end.
char* twoDigitsAtLeast(char* out, std::uint32_t value) {
    if (value < 100) {
        *out++ = static_cast<char>('0' + value / 10);
        *out++ = static_cast<char>('0' + value % 10);
        return out;
    }
    // Digits come out lowest first and are copied back in reverse; ten hold the largest 32-bit
    // number, 4294967295.
    char digits[10];
    std::size_t count = 0;
    while (value != 0) {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    while (count != 0) {
        *out++ = digits[--count];
    }
    return out;
}

} // namespace

std::size_t writeTimeTag(char* out, std::int32_t milliseconds, TagForm form) {
    // For example, 83456 gives 1 minute, 23 seconds and 456 left over: [01:23:45] or [01:23.456].
    const auto count = static_cast<std::uint32_t>(milliseconds);
    const std::uint32_t minutes = count / 60000;
    std::uint32_t rest = count - minutes * 60000;
    const std::uint32_t seconds = rest / 1000;
    rest -= seconds * 1000;

    char* at = out;
    const bool word = isWordForm(form);
    const TagForm digits = squareForm(form);
    *at++ = word ? '<' : '[';
    at = twoDigitsAtLeast(at, minutes);
    *at++ = ':';
    at = twoDigitsAtLeast(at, seconds);
    *at++ = digits == TagForm::Program ? ':' : '.';
    // The helper pads to two digits only, so the hundreds are written apart: 7 ms becomes 0 and
    // then 07.
    if (digits == TagForm::LrcMilliseconds) {
        *at++ = static_cast<char>('0' + rest / 100);
        at = twoDigitsAtLeast(at, rest % 100);
    } else {
        at = twoDigitsAtLeast(at, rest / 10);
    }
    *at++ = word ? '>' : ']';
    return static_cast<std::size_t>(at - out);
}

std::string timeTag(std::int32_t milliseconds, TagForm form) {
    char tag[kLongestTimeTag];
    return {tag, writeTimeTag(tag, milliseconds, form)};
}

} // namespace permina::core
