// The song panel's cost while a song plays, as a user meets it: the program's window on a real X
// server, a sheet tagged along the song (a marker in the waveform every few hundred milliseconds,
// each row timed a character at a time, so the preview wipes), the song playing on the sound
// server (run it inside script/sound-server; script/bench does), and the CPU of the whole process,
// every thread, over some seconds of playback. The floor is the same playback in the same window
// without the panel. Then the panel with readings over the kanji of every row (wiped mora by mora
// in the preview, marked in the waveform) against the same panel on a sheet of kana.
//
//   permina_panel_bench compare SONG SECONDS RUNS   RUNS fresh processes of each kind, in
//                                                   shuffled order, and the medians' table
//   permina_panel_bench run panel|plain|ruby SONG SECONDS  one process: prints the percent of one
//                                                   core it used while the song played
//
// Each run waits until the song's outline and onsets are whole before it measures: their one-off
// work on their threads is not the cost of playing.

#include "SongPanel.h"
#include "Startup.h"
#include "Unit1.h"
#include "core/TimeTag.h"
#include "platform/OpenDialog.h"
#include "platform/SongOnsets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using permina::app::InitialiseApplication;
using permina::app::SongPanel;

// A row every 2 s for ten minutes, each of eight characters timed 200 ms apart and ended: the
// preview wipes at every step, and the zoomed view holds some fifty markers.
// With ruby, the characters are kanji and kana, and ruby lines read 夜空 and 見上 in morae that
// start between the characters' tags.
std::string taggedSheet(bool ruby) {
    static constexpr const char* kKana[] = {"a", "i", "u", "e", "o", "ka", "ki", "ku"};
    static constexpr const char* kKanji[] = {"夜", "空", "を", "見", "上", "げ", "た", "よ"};
    const auto& kCharacters = ruby ? kKanji : kKana;
    std::string sheet;
    for (std::int32_t row = 0; row < 300; ++row) {
        const std::int32_t start = 1000 + row * 2000;
        for (std::int32_t unit = 0; unit < 8; ++unit) {
            sheet += permina::core::timeTag(start + unit * 200);
            sheet += kCharacters[unit];
        }
        sheet += permina::core::timeTag(start + 1700);
        sheet += "\r\n";
    }
    if (ruby) {
        sheet += "\r\n@Ruby1=夜空,よ[00:00:10]ぞ[00:00:25]ら\r\n@Ruby2=見上,み[00:00:15]あ\r\n";
    }
    return sheet;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage); // every thread of the process
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until `done` holds, looking every 20 ms; false after `seconds`.
bool waitFor(const std::function<bool()>& done, int seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > qint64{seconds} * 1000) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Counts the paints of the widgets it watches: the panel is measured only while it draws.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// One process's measurement: percent of one core while the song played for `wall` seconds.
int measure(int& argc, char** argv, bool withPanel, bool ruby, const QString& song, double wall) {
    // The settings the window writes (the song's folder) go to this run's folder, not the user's.
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    QApplication application(argc, argv);
    InitialiseApplication();
    const QString lyrics = folder.filePath(QStringLiteral("lyrics.txt"));
    QFile file(lyrics);
    const std::string bytes = taggedSheet(ruby);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.flush()) {
        std::fprintf(stderr, "cannot write the sheet\n");
        return 1;
    }
    file.close();
    permina::platform::OpenDialog::setRunner(
        [lyrics](QWidget*, const permina::platform::OpenDialog::Request&) {
            return std::optional<permina::platform::OpenDialog::Answer>({lyrics, 1});
        });

    TForm1 form;
    form.setSongPanelWanted(withPanel);
    form.show();
    form.loadClick(form.load);
    form.songControls().bind(song);
    if (LyricFileName != lyrics || !form.songControls().song().isBound()) {
        std::fprintf(stderr, "the window did not load the sheet and bind the song\n");
        return 1;
    }
    auto* panel = form.findChild<SongPanel*>(QStringLiteral("songPanel"));
    if (withPanel != (panel != nullptr && panel->isVisible())) {
        std::fprintf(stderr, "the panel is not as asked\n");
        return 1;
    }
    const bool settled = waitFor(
        [&] {
            return form.songControls().onsets().isFound() &&
                   (panel == nullptr || panel->peaks().finished());
        },
        60);
    if (!settled) {
        std::fprintf(stderr, "the outline or the onsets did not come\n");
        return 1;
    }
    form.startClick(form.start);
    // Past the start: the first sound and the first pages of the zoomed view.
    waitFor([&] { return form.songControls().song().position() > 1500; }, 10);

    PaintCounter waveformPaints;
    if (panel != nullptr) {
        panel->waveform->installEventFilter(&waveformPaints);
    }
    const double before = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(wall * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double used = cpuSeconds() - before;
    const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!form.songControls().song().isPlaying() || form.lylic->passedRow() == std::nullopt) {
        std::fprintf(stderr, "the song did not play along the sheet\n");
        return 1;
    }
    form.stopClick(form.stop);
    std::printf("%.3f %.1f\n", 100.0 * used / elapsed, waveformPaints.paints / elapsed);
    permina::platform::OpenDialog::setRunner({});
    return 0;
}

