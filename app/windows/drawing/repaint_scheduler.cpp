#include "windows/drawing/repaint_scheduler.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

namespace quorvel {

RepaintScheduler::RepaintScheduler(std::function<void()> rebuild, Clock clock)
    : _rebuild(std::move(rebuild)), _clock(std::move(clock)) {
    _bookedRebuild.setSingleShot(true);
    _bookedRebuild.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_bookedRebuild, &QTimer::timeout, [this] { _runBooked(); });
}

void RepaintScheduler::request() {
    if (_holds > 0) {
        _requestedWhileHeld = true;
        return;
    }
    const std::int64_t now = _clock();
    if (now - _lastRepaintMs > kMinimumIntervalMs) {
        // A booked rebuild that has not run yet is carried by this one.
        _pending = false;
        _bookedRebuild.stop();
        _rebuild();
        _lastRepaintMs = now;
        return;
    }
    if (_pending) return;
    _pending = true;
    const std::int64_t wait = std::clamp<std::int64_t>(
        kMinimumIntervalMs + 1 - (now - _lastRepaintMs), 0, kMinimumIntervalMs + 1);
    _bookedRebuild.start(static_cast<int>(wait));
}

void RepaintScheduler::_runBooked() {
    _pending = false;
    _rebuild();
    _lastRepaintMs = _clock();
}

RepaintScheduler::Hold::Hold(RepaintScheduler& scheduler) : _scheduler(scheduler) {
    ++_scheduler._holds;
}

RepaintScheduler::Hold::~Hold() {
    if (--_scheduler._holds > 0 || !std::exchange(_scheduler._requestedWhileHeld, false)) return;
    try {
        _scheduler.request();
    } catch (...) {
        // A frame that cannot be built is skipped; the next request tries again.
    }
}

std::int64_t RepaintScheduler::wallClockMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace quorvel
