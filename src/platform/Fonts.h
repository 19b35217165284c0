#pragma once

#include <QFont>

namespace permina::platform {

// The font the windows are designed in: "ＭＳ Ｐゴシック", characters 12 pixels high.
QFont formFont();

// Where the form font is missing it is mapped to a metric-compatible Japanese proportional
// gothic, then to any CJK font present.
void installFormFontSubstitutes();

// `font` with the form font behind it for the characters it lacks.
QFont withFormFallbacks(const QFont& font);

} // namespace permina::platform
