#pragma once

#include <QtGlobal>

#include <algorithm>

namespace permina::platform {

// Where a reading (ruby) is drawn over its characters, which span [left, right): centred over
// them; a reading wider than they are is drawn narrower, down to half its width, and past their
// ends beyond that. The list and the karaoke preview place readings the same way.
struct ReadingPlace {
    qreal left = 0;
    qreal width = 0;
    qreal scale = 1; // how much narrower than its text the reading is drawn
};

inline ReadingPlace placeReading(qreal left, qreal right, qreal textWidth) {
    constexpr qreal kNarrowest = 0.5;
    qreal scale = 1;
    if (textWidth > right - left && textWidth > 0) {
        scale = std::max(kNarrowest, (right - left) / textWidth);
    }
    const qreal width = textWidth * scale;
    return {(left + right - width) / 2, width, scale};
}

} // namespace permina::platform
