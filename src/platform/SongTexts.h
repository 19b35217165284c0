#pragma once

#include "audio/AudioError.h"

#include <QString>

// Every text about the bound song, in one place.
namespace permina::platform::texts {

// Why the song at `path` cannot be bound or played.
QString songError(audio::AudioError error, const QString& path);
// Said while a song takes long to open.
QString openingSong(const QString& path);
// The song engine's module could not be loaded; `why` is what the system said.
QString engineMissing(const QString& why);
// The sound server stopped while the song played.
QString soundLost();

} // namespace permina::platform::texts
