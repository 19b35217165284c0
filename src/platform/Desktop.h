#pragma once

#include <QUrl>

#include <functional>

namespace permina::platform {

// Asks the desktop to open a file or an address with the program registered for it. Returns at
// once, without waiting for that program: true when the desktop took the request, false when it
// has nothing to open the target with. Where the desktop's opener is a program of its own
// (xdg-open), `failedLater` is called on this thread if that program ends in failure after all:
// a browser that refuses to start, a type with nothing to open it.
bool openWithDesktop(const QUrl& target, const std::function<void()>& failedLater = {});

// Seam: tests record what would be opened and say whether it worked; an empty function restores
// the real desktop.
using DesktopOpener = std::function<bool(const QUrl& target)>;
void setDesktopOpener(DesktopOpener opener);

} // namespace permina::platform
