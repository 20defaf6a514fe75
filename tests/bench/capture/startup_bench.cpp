// Start-up as a user meets it, measured from outside the program on the
// two-display rig, with gromit-mpx started the same way in the same run:
//   - process start to the toolbar's first map (gromit-mpx: to its window's map);
//   - process start to the toolbar answering a click: the draw button is clicked
//     with XTest as soon as the toolbar is mapped, and the clock stops when the
//     program has handed the mouse to the overlays for drawing.
// Prints each run, the medians of five and the load average; budget: a usable
// toolbar under 300 ms. A measurement, not a test: it exits 0 whatever the figures.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_session.h"
#include "desktop_probe.h"
#include "private_x_server.h"

namespace {

using Clock = DesktopProbe::Clock;
using quorvel::bench::loadAverage;
using quorvel::bench::median;
using quorvel::bench::secondsSince;
constexpr int kRuns = 5;
// The draw button's centre on a horizontal toolbar: 8 pixels of margin, the cursor
// button 32 wide, 4 of space, then half of the draw button's main part.
constexpr int kDrawButtonX = 8 + 32 + 4 + 14;
// What the program logs once the overlays take the mouse for the draw tool.
constexpr const char* kDrawingAnswer = "mouse passthrough to false";

class StartupBench {
  public:
    StartupBench() : _probe(_server.display()) {}

    bool prepare() const {
        if (!_server.started() || !_server.hasTwoDisplays() || !_probe.valid()) {
            std::fprintf(stderr, "startup_bench: no two-display rig: %s\n",
                         _server.startOutput().c_str());
            return false;
        }
        return true;
    }

    void run() {
        std::printf("load average at the start: %s (8 cores shared with other work)\n",
                    loadAverage().c_str());
        std::vector<double> gromit, mapped, answered;
        for (int run = 1; run <= kRuns; ++run) {
            const double gromitMapped = _gromitStart();
            const auto [toolbarMapped, clickAnswered] = _quorvelStart();
            std::printf(
                "run %d: Quorvel toolbar mapped %.3f s, answered a click %.3f s; gromit-mpx "
                "window mapped %.3f s\n",
                run, toolbarMapped, clickAnswered, gromitMapped);
            std::fflush(stdout);
            gromit.push_back(gromitMapped);
            mapped.push_back(toolbarMapped);
            answered.push_back(clickAnswered);
        }
        const double usable = median(answered);
        std::printf("medians of %d runs (load average at the end: %s):\n", kRuns,
                    loadAverage().c_str());
        std::printf("  start to mapped toolbar:   Quorvel %.3f s, gromit-mpx window %.3f s\n",
                    median(mapped), median(gromit));
        std::printf("  start to answered click:   Quorvel %.3f s (%s the 0.300 s budget)\n", usable,
                    usable > 0 && usable < 0.3 ? "within" : "OVER");
    }

  private:
    QProcessEnvironment _environment() const {
        return quorvel::bench::rigEnvironment(_server.display(), _home.path());
    }

    double _gromitStart() { return quorvel::bench::gromitStartSeconds(_probe, _environment()); }

    bool _logHas(const QString& path, const char* text) const {
        QFile log(path);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    }

    // Start to the toolbar's map, and to its answer to a click made at that map.
    std::pair<double, double> _quorvelStart() {
        _probe.forgetMaps();
        const QString logPath = _home.filePath("quorvel.log");
        QFile::remove(logPath);
        QProcess quorvel;
        quorvel.setProcessEnvironment(_environment());
        quorvel.setStandardOutputFile(logPath);
        const auto start = Clock::now();
        quorvel.start(QString(QUORVEL_BUNDLE_DIR) + "/Quorvel", {});
        const auto toolbar =
            _probe.waitForMappedWindow("Quorvel Toolbar", 1, quorvel::bench::secondsFromNow(20));
        double answered = -1.0;
        if (toolbar) {
            _probe.click(toolbar->x + kDrawButtonX, toolbar->y + toolbar->height / 2);
            const auto deadline = quorvel::bench::secondsFromNow(20);
            while (!_logHas(logPath, kDrawingAnswer) && Clock::now() < deadline) {
                QThread::msleep(2);
            }
            if (Clock::now() < deadline) answered = secondsSince(start, Clock::now());
        }
        quorvel.terminate();
        if (!quorvel.waitForFinished(5000)) quorvel.kill();
        quorvel.waitForFinished();
        return {toolbar ? secondsSince(start, toolbar->when) : -1.0, answered};
    }

    quorvel::testing::PrivateXServer _server;
    QTemporaryDir _home;
    DesktopProbe _probe;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    StartupBench bench;
    if (!bench.prepare()) return 0;
    bench.run();
    return 0;
}
