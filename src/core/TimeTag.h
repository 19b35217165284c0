#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace permina::core {

// The text of a stopwatch reading: "[" minutes ":" seconds ":" hundredths "]", each field at
// least two digits wide, the minutes unbounded, the last millisecond digit dropped (not rounded).
//
// A negative count can only come from a reading of 2^31 ms (about 24.8 days) or more, which
// overflows the signed subtraction of tick counts. Such a count is taken as the unsigned 32-bit
// number it stands for, so the tag keeps counting up to the tick counter's own wrap (49.7 days)
// instead of showing a minus sign or garbage.
//
// LRC files write their tags with a point before the fraction: "[mm:ss.xx]", or with
// milliseconds, "[mm:ss.xxx]". Those forms are read as tags too, and an edit writes a tag back in
// the form it had.
//
// Enhanced LRC writes its word tags between angle brackets, "<mm:ss.xx>": inside a row's text
// those are tags too, in any of the three layouts of digits, and a move keeps the angle brackets.
// A row's leading tag is always one in square brackets.
enum class TagForm {
    Program,          // [mm:ss:xx]
    LrcHundredths,    // [mm:ss.xx]
    LrcMilliseconds,  // [mm:ss.xxx]
    WordProgram,      // <mm:ss:xx>
    WordHundredths,   // <mm:ss.xx>
    WordMilliseconds, // <mm:ss.xxx>
};
std::string timeTag(std::int32_t milliseconds, TagForm form = TagForm::Program);

// Whether the form shows milliseconds (else hundredths, the last digit dropped).
constexpr bool inMilliseconds(TagForm form) {
    return form == TagForm::LrcMilliseconds || form == TagForm::WordMilliseconds;
}
// Whether the form is a word tag's, in angle brackets.
constexpr bool isWordForm(TagForm form) {
    return form == TagForm::WordProgram || form == TagForm::WordHundredths ||
           form == TagForm::WordMilliseconds;
}
// The form with the same digits in square brackets, and in angle brackets.
constexpr TagForm squareForm(TagForm form) {
    return form == TagForm::WordProgram        ? TagForm::Program
           : form == TagForm::WordHundredths   ? TagForm::LrcHundredths
           : form == TagForm::WordMilliseconds ? TagForm::LrcMilliseconds
                                               : form;
}
constexpr TagForm wordForm(TagForm form) {
    return form == TagForm::Program           ? TagForm::WordProgram
           : form == TagForm::LrcHundredths   ? TagForm::WordHundredths
           : form == TagForm::LrcMilliseconds ? TagForm::WordMilliseconds
                                              : form;
}

// The most bytes a tag takes: minutes of a 32-bit count run to five digits.
constexpr std::size_t kLongestTimeTag = 16;
// The same text written at `out` (room for kLongestTimeTag bytes); returns its length. A shift
// writes a tag a row, so it writes them where they go, with no string made.
std::size_t writeTimeTag(char* out, std::int32_t milliseconds, TagForm form = TagForm::Program);

} // namespace permina::core
