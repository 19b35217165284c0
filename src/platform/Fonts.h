#pragma once

namespace permina::platform {

// The windows are designed in "ＭＳ Ｐゴシック" at 12 pixels. Where that font is missing it is
// mapped to a metric-compatible Japanese proportional gothic, then to any CJK font present.
void installFormFontSubstitutes();

} // namespace permina::platform
