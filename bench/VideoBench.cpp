// The karaoke video of a whole song: the render beside the plain encode of as many frames, its
// peak memory, and the window's timer while it renders. script/bench runs each mode in a fresh
// process on two cores (taskset) and puts the figures side by side.
//
//   permina_video_bench song DIR SECONDS     a song and a sheet tagged a character at a time
//   permina_video_bench render DIR lyrics|plain   the video of the sheet, or of no lyrics
//   permina_video_bench responsive DIR       the render from the dialog, a 10 ms timer beside it
#include "Startup.h"
#include "VideoDialog.h"
#include "VideoScript.h"
#include "audio/SongFiles.h"
#include "core/SheetLoad.h"
#include "platform/Files.h"
#include "platform/VideoExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
const QSize kSize(1920, 1080);

// Rows of twelve characters every four seconds, each character tagged, an end tag after each;
// every other row has a reading over its first two characters, wiped by its morae.
std::string sheetFor(int seconds) {
    static const char* const kCharacters[] = {"夜", "空", "を", "見", "上", "げ",
                                              "た", "あ", "の", "日", "の", "歌"};
    std::string sheet;
    int row = 0;
    for (int startMs = 1000; startMs + 4000 <= seconds * 1000; startMs += 4000, ++row) {
        const auto tag = [&sheet](int ms) {
            char text[16];
            std::snprintf(text, sizeof text, "[%02d:%02d:%02d]", ms / 60000, ms / 1000 % 60,
                          ms % 1000 / 10);
            sheet += text;
        };
        for (int c = 0; c < 12; ++c) {
            tag(startMs + c * 250);
            sheet += kCharacters[(c + row) % 12];
        }
        tag(startMs + 3000);
        sheet += "\r\n";
        if (row % 2 == 0) {
            sheet += "@Ruby" + std::to_string(row / 2 + 1) + "=" + kCharacters[row % 12] +
                     kCharacters[(row + 1) % 12] + ",よ[00:00:25]ぞ[00:00:40]ら\r\n";
        }
    }
    return sheet;
}

permina::platform::VideoRequest requestFor(const QString& folder, bool lyrics) {
    permina::platform::VideoRequest request;
    request.song = folder + QStringLiteral("/song.wav");
    request.size = kSize;
    request.fps = 30;
    request.background = permina::platform::backgroundImage({}, request.song, kSize);
    if (lyrics) {
        const permina::core::LoadedSheet loaded = permina::core::loadSheet(
            permina::platform::readWholeFile(folder + QStringLiteral("/lyrics.txt")));
        permina::core::SongInfo info;
        info.title = "夜空";
        info.lengthMs = permina::platform::readSongInfo(request.song).lengthMs;
        request.script = permina::app::videoScript(loaded.sheet, loaded.encoding, info, {}, kSize,
                                                   QStringLiteral("bench"))
                             .script;
    } else {
        // The same frame and styles, no events: only the background is encoded.
        request.script = "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n";
    }
    return request;
}

long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int render(const QString& folder, bool lyrics) {
    const permina::platform::VideoRequest request = requestFor(folder, lyrics);
    const QString target =
        folder + (lyrics ? QStringLiteral("/lyrics.mp4") : QStringLiteral("/plain.mp4"));
    QFile::remove(target);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t frames = 0;
    permina::platform::renderVideo(
        target, request, [&frames](std::int64_t done, std::int64_t) { frames = done; }, nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %ld %lld\n", seconds, peakKb(), static_cast<long long>(frames));
    return 0;
}

int responsive(const QString& folder) {
    permina::app::VideoDialog::Source source;
    source.song = folder + QStringLiteral("/song.wav");
    source.songMs = permina::platform::readSongInfo(source.song).lengthMs;
    source.styles = {QStringLiteral("標準")};
    const permina::core::LoadedSheet loaded = permina::core::loadSheet(
        permina::platform::readWholeFile(folder + QStringLiteral("/lyrics.txt")));
    permina::core::SongInfo info;
    info.lengthMs = source.songMs;
    source.script = [&](const QString& style, QSize size) {
        return permina::app::videoScript(loaded.sheet, loaded.encoding, info, style, size, {})
            .script;
    };
    source.target = [&folder] { return folder + QStringLiteral("/dialog.mp4"); };
    QFile::remove(folder + QStringLiteral("/dialog.mp4"));
    permina::app::VideoChoices choices;
    choices.size = kSize;
    permina::app::VideoDialog dialog(nullptr, source, choices);
    dialog.show();

    // The clock's refresh: a 10 ms timer on the window's thread, its intervals while rendering.
    std::vector<double> intervals;
    QElapsedTimer since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (since.isValid()) {
            intervals.push_back(static_cast<double>(since.nsecsElapsed()) / 1e6);
        }
        since.restart();
    });
    QObject::connect(&dialog, &permina::app::VideoDialog::renderEnded,
                     [] { QCoreApplication::quit(); });
    QTimer::singleShot(0, [&] {
        tick.start();
        dialog.startRender();
    });
    QApplication::exec();
    std::sort(intervals.begin(), intervals.end());
    const auto at = [&](double share) {
        return intervals.empty()
                   ? 0.0
                   : intervals[std::min(
                         intervals.size() - 1,
                         static_cast<std::size_t>(share * static_cast<double>(intervals.size())))];
    };
    std::printf("%.2f %.2f %.2f %zu\n", at(0.5), at(0.99), intervals.empty() ? 0 : intervals.back(),
                intervals.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s song|render|responsive DIR [...]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    QApplication application(argc, argv);
    permina::app::InitialiseApplication();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (mode == "song" && argc == 4) {
        const int seconds = std::atoi(argv[3]);
        permina::testing::writeNotesWav(
            (folder + QStringLiteral("/song.wav")).toStdString(), std::int64_t{seconds} * kRate,
            {{kRate, std::int64_t{seconds - 2} * kRate, 330, 0.3}}, kRate);
        QFile sheet(folder + QStringLiteral("/lyrics.txt"));
        if (!sheet.open(QIODevice::WriteOnly)) {
            return 1;
        }
        sheet.write(QByteArray::fromStdString(sheetFor(seconds)));
        return 0;
    }
    if (mode == "render" && argc == 4) {
        return render(folder, std::string(argv[3]) == "lyrics");
    }
    if (mode == "responsive") {
        return responsive(folder);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
