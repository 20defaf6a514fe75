// What a user waits for, measured from outside the program on the two-display
// rig, with the peers in the same run:
//   - start to a mapped toolbar, beside gromit-mpx's start to its window;
//   - Ctrl+Alt+Shift+1 (pressed with XTest from this process) to the complete PNG
//     in the folder, the first shot after start and the later ones with 0, 500 and
//     2,000 short strokes drawn on screen with XTest, each beside scrot (and maim)
//     started from here in the same session, timed to their complete files the
//     same way;
//   - the program's memory before and after its screenshots.
// The desktop is a still picture of random full-colour pixels over both displays,
// shown by ffplay. Prints each run and the medians; budgets: the shot at most half
// scrot's time with any of the amounts of ink, start-up under 300 ms, memory back
// within 20 MB after the shots without ink. A measurement, not a test: it exits 0
// whatever the figures.
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <poll.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench_session.h"
#include "desktop_probe.h"
#include "private_x_server.h"

namespace {

using Clock = DesktopProbe::Clock;
using quorvel::bench::loadAverage;
using quorvel::bench::median;
using quorvel::bench::secondsSince;
constexpr int kWidth = 1920 + 1024;
constexpr int kHeight = 1080;
constexpr int kShotsPerLevel = 5;

// Resident memory of a process, in MB.
double residentMegabytes(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

// User and system CPU time of a running process, in seconds.
double cpuSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the parenthesised name: state is the first, utime the 12th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 1; index <= 13 && fields >> field; ++index) {
        if (index >= 12) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// User and system CPU time of the ended child processes so far, in seconds.
double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Whether a PNG file is complete: it ends with the IEND chunk.
bool isCompletePng(const QString& path) {
    static const QByteArray iend("IEND\xAE\x42\x60\x82", 8);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() > 8 && file.seek(file.size() - 8) &&
           file.read(8) == iend;
}

// A folder watched for PNG files; the clock stops when one is complete in it.
class PngFolderWatch {
  public:
    explicit PngFolderWatch(const QString& folder)
        : _folder(folder), _watch(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(_watch, folder.toLocal8Bit().constData(),
                          IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~PngFolderWatch() { close(_watch); }

    std::optional<Clock::time_point> waitForComplete(int timeoutMs) {
        alignas(inotify_event) char buffer[4096];
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            pollfd ready{_watch, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            const ssize_t length = read(_watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
                if (!name.endsWith(".png")) continue;
                const auto seen = Clock::now();
                if (isCompletePng(QDir(_folder).filePath(name))) return seen;
            }
        }
        return std::nullopt;
    }

  private:
    QString _folder;
    int _watch;
};

// Where the ink goes: short strokes as handwriting makes them (a press, seven
// moves, a release), in lines over both displays, clear of the toolbar. The places
// are taken in a scattered order, so that any number of strokes spreads over the
// whole desktop.
class Handwriting {
  public:
    Handwriting(const DesktopProbe::Mapped& toolbar) {
        const auto addLines = [&](int left, int right, int top, int bottom) {
            for (int y = top; y + 20 < bottom; y += 45) {
                for (int x = left; x + 30 < right; x += 28) {
                    const bool clearOfToolbar =
                        x + 50 < toolbar.x || x - 20 > toolbar.x + toolbar.width ||
                        y + 40 < toolbar.y || y - 40 > toolbar.y + toolbar.height;
                    if (clearOfToolbar) _places.emplace_back(x, y);
                }
            }
        };
        addLines(40, 1880, 60, 1040);
        addLines(1920 + 40, kWidth - 40, 60, 740);
    }

    // The points of stroke `index`.
    std::vector<std::pair<int, int>> stroke(int index) const {
        const auto [x, y] = _places[(static_cast<std::size_t>(index) * 7919) % _places.size()];
        static constexpr int kShape[][2] = {{0, 0},  {3, -8}, {6, -12}, {9, -6},
                                            {12, 2}, {15, 6}, {18, 2},  {21, -4}};
        std::vector<std::pair<int, int>> points;
        for (const auto& [dx, dy] : kShape) points.emplace_back(x + dx, y + dy);
        return points;
    }

  private:
    std::vector<std::pair<int, int>> _places;
};

class Bench {
  public:
    Bench() : _probe(_server.display()) {}
    ~Bench() {
        _ffplay.terminate();
        _ffplay.waitForFinished(5000);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    bool prepare() {
        if (!_server.started() || !_server.hasTwoDisplays() || !_probe.valid()) {
            std::fprintf(stderr, "screenshot_bench: no two-display rig: %s\n",
                         _server.startOutput().c_str());
            return false;
        }
        QDir().mkpath(pictures());
        QDir().mkpath(scratch());
        return _showNoise();
    }

    void run(int runs) {
        std::printf("load average at the start: %s (8 cores shared with other work)\n",
                    loadAverage().c_str());
        std::vector<double> quorvelStart, gromitStart, firstShot, memoryBefore, memoryAfter;
        std::vector<Level> levels(std::size(kStrokeLevels));
        for (int run = 1; run <= runs; ++run) {
            const double gromit = _gromitStart();
            const Session session = _quorvelSession();
            std::printf(
                "run %d: start Quorvel %.3f s, gromit-mpx %.3f s; first shot %.3f s; "
                "memory %.1f MB -> %.1f MB\n",
                run, session.start, gromit, session.firstShot, session.memoryBefore,
                session.memoryAfter);
            for (std::size_t level = 0; level < levels.size(); ++level) {
                const Level& measured = session.levels[level];
                std::printf(
                    "  %4d strokes: later shots %.3f s (CPU %.3f s); scrot %.3f s (CPU "
                    "%.3f s), maim %.3f s: %.2fx scrot\n",
                    kStrokeLevels[level], median(measured.quorvel), median(measured.quorvelCpu),
                    median(measured.scrot), median(measured.scrotCpu), median(measured.maim),
                    median(measured.quorvel) / median(measured.scrot));
                levels[level].add(measured);
            }
            std::fflush(stdout);
            quorvelStart.push_back(session.start);
            gromitStart.push_back(gromit);
            firstShot.push_back(session.firstShot);
            memoryBefore.push_back(session.memoryBefore);
            memoryAfter.push_back(session.memoryAfter);
        }
        std::printf("medians of %d runs (load average at the end: %s):\n", runs,
                    loadAverage().c_str());
        const Level& bare = levels.front();
        _printShot("first shot after start", median(firstShot), median(bare.scrot),
                   median(bare.maim));
        for (std::size_t level = 0; level < levels.size(); ++level) {
            const std::string what =
                "later shots, " + std::to_string(kStrokeLevels[level]) + " strokes";
            _printShot(what.c_str(), median(levels[level].quorvel), median(levels[level].scrot),
                       median(levels[level].maim));
        }
        // The program's own CPU per shot (its threads, not the X server's work), which
        // a busy machine changes less than the times.
        std::printf("  CPU per later shot:       Quorvel %.3f s, scrot %.3f s (no strokes)\n",
                    median(bare.quorvelCpu), median(bare.scrotCpu));
        const double start = median(quorvelStart);
        std::printf(
            "  start to mapped toolbar:  Quorvel %.3f s, gromit-mpx window %.3f s (%s the "
            "0.300 s budget)\n",
            start, median(gromitStart), start < 0.3 ? "within" : "OVER");
        const double growth = median(memoryAfter) - median(memoryBefore);
        std::printf(
            "  memory:                   Quorvel %.1f MB before %d shots, %.1f MB after "
            "(+%.1f MB, %s the 20 MB budget)\n",
            median(memoryBefore), kShotsPerLevel, median(memoryAfter), growth,
            growth <= 20.0 ? "within" : "OVER");
    }

  private:
    // The ink on screen while the shots of a level are taken.
    static constexpr int kStrokeLevels[] = {0, 500, 2000};

    // The times of one level's shots, each Quorvel shot beside a scrot shot.
    struct Level {
        std::vector<double> quorvel, quorvelCpu, scrot, scrotCpu, maim;

        void add(const Level& other) {
            for (auto [into, from] : {std::pair{&quorvel, &other.quorvel},
                                      {&quorvelCpu, &other.quorvelCpu},
                                      {&scrot, &other.scrot},
                                      {&scrotCpu, &other.scrotCpu},
                                      {&maim, &other.maim}}) {
                into->insert(into->end(), from->begin(), from->end());
            }
        }
    };

    struct Session {
        double start = 0, firstShot = 0, memoryBefore = 0, memoryAfter = 0;
        std::vector<Level> levels;
    };

    QString pictures() const { return _home.filePath("Pictures/Quorvel"); }
    QString scratch() const { return _home.filePath("tools"); }
    QString log() const { return _home.filePath("quorvel.log"); }

    QProcessEnvironment _environment() const {
        return quorvel::bench::rigEnvironment(_server.display(), _home.path());
    }

    static Clock::time_point _in(int seconds) { return quorvel::bench::secondsFromNow(seconds); }

    // ffplay shows a still picture of random pixels over both displays.
    bool _showNoise() {
        QImage noise(kWidth, kHeight, QImage::Format_RGB32);
        std::mt19937 random(42);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < kWidth; ++x) row[x] = random() | 0xFF000000u;
        }
        const QString path = _home.filePath("noise.png");
        noise.save(path);
        _probe.forgetMaps();
        _ffplay.setProcessEnvironment(_environment());
        _ffplay.setStandardOutputFile(QProcess::nullDevice());
        _ffplay.setStandardErrorFile(QProcess::nullDevice());
        _ffplay.start("ffplay", {"-loglevel", "error", "-noborder", "-left", "0", "-top", "0", "-x",
                                 QString::number(kWidth), "-y", QString::number(kHeight), path});
        if (!_probe.waitForMap(path.toStdString(), kWidth, _in(30))) {
            std::fprintf(stderr, "screenshot_bench: ffplay showed no picture\n");
            return false;
        }
        QThread::msleep(1000);  // its first frame drawn
        return true;
    }

    double _gromitStart() { return quorvel::bench::gromitStartSeconds(_probe, _environment()); }

    struct Shot {
        double seconds = -1.0;
        double cpu = 0.0;
    };

    // A tool started from here: to its complete file.
    Shot _toolShot(const QString& program, const QStringList& arguments) {
        QFile::remove(arguments.last());
        PngFolderWatch watch(scratch());
        QProcess tool;
        tool.setProcessEnvironment(_environment());
        const double cpuBefore = childrenCpuSeconds();
        const auto start = Clock::now();
        tool.start(program, arguments);
        const auto done = watch.waitForComplete(20000);
        tool.waitForFinished(20000);
        return {done ? secondsSince(start, *done) : -1.0, childrenCpuSeconds() - cpuBefore};
    }

    QByteArray _logText() const {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int _strokesStarted() const {
        return static_cast<int>(_logText().count("[DrawingWindow] Starting draw with color: "));
    }

    // Hotkey 1 to the complete PNG in the folder.
    Shot _quorvelShot(qint64 pid) {
        PngFolderWatch watch(pictures());
        const double cpuBefore = cpuSeconds(pid);
        const auto pressed = Clock::now();
        _probe.pressHotkey('1');
        const auto saved = watch.waitForComplete(20000);
        const double seconds = saved ? secondsSince(pressed, *saved) : -1.0;
        QThread::msleep(1000);  // the flow ends and its message goes
        return {seconds, cpuSeconds(pid) - cpuBefore};
    }

    // Quorvel's shots, each beside scrot's, with the ink that is on screen.
    Level _shots(qint64 pid) {
        Level level;
        for (int shot = 0; shot < kShotsPerLevel; ++shot) {
            const Shot scrot = _toolShot("scrot", {"-o", scratch() + "/scrot.png"});
            level.scrot.push_back(scrot.seconds);
            level.scrotCpu.push_back(scrot.cpu);
            const Shot quorvel = _quorvelShot(pid);
            level.quorvel.push_back(quorvel.seconds);
            level.quorvelCpu.push_back(quorvel.cpu);
        }
        level.maim.push_back(_toolShot("maim", {scratch() + "/maim.png"}).seconds);
        return level;
    }

    // Picks the draw tool on the toolbar and draws until `total` strokes are on
    // screen. The toolbar settles at its place after start, so a pick that came too
    // early is repeated until a stroke starts.
    bool _drawUpTo(int total, const DesktopProbe::Mapped& toolbar, qint64 pid) {
        const Handwriting handwriting(toolbar);
        int drawn = _strokesStarted();
        for (int attempt = 0; drawn == 0 && attempt < 5; ++attempt) {
            _probe.click(toolbar.x + 8 + 50, toolbar.y + toolbar.height / 2);
            QThread::msleep(500);
            _probe.drag(handwriting.stroke(0));
            for (const auto deadline = _in(2); _strokesStarted() == 0 && Clock::now() < deadline;)
                QThread::msleep(50);
            drawn = _strokesStarted();
        }
        if (drawn == 0) return false;
        for (int index = drawn; index < total; ++index) _probe.drag(handwriting.stroke(index));
        // Until all have started, or none has for a while (a press the program
        // never saw).
        auto lastStart = Clock::now();
        for (int started = _strokesStarted();
             started < total && Clock::now() - lastStart < std::chrono::seconds(10);) {
            QThread::msleep(100);
            if (const int now = _strokesStarted(); now > started) {
                started = now;
                lastStart = Clock::now();
            }
        }
        // The last strokes filed and shown: the program idle again.
        const auto deadline = _in(120);
        for (double before = cpuSeconds(pid);;) {
            QThread::msleep(500);
            const double now = cpuSeconds(pid);
            if (now - before < 0.05 || Clock::now() >= deadline) break;
            before = now;
        }
        return _strokesStarted() >= total;
    }

    // One start of Quorvel: its toolbar, then its screenshots at each amount of ink.
    Session _quorvelSession() {
        Session session;
        _probe.forgetMaps();
        QProcess quorvel;
        quorvel.setProcessEnvironment(_environment());
        // A file, not a pipe, for both streams: nobody reads them while the
        // benchmark runs, and a full pipe (a line of stderr per stroke) would stop
        // the program.
        quorvel.setProcessChannelMode(QProcess::MergedChannels);
        quorvel.setStandardOutputFile(log());
        const auto start = Clock::now();
        quorvel.start(QString(QUORVEL_BUNDLE_DIR) + "/Quorvel", {});
        const auto toolbar = _probe.waitForMappedWindow("Quorvel Toolbar", 1, _in(20));
        session.start = toolbar ? secondsSince(start, toolbar->when) : -1.0;
        const auto deadline = _in(20);
        while (!_logText().contains("[Main] Screenrostering initialized") &&
               Clock::now() < deadline) {
            QThread::msleep(50);
        }
        QThread::msleep(2000);  // a user's first key comes later than that
        const qint64 pid = quorvel.processId();
        session.memoryBefore = residentMegabytes(pid);
        session.firstShot = _quorvelShot(pid).seconds;
        for (const int strokes : kStrokeLevels) {
            if (strokes > 0 && !(toolbar && _drawUpTo(strokes, *toolbar, pid))) {
                std::fprintf(stderr, "screenshot_bench: %d of %d strokes drawn\n",
                             _strokesStarted(), strokes);
            }
            session.levels.push_back(_shots(pid));
            if (strokes == 0) {
                QThread::msleep(2000);
                session.memoryAfter = residentMegabytes(pid);
            }
        }
        quorvel.terminate();
        if (!quorvel.waitForFinished(5000)) quorvel.kill();
        quorvel.waitForFinished();
        QDir(pictures()).removeRecursively();
        QDir().mkpath(pictures());
        return session;
    }

    static void _printShot(const char* what, double quorvel, double scrot, double maim) {
        const double share = scrot > 0 ? quorvel / scrot : 0.0;
        std::printf(
            "  %-30s Quorvel %.3f s, scrot %.3f s, maim %.3f s: %.2fx scrot (%s the 0.5x "
            "budget)\n",
            what, quorvel, scrot, maim, share, share <= 0.5 ? "within" : "OVER");
    }

    quorvel::testing::PrivateXServer _server;
    QTemporaryDir _home;
    DesktopProbe _probe;
    QProcess _ffplay;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    Bench bench;
    if (!bench.prepare()) return 0;
    // Five runs unless told otherwise (fewer, to look at one session closely).
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench.run(runs);
    return 0;
}
