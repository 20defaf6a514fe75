// What the benchmarks that start whole programs on a private rig share: their
// figures (medians, the machine's load) and gromit-mpx's start as the peer's.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <string>
#include <vector>

#include "desktop_probe.h"

namespace quorvel::bench {

double secondsSince(DesktopProbe::Clock::time_point start,
                    DesktopProbe::Clock::time_point end = DesktopProbe::Clock::now());
double median(std::vector<double> values);
// The one- and five-minute load averages, as "1.23 4.56".
std::string loadAverage();
DesktopProbe::Clock::time_point secondsFromNow(int seconds);

// The environment of a program shown on the rig's `display`, with `home` as its home.
QProcessEnvironment rigEnvironment(const std::string& display, const QString& home);
// Start of gromit-mpx to its window's map, in seconds; -1 when it never maps.
double gromitStartSeconds(DesktopProbe& probe, const QProcessEnvironment& environment);

}  // namespace quorvel::bench
