#pragma once

#include "audio/Engine.h"

#include <QString>
#include <QStringList>

namespace permina::platform {

// The song engine, loaded from its module the first time it is asked for: from the folder of
// private libraries beside the program (the build tree), or in the prefix above it (installed).
// Null when the module cannot be loaded;
// `why` then says what the system said.
audio::Engine* songEngine(QString* why = nullptr);

// The file name the engine's module has, and the folders it is looked for in, in order.
QString songEngineFileName();
QStringList songEngineFolders();
// Loads the module from the first of `folders` that holds one that loads (each time it is
// called); null, with `why`, when none does.
audio::Engine* loadSongEngine(const QStringList& folders, QString* why);

} // namespace permina::platform