struct Run {
    double cpu = 0;    // percent of one core
    double paints = 0; // of the waveform, a second
};

// Runs this program once in `mode` and reads what it prints.
Run child(const char* self, const char* mode, const char* song, const char* seconds) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl(self, self, "run", mode, song, seconds, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got = 0; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Run run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(out.c_str(), "%lf %lf", &run.cpu, &run.paints) != 2) {
        std::fprintf(stderr, "the %s run failed\n", mode);
        std::exit(1);
    }
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int compare(const char* self, const char* song, const char* seconds, int runs) {
    // Warm up: the song in the page cache, the fonts and libraries read once.
    child(self, "panel", song, "1");
    static constexpr const char* kModes[] = {"plain", "panel", "ruby"};
    std::vector<std::size_t> order;
    for (std::size_t mode = 0; mode < std::size(kModes); ++mode) {
        order.insert(order.end(), static_cast<std::size_t>(runs), mode);
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(std::random_device()()));
    std::vector<double> panel;
    std::vector<double> plain;
    std::vector<double> ruby;
    std::vector<double> paints;
    for (const std::size_t mode : order) {
        const Run run = child(self, kModes[mode], song, seconds);
        (mode == 0 ? plain : mode == 1 ? panel : ruby).push_back(run.cpu);
        if (mode == 1) {
            paints.push_back(run.paints);
        }
    }
    const double measured = median(panel);
    const double floor = median(plain);
    const double ratio = floor > 0 ? measured / floor : 0;
    std::printf("%-40s %10s %10s %7s %s\n", "what", "measured", "floor", "ratio", "goal");
    std::printf("%-40s %8.2f %% %8.2f %% %6.2fx at most 2x: %s  (medians of %d runs of %s s; "
                "panel %.2f-%.2f %%, floor %.2f-%.2f %%; the waveform drawn %.0f times a second)\n",
                "CPU playing, panel shown / not shown", measured, floor, ratio,
                ratio <= 2.0 ? "met" : "MISSED", runs, seconds,
                *std::min_element(panel.begin(), panel.end()),
                *std::max_element(panel.begin(), panel.end()),
                *std::min_element(plain.begin(), plain.end()),
                *std::max_element(plain.begin(), plain.end()), median(paints));
    const double withRuby = median(ruby);
    const double rubyRatio = measured > 0 ? withRuby / measured : 0;
    std::printf("%-40s %8.2f %% %8.2f %% %6.2fx at most 1.3x: %s  (panel with readings "
                "%.2f-%.2f %%)\n",
                "CPU playing, readings / none", withRuby, measured, rubyRatio,
                rubyRatio <= 1.3 ? "met" : "MISSED", *std::min_element(ruby.begin(), ruby.end()),
                *std::max_element(ruby.begin(), ruby.end()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "compare") == 0) {
        return compare(argv[0], argv[2], argv[3], std::max(std::atoi(argv[4]), 1));
    }
    if (argc == 5 && std::strcmp(argv[1], "run") == 0 &&
        (std::strcmp(argv[2], "panel") == 0 || std::strcmp(argv[2], "plain") == 0 ||
         std::strcmp(argv[2], "ruby") == 0)) {
        int qtArgc = 1;
        const bool ruby = std::strcmp(argv[2], "ruby") == 0;
        return measure(qtArgc, argv, ruby || std::strcmp(argv[2], "panel") == 0, ruby,
                       QString::fromLocal8Bit(argv[3]), std::atof(argv[4]));
    }
    std::fprintf(stderr, "usage: permina_panel_bench compare SONG SECONDS RUNS | "
                         "run panel|plain|ruby SONG SECONDS\n");
    return 2;
}
