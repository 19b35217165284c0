// The first load of a large lyric file in a fresh process, as a user meets it: the window's load
// command, Qt's open dialog, and the list showing the rows, against a program that links only Qt
// and reads the file through the same dialog into a list (permina_first_load_qt, beside this
// one); with the memory each load adds, against the file's size.
//
//   permina_first_load make PATH        writes the benchmark's file of 1M rows a line at a time,
//                                       through a buffered stream, as editors save, and syncs it
//   permina_first_load window PATH      loads PATH in the window (see DialogLoad.h) and prints
//                                       the milliseconds and the KiB added
//   permina_first_load compare PATH N   runs both programs N times each, in turns, and prints
//                                       the medians beside their goals
//   permina_first_load edits PATH       loads PATH so, then makes each edit, the save and an
//                                       export as a user does, by keys (and the export's dialog),
//                                       each timed to the end of the paint it brings about
//   permina_first_load user PATH N      N fresh processes of "edits" on a new file each, medians
//                                       beside the bounds a user meets

#include "DialogLoad.h"
#include "LyricFileMaker.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "platform/Questions.h"

#include <QProcess>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using permina::app::InitialiseApplication;

int makeFile(const char* path) {
    const std::string bytes = permina::bench::makeLyricBytes(permina::bench::kBenchRows, false);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return 1;
    }
    bool written = true;
    for (std::size_t at = 0; at < bytes.size() && written;) {
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
        written = std::fwrite(bytes.data() + at, 1, end - at, file) == end - at;
        at = end;
    }
    written = written && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    if (std::fclose(file) != 0 || !written) {
        return 1;
    }
    std::printf("%zu\n", bytes.size());
    return 0;
}

struct Run {
    double milliseconds = 0;
    long addedKiB = 0;
};

// One run of `program` with its arguments in a process of its own.
Run timedRun(const std::string& program, const std::vector<std::string>& arguments) {
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0) {
        std::exit(1);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string output;
    std::array<char, 256> buffer{};
    for (ssize_t got = 0; (got = ::read(pipe[0], buffer.data(), buffer.size())) > 0;) {
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Run run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(output.c_str(), "%lf %ld", &run.milliseconds, &run.addedKiB) != 2) {
        std::fprintf(stderr, "the run of %s failed\n", program.c_str());
        std::exit(1);
    }
    return run;
}

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int compare(const char* self, const char* path, int runs) {
    std::string bare = self;
    bare.resize(bare.rfind('/') + 1);
    bare += "permina_first_load_qt";
    struct stat file {};
    if (::stat(path, &file) != 0) {
        return 1;
    }
    std::vector<double> window;
    std::vector<double> minimal;
    std::vector<long> windowKiB;
    std::vector<long> minimalKiB;
    timedRun(self, {"window", path}); // warm the caches once for both
    timedRun(bare, {path});
    for (int i = 0; i < runs; ++i) {
        const Run ours = timedRun(self, {"window", path});
        const Run floor = timedRun(bare, {path});
        window.push_back(ours.milliseconds);
        windowKiB.push_back(ours.addedKiB);
        minimal.push_back(floor.milliseconds);
        minimalKiB.push_back(floor.addedKiB);
    }
    const double measured = median(window);
    const double floor = median(minimal);
    std::printf("%-40s %7.1f ms %7.1f ms %6.2fx at most 1.5x: %s\n",
                "first load of 1M rows, fresh process", measured, floor, measured / floor,
                measured <= 1.5 * floor ? "met" : "MISSED");
    const double fileKiB = static_cast<double>(file.st_size) / 1024;
    const double added = static_cast<double>(median(windowKiB));
    std::printf("%-40s %7.0f KiB %7.0f KiB %6.2fx at most 1.15x: %s  (Qt-only: %ld KiB)\n",
                "memory the first load adds", added, fileKiB, added / fileKiB,
                added <= 1.15 * fileKiB ? "met" : "MISSED", median(minimalKiB));
    std::printf("%-40s %7.1f ms %7.1f ms %6.2fx under 500 ms: %s\n",
                "load of 1M rows as a user meets it", measured, 500.0, measured / 500.0,
                measured < 500 ? "met" : "MISSED");
    return 0;
}

