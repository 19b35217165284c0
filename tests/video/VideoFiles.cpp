/*
 * Runs the ffmpeg and ffprobe commands, turns their output into values a test can measure, and
 * writes the ASS scripts that tests render. Decoded frames come as one unbroken run of bytes,
 * which is cut by frame size and then indexed by pixel. Both commands must be on the PATH. A
 * failed run is recorded with EXPECT, which does not stop the test, so the caller still gets a
 * result built from whatever was read.
 */
#include "VideoFiles.h"

#include <QMap>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace permina::testing {

// Rows follow each other without padding, three bytes to a pixel: at width 1280, x = 2 and y = 1
// start at byte (1280 + 2) * 3 = 3846. Nothing is checked here, so the caller keeps `frame`, `x`
// and `y` in range.
DecodedVideo::Rgb DecodedVideo::at(std::size_t frame, int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(x)) *
                           3;
    const auto& bytes = frames[frame];
    return {bytes[at], bytes[at + 1], bytes[at + 2]};
}

// The raw stream carries no sizes, so without a crop `width` and `height` must be the video's own;
// they do not scale it, and wrong ones would cut the frames in the wrong places.
DecodedVideo decodeFrames(const QString& path, int width, int height, int count, QRect crop) {
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-i"), path};
    if (count > 0) {
        arguments << QStringLiteral("-frames:v") << QString::number(count);
    }
    // A default `QRect` is not valid and means the whole frame. The filter takes the size before
    // the corner: `QRect(0, 440, 1280, 280)` becomes `crop=1280:280:0:440`. The frame size has to
    // follow the crop, as the split below depends on it.
    if (crop.isValid()) {
        arguments << QStringLiteral("-vf")
                  << QStringLiteral("crop=%1:%2:%3:%4")
                         .arg(crop.width())
                         .arg(crop.height())
                         .arg(crop.x())
                         .arg(crop.y());
        width = crop.width();
        height = crop.height();
    }
    arguments << QStringLiteral("-f") << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt")
              << QStringLiteral("rgb24") << QStringLiteral("-");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // The whole output is held in memory by the time this returns, at 2,764,800 bytes for each
    // full 1280x720 frame; `count` and `crop` keep that down.
    EXPECT_TRUE(ffmpeg.waitForFinished(120000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    DecodedVideo video;
    video.width = width;
    video.height = height;
    const qsizetype size = static_cast<qsizetype>(width) * height * 3;
    // Only whole frames are taken: leftover bytes at the end are dropped, and empty output gives
    // no frames.
    for (qsizetype at = 0; at + size <= bytes.size(); at += size) {
        video.frames.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
    }
    return video;
}

Probe probe(const QString& path) {
    QProcess ffprobe;
    // `-count_frames` decodes the streams to fill `nb_read_frames`, so the count is of real
    // frames, not the header's claim. The compact form prints a stream per line, as in
    // `codec_name=h264|codec_type=video|width=1280`.
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,codec_name,width,height,r_frame_rate,"
                                  "nb_read_frames,duration"),
                   QStringLiteral("-of"), QStringLiteral("compact=p=0:nk=0"), path});
    EXPECT_TRUE(ffprobe.waitForFinished(60000));
    EXPECT_EQ(ffprobe.exitCode(), 0) << ffprobe.readAllStandardError().toStdString();
    Probe probe;
    for (const QString& line : QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n')) {
        QMap<QString, QString> fields;
        for (const QString& field : line.split(u'|')) {
            const qsizetype equals = field.indexOf(u'=');
            // Split at the first equals sign; pieces without a key, such as the blank last line,
            // are skipped.
            if (equals > 0) {
                fields.insert(field.left(equals), field.mid(equals + 1));
            }
        }
        // Streams are told apart by type, not order. A later stream of the same type overwrites an
        // earlier one, and a number that does not parse becomes 0.
        if (fields.value(QStringLiteral("codec_type")) == u"video") {
            probe.videoCodec = fields.value(QStringLiteral("codec_name"));
            probe.width = fields.value(QStringLiteral("width")).toInt();
            probe.height = fields.value(QStringLiteral("height")).toInt();
            probe.frameRate = fields.value(QStringLiteral("r_frame_rate"));
            probe.videoFrames = fields.value(QStringLiteral("nb_read_frames")).toInt();
        } else if (fields.value(QStringLiteral("codec_type")) == u"audio") {
            probe.audioCodec = fields.value(QStringLiteral("codec_name"));
            probe.audioSeconds = fields.value(QStringLiteral("duration")).toDouble();
        }
    }
    return probe;
}

// ASS colours are written alpha, blue, green, red, so `&H00FF0000` is opaque blue. `\kf` goes from
// the secondary colour to the primary.
std::string assScript(const std::string& font, const std::vector<std::string>& events, int width,
                      int height) {
    std::string script = "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) +
                         "\nPlayResY: " + std::to_string(height) +
                         "\nWrapStyle: 2\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
                         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                         "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, "
                         "ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
                         "MarginL, MarginR, MarginV, Encoding\n"
                         "Style: Lyric," +
                         font +
                         ",96,&H00FF0000,&H00FFFFFF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,"
                         "0,0,7,0,0,0,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, "
                         "MarginL, MarginR, MarginV, Effect, Text\n";
    // The layer is added here, so an event begins at its start time and must name the style
    // `Lyric`.
    for (const std::string& event : events) {
        script += "Dialogue: 0," + event + "\n";
    }
    return script;
}

} // namespace permina::testing
