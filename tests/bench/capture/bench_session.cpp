/*
 * Small helpers the rig benchmarks share: elapsed time, the median of figures, the load average, a
 * child's environment, and gromit-mpx's start time measured through a DesktopProbe.
 */
#include "bench_session.h"

#include <QProcess>
#include <algorithm>
#include <fstream>

namespace quorvel::bench {

double secondsSince(DesktopProbe::Clock::time_point start, DesktopProbe::Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Odd counts take the middle value, even counts the mean of the two middle ones: {4,1,3,2}
    // sorts to {1,2,3,4}, giving (2+3)/2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

DesktopProbe::Clock::time_point secondsFromNow(int seconds) {
    return DesktopProbe::Clock::now() + std::chrono::seconds(seconds);
}

QProcessEnvironment rigEnvironment(const std::string& display, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display));
    environment.insert("HOME", home);
    // Makes Qt programs use the X11 platform on the rig's display.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    return environment;
}

double gromitStartSeconds(DesktopProbe& probe, const QProcessEnvironment& environment) {
    // Drops maps already queued, so an earlier window cannot count as gromit's.
    probe.forgetMaps();
    QProcess gromit;
    gromit.setProcessEnvironment(environment);
    gromit.setStandardOutputFile(QProcess::nullDevice());
    gromit.setStandardErrorFile(QProcess::nullDevice());
    const auto start = DesktopProbe::Clock::now();
    gromit.start("gromit-mpx", {});
    // Counts only a window at least 100 pixels wide, mapped within 20 seconds.
    const auto mapped = probe.waitForMap("gromit-mpx", 100, secondsFromNow(20));
    gromit.terminate();
    gromit.waitForFinished(5000);
    return mapped ? secondsSince(start, *mapped) : -1.0;
}

}  // namespace quorvel::bench
