#pragma once

namespace permina::audio {

// Why a song could not be opened or played; the facade turns each into a text for the user.
enum class AudioError {
    None,
    Unreadable,    // missing, a folder, or no permission
    NotAudio,      // no container or codec we know
    Corrupt,       // a known format whose data does not decode (cut short, damaged)
    NoAudioStream, // a media file without sound, such as a picture or a silent video
    NoServer,      // no sound server to play through
    Cancelled,     // the user stopped the opening
};

} // namespace permina::audio
