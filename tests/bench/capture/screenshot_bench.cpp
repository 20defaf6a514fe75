// A full-screen screenshot from the hotkey to the complete PNG on disk, on a
// two-display desktop covered by a window of random full-colour pixels: Quorvel
// against scrot and maim writing the same screen, in the same run. Quorvel's
// budget is half the time of the faster of the two.
#include <benchmark/benchmark.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <poll.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "noise_window.h"
#include "private_x_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920 + 1024;
constexpr int kHeight = 1080;
constexpr int kRuns = 8;

// The rig, the noise and a running Quorvel with its home in a temporary folder,
// made once for all the benchmarks.
class Session {
  public:
    static Session& get() {
        static Session session;
        return session;
    }

    bool ready() const { return _ready; }
    const std::string& problem() const { return _problem; }
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", QString::fromStdString(_server.display()));
        environment.insert("HOME", _home.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        return environment;
    }
    QString pictures() const { return _home.filePath("Pictures/Quorvel"); }
    QString scratch() const { return _home.filePath("tools"); }
    NoiseWindow& noise() { return *_noise; }
    QByteArray log() const {
        QFile log(_home.filePath("quorvel.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

  private:
    Session() {
        if (!_server.started() || !_server.hasTwoDisplays()) {
            _problem = "no two-display rig: " + _server.startOutput();
            return;
        }
        _noise = std::make_unique<NoiseWindow>(_server.display(), kWidth, kHeight);
        QDir().mkpath(pictures());
        QDir().mkpath(scratch());
        _quorvel.setProcessEnvironment(environment());
        // A file, not a pipe: nobody reads the log while the benchmark runs.
        _quorvel.setStandardOutputFile(_home.filePath("quorvel.log"));
        _quorvel.start(QString(QUORVEL_BUNDLE_DIR) + "/Quorvel", {});
        QDeadlineTimer deadline(20000);
        while (!_logHas("[Main] Screenrostering initialized") && !deadline.hasExpired()) {
            QThread::msleep(100);
        }
        if (!_logHas("[Main] Screenrostering initialized")) {
            _problem = "Quorvel did not start";
            return;
        }
        QThread::msleep(2000);  // the toolbar and the overlays settle
        _ready = true;
    }
    ~Session() {
        _quorvel.kill();
        _quorvel.waitForFinished();
    }

    bool _logHas(const char* text) const {
        QFile log(_home.filePath("quorvel.log"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    }

    quorvel::testing::PrivateXServer _server;
    QTemporaryDir _home;
    std::unique_ptr<NoiseWindow> _noise;
    QProcess _quorvel;
    bool _ready = false;
    std::string _problem;
};

// The fastest tool's mean time per shot, for the budget.
double fastestToolSeconds = 0.0;

void noteToolTime(double seconds) {
    if (fastestToolSeconds == 0.0 || seconds < fastestToolSeconds) fastestToolSeconds = seconds;
}

// One shot of an external tool: from its start to its exit, when its file is complete.
void runTool(benchmark::State& state, const QString& program, const QStringList& arguments) {
    Session& session = Session::get();
    if (!session.ready()) return state.SkipWithError(session.problem().c_str());
    double total = 0.0;
    for (auto _ : state) {
        QProcess tool;
        tool.setProcessEnvironment(session.environment());
        const auto start = Clock::now();
        tool.start(program, arguments);
        const bool done = tool.waitForFinished(20000) && tool.exitCode() == 0;
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        if (!done) return state.SkipWithError((program + " failed").toStdString().c_str());
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
    }
    noteToolTime(total / static_cast<double>(state.iterations()));
}

void BM_Scrot(benchmark::State& state) {
    runTool(state, "scrot", {"-o", Session::get().scratch() + "/scrot.png"});
}

void BM_Maim(benchmark::State& state) {
    runTool(state, "maim", {Session::get().scratch() + "/maim.png"});
}

// Waits for a .png to be complete in the watched folder: written and closed, or
// renamed into place.
// Waits until a .png is complete in the watched folder: linked into it (a file
// written unnamed first), written and closed, or renamed into place.
bool waitForPng(int watch, int timeoutMs) {
    alignas(inotify_event) char buffer[4096];
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t length = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len ? event->name : "";
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

void BM_QuorvelHotkey(benchmark::State& state) {
    Session& session = Session::get();
    if (!session.ready()) return state.SkipWithError(session.problem().c_str());
    const int watch = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(watch, session.pictures().toLocal8Bit().constData(),
                      IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    // The first shot loads the capture library; it is not what a user waits for twice.
    session.noise().pressHotkey('1');
    waitForPng(watch, 20000);
    QThread::msleep(500);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        session.noise().pressHotkey('1');
        const bool saved = waitForPng(watch, 20000);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        if (!saved) {
            close(watch);
            fprintf(stderr, "%s\n", session.log().right(3000).constData());
            return state.SkipWithError("no screenshot was saved");
        }
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        QThread::msleep(300);  // the flow's clean-up after the file
    }
    close(watch);
    const double mean = total / static_cast<double>(state.iterations());
    if (fastestToolSeconds > 0.0) {
        state.counters["budget_ms"] = fastestToolSeconds * 500.0;
        state.counters["share_of_fastest_tool"] = mean / fastestToolSeconds;
    }
}

BENCHMARK(BM_Scrot)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Maim)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuorvelHotkey)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
