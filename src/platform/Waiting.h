#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace permina::platform {

// Work that may take long (opening a song or reading lyrics on a slow or huge file) runs on a
// worker thread while the window goes on drawing itself and its timers run. Input is held back at
// first; once the work has taken longer than a moment, a window-modal box says `what` with a
// キャンセル button, which sets the flag the work watches. Returns once the work has finished:
// true, or false when the user cancelled (the work's result should then be dropped).
using CancellableWork = std::function<void(const std::atomic<bool>& cancelled)>;
bool runWhileWaiting(const QString& what, const CancellableWork& work);

// How long the work runs before the box shows (tests shorten it).
void setWaitingBoxDelay(int milliseconds);

} // namespace permina::platform
