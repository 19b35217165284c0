#pragma once

#include <QString>

namespace permina::platform {

// Whether the program's settings file may be read: it is missing (defaults apply) or it is a
// regular file of a sane size. Anything else there (a pipe would hang the start, a device or a
// huge file would swamp it) is left alone and the defaults apply for this run.
bool settingsFileUsable();

// The settings file's path, as Qt's settings keep it for this application.
QString settingsFilePath();

} // namespace permina::platform