// The edits, the save and an export in the window that has just loaded the file, each from the
// key the user presses to the end of the paint it brings about.
int edits() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point begin;
    const auto finish = [&begin](const char* what) {
        QCoreApplication::processEvents(); // the paints the step brought about
        std::printf("%s %.3f\n", what,
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    };
    const auto step = [&](const char* what, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        begin = Clock::now();
        QTest::keyClick(Form1->lylic, key, modifiers);
        finish(what);
    };
    // The keys' shortcuts are the active window's; on an X server without a window manager the
    // focus is given as the end-to-end tests give it.
    // The window is shown again after the dialog's loop: on an X server without a window
    // manager it may be unmapped by then.
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1)) {
        std::fprintf(stderr, "the window is not shown\n");
        return 1;
    }
    Form1->activateWindow();
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowfocus"), QString::number(Form1->winId())});
    if (!QTest::qWaitForWindowActive(Form1)) {
        std::fprintf(stderr, "the window is not active\n");
        return 1;
    }
    QTest::mouseClick(Form1->start, Qt::LeftButton);
    QCoreApplication::processEvents();
    Form1->lylic->setFocus();
    step("tap", Qt::Key_Return, Qt::NoModifier);
    Form1->lylic->select(0);
    QCoreApplication::processEvents();
    step("nudge", Qt::Key_Up, Qt::AltModifier);
    step("shift", Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    step("undo", Qt::Key_Z, Qt::ControlModifier);
    step("redo", Qt::Key_Y, Qt::ControlModifier);
    step("reset", Qt::Key_Delete, Qt::NoModifier);
    QTest::keyClick(Form1->lylic, Qt::Key_Return); // a tag for the save to write
    QCoreApplication::processEvents();
    const bool edited = Form1->document().modified() &&
                        Form1->lylic->Items().shownText(0).startsWith(QStringLiteral("[0"));
    step("save", Qt::Key_S, Qt::ControlModifier);
    if (!edited || Form1->document().modified()) {
        std::fprintf(stderr, "the edits or the save did not happen\n");
        return 1;
    }
    // The export's dialog is answered when it shows; the clock starts at its acceptance.
    const QString target = LyricFileName + QStringLiteral(".lrc");
    class Answer : public QObject {
    public:
        Answer(QString target, Clock::time_point& begin)
            : target_(std::move(target)), begin_(begin) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<QFileDialog*>(watched);
            if (dialog != nullptr && event->type() == QEvent::Show) {
                QTimer::singleShot(0, dialog, [this, dialog] {
                    dialog->selectFile(target_);
                    begin_ = Clock::now();
                    static_cast<QDialog*>(dialog)->accept();
                });
            }
            return false;
        }

    private:
        QString target_;
        Clock::time_point& begin_;
    } answer(target, begin);
    qApp->installEventFilter(&answer);
    QTest::keyClick(Form1->lylic, Qt::Key_E, Qt::ControlModifier);
    finish("export");
    qApp->removeEventFilter(&answer);
    return QFileInfo::exists(target) ? 0 : 1;
}

// Fresh processes of edits() on a file written anew each time, medians beside the bounds.
int user(const char* self, const char* path, int runs) {
    std::map<std::string, std::vector<double>> times;
    std::vector<std::string> order;
    for (int i = 0; i < runs; ++i) {
        std::remove((std::string(path) + ".lrc").c_str());
        const std::string make = std::string(self) + " make " + path + " >/dev/null";
        if (std::system(make.c_str()) != 0) {
            return 1;
        }
        const std::string run = std::string(self) + " edits " + path;
        std::FILE* output = ::popen(run.c_str(), "r");
        if (output == nullptr) {
            return 1;
        }
        std::array<char, 64> what{};
        double milliseconds = 0;
        while (std::fscanf(output, "%63s %lf", what.data(), &milliseconds) == 2) {
            if (i == 0) {
                order.emplace_back(what.data());
            }
            times[what.data()].push_back(milliseconds);
        }
        if (::pclose(output) != 0) {
            std::fprintf(stderr, "the run of %s failed\n", run.c_str());
            return 1;
        }
    }
    for (const std::string& what : order) {
        const bool edit = what != "save" && what != "export" && what != "load";
        const double bound = edit ? 50 : 500;
        const double measured = median(times[what]);
        std::printf("%-40s %7.1f ms %7.1f ms %6.2fx under %.0f ms: %s\n",
                    (what + " of 1M rows, as a user meets it").c_str(), measured, bound,
                    measured / bound, bound, measured < bound ? "met" : "MISSED");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
        return makeFile(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) {
        return compare(argv[0], argv[2], std::max(1, std::atoi(argv[3])));
    }
    if (argc == 4 && std::strcmp(argv[1], "user") == 0) {
        return user(argv[0], argv[2], std::max(1, std::atoi(argv[3])));
    }
    const bool editing = argc == 3 && std::strcmp(argv[1], "edits") == 0;
    if (argc != 3 || (std::strcmp(argv[1], "window") != 0 && !editing)) {
        std::fprintf(stderr, "usage: permina_first_load make PATH | window PATH | edits PATH | "
                             "compare PATH N | user PATH N\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // As the program's main does.
    InitialiseApplication();
    Form1 = new TForm1();
    AboutBox = new TAboutBox(Form1);
    if (!editing) {
        // A file of another format opens as a new sheet, which the window asks to save when it
        // closes at the run's end: it is let go, as the user who only looked would.
        permina::platform::setAnswerer(
            [](const permina::platform::Question& question) -> std::optional<int> {
                using Kind = permina::platform::Question::Kind;
                if (question.kind == Kind::saveChanges) {
                    return 1;
                }
                return question.kind == Kind::read ? std::optional<int>(0) : std::nullopt;
            });
    }
    permina::bench::DialogLoad load(
        *Form1, *Form1->lylic, QString::fromLocal8Bit(argv[2]),
        [] { Form1->loadClick(Form1->load); }, [] { return Form1->lylic->Items().count() > 0; });
    int result = load.run(!editing);
    if (result == 0 && editing) {
        result = edits();
    }
    delete Form1;
    return result;
}
