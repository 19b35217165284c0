#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace permina::testing {

// A video's frames as ffmpeg decodes them: 8-bit RGB, row by row.
struct DecodedVideo {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::uint8_t>> frames;

    struct Rgb {
        int r = 0;
        int g = 0;
        int b = 0;
    };
    Rgb at(std::size_t frame, int x, int y) const;
};

// Decodes the frames of the video at `path` with the ffmpeg command, the first `count` of them
// when given, each cut to `crop` when it is given (its pixels then count from the crop's top
// left); fails the test when it cannot.
DecodedVideo decodeFrames(const QString& path, int width, int height, int count = 0,
                          QRect crop = {});

// What ffprobe says of a media file's streams.
struct Probe {
    QString videoCodec;
    QString audioCodec;
    int width = 0;
    int height = 0;
    QString frameRate; // "30/1"
    int videoFrames = 0;
    double audioSeconds = 0;
};
Probe probe(const QString& path);

// An ASS script of one style at 1280x720: white before the wipe, blue after, no edge or shadow,
// and the events' lines as given.
std::string assScript(const std::string& font, const std::vector<std::string>& events,
                      int width = 1280, int height = 720);

} // namespace permina::testing
