#pragma once

#include <QUrl>

#include <functional>

namespace permina::platform {

// Asks the desktop to open a file or an address with the program registered for it. Returns at
// once, without waiting for that program; whether it worked is not reported.
void openWithDesktop(const QUrl& target);

// Seam: tests record what would be opened; an empty function restores the real desktop.
using DesktopOpener = std::function<void(const QUrl& target)>;
void setDesktopOpener(DesktopOpener opener);

} // namespace permina::platform
